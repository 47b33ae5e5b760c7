// The case runner on Linux: the built .so modules in the recording test host,
// each loaded as a private copy so that every case starts from the state at
// load; the second process is this program started again.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/test_host.h"
#include "tests/cases/case_runner.h"

// Passed to posix_spawn so that the second process gets this process's environment.
extern char** environ;

namespace {

// Hands every call straight to the loaded module, except InstalledBackgroundSize. It keeps a
// reference to the TestHost, so it must not outlive the LinuxHost that made it.
class LinuxGauge : public CaseGauge {
public:
    LinuxGauge(TestHost& host, std::unique_ptr<LoadedGauge> gauge) : host_(host), gauge_(std::move(gauge)) {}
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
    // The size comes from the host's log of service calls, not from the module. Every
    // InstallMouseAreas call whose second argument is this gauge's header overwrites it, so the
    // last one wins. It stays 0 x 0 when the gauge made no such call.
    PixelSize InstalledBackgroundSize() const override {
        PixelSize size{};
        for (const ServiceCall& call : host_.calls)
            if (call.name == "InstallMouseAreas" && call.second == gauge_->header()) size = call.size;
        return size;
    }

private:
    TestHost& host_;
    std::unique_ptr<LoadedGauge> gauge_;
};

class LinuxHost : public CaseHost {
public:
    std::unique_ptr<CaseGauge> Load(const std::string& gauge_name, std::string* error) override {
        // A private copy gives each load its own module state, so a new host starts from the state
        // at load.
        std::unique_ptr<LoadedGauge> gauge = host_.Load(TestHost::ModulePath(gauge_name), /*private_copy=*/true);
        if (!gauge) {
            *error = host_.error();
            return nullptr;
        }
        // The gauge is bound to this host's TestHost, which it reads for the mouse-area calls.
        return std::make_unique<LinuxGauge>(host_, std::move(gauge));
    }
    std::map<uint32_t, double>& Variables() override { return host_.variables; }
    std::vector<CaseEvent> TakeEvents() override {
        std::vector<CaseEvent> events;
        for (const HostEvent& event : host_.events) events.push_back({event.id, event.value});
        // The events are cleared after being copied, so the next call returns only events that
        // came later.
        host_.events.clear();
        return events;
    }

private:
    TestHost host_;
};

int RunSelf(const std::vector<std::string>& arguments) {
    // On Linux, /proc/self/exe is the running executable; it is also passed as argv[0].
    std::vector<std::string> words = {"/proc/self/exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, which stays alive until the spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal, or a failed wait, gives -1 instead of an exit code.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Each case gets a fresh LinuxHost from this lambda.
    CaseSide side{[]() -> std::unique_ptr<CaseHost> { return std::make_unique<LinuxHost>(); }, RunSelf};
    return RunCaseProgram(argc, argv, side);
}
