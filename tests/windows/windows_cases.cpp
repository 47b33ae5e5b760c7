// The case runner on Windows (under Wine): the module DLLs in the Win32 test
// host; the second process is this program started again with CreateProcessA.
#include <windows.h>

#include "tests/cases/case_runner.h"
#include "tests/windows/win32_test_host.h"

namespace {

// Forwards every CaseGauge call to the Win32Gauge it owns, so the case runner drives the module
// DLL without knowing the Win32 host; destroying it destroys that Win32Gauge.
class WindowsGauge : public CaseGauge {
public:
    explicit WindowsGauge(std::unique_ptr<Win32Gauge> gauge) : gauge_(std::move(gauge)) {}
    GaugeHeader* header() const override { return gauge_->header(); }
    void Query() override { gauge_->Query(); }
    void Install() override { gauge_->Install(); }
    void Initialize() override { gauge_->Initialize(); }
    void Update() override { gauge_->Update(); }
    void Generate(uint32_t phase) override { gauge_->Generate(phase); }
    void Draw() override { gauge_->Draw(); }
    void Kill() override { gauge_->Kill(); }
    int ClickPoint(int x, int y) override { return gauge_->ClickPoint(x, y); }
    bool ClickArea(size_t index) override { return gauge_->ClickArea(index); }
    const MouseArea* MouseAreas() const override { return gauge_->mouse_areas(); }
    PixelSize InstalledBackgroundSize() const override { return gauge_->background_size(); }

private:
    std::unique_ptr<Win32Gauge> gauge_;
};

class WindowsHost : public CaseHost {
public:
    // A gauge that loads but lacks any bitmap is refused too, naming only the first missing id:
    // missing ids 1002 and 1005 give "bitmap 1002 missing", and the loaded Win32Gauge is dropped
    // on return.
    std::unique_ptr<CaseGauge> Load(const std::string& gauge_name, std::string* error) override {
        std::unique_ptr<Win32Gauge> gauge = host_.Load(gauge_name);
        if (!gauge) {
            *error = host_.error();
            return nullptr;
        }
        if (!gauge->missing_bitmaps().empty()) {
            *error = "bitmap " + std::to_string(gauge->missing_bitmaps()[0]) + " missing";
            return nullptr;
        }
        return std::make_unique<WindowsGauge>(std::move(gauge));
    }
    std::map<uint32_t, double>& Variables() override { return host_.variables; }
    // Hands over the recorded events in their order and empties the host's list, so each event is
    // taken only once.
    std::vector<CaseEvent> TakeEvents() override {
        std::vector<CaseEvent> events;
        for (const Win32HostEvent& event : host_.events) events.push_back({event.id, event.value});
        host_.events.clear();
        return events;
    }

private:
    Win32TestHost host_;
};

// Runs this same program again with the given arguments, waits for it and returns its exit code,
// or -1 when the path, the start or the exit code cannot be had.
int RunSelf(const std::vector<std::string>& arguments) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it is refused like a failure.
    if (length == 0 || length >= MAX_PATH) return -1;
    // The arguments are block names, numbers and hexadecimal digits: no quoting needed.
    std::string command_line = std::string("\"") + program + "\"";
    for (const std::string& argument : arguments) command_line += " " + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // No timeout: a child that never ends keeps this call waiting.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return got ? static_cast<int>(code) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Each host the runner asks for is a fresh WindowsHost; RunSelf is how the runner starts its
    // second process.
    CaseSide side{[]() -> std::unique_ptr<CaseHost> { return std::make_unique<WindowsHost>(); }, RunSelf};
    return RunCaseProgram(argc, argv, side);
}
