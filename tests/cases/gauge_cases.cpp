// The case runner's program, on Linux and on Windows (under Wine) alike: the
// built modules in the recording test host, each loaded as a private copy so
// that every case starts from the state at load; the second process is this
// program started again (run_self_posix.cpp / run_self_win32.cpp).
#include "host/loading/test_host.h"
#include "tests/cases/case_runner.h"
#include "tests/cases/run_self.h"

namespace {

using namespace panel;

class TestHostGauge : public CaseGauge {
public:
    explicit TestHostGauge(std::unique_ptr<LoadedGauge> gauge) : gauge_(std::move(gauge)) {}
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
    std::string InstallProblem() const override {
        const std::vector<int32_t>& missing = gauge_->missing_bitmaps();
        return missing.empty() ? std::string() : "bitmap " + std::to_string(missing[0]) + " missing";
    }

private:
    std::unique_ptr<LoadedGauge> gauge_;
};

class TestHostCases : public CaseHost {
public:
    std::unique_ptr<CaseGauge> Load(const std::string& gauge_name, std::string* error) override {
        std::unique_ptr<LoadedGauge> gauge = host_.Load(TestHost::ModulePath(gauge_name), /*private_copy=*/true);
        if (!gauge) {
            *error = host_.error();
            return nullptr;
        }
        return std::make_unique<TestHostGauge>(std::move(gauge));
    }
    std::map<uint32_t, double>& Variables() override { return host_.variables; }
    std::vector<CaseEvent> TakeEvents() override {
        std::vector<CaseEvent> events;
        for (const HostEvent& event : host_.events) events.push_back({event.id, event.value});
        host_.events.clear();
        return events;
    }
    void ReceiveEvent(uint32_t event_id) override { host_.events.push_back({event_id, 0}); }

private:
    TestHost host_;
};

}  // namespace

int main(int argc, char** argv) {
    CaseSide side{[]() -> std::unique_ptr<CaseHost> { return std::make_unique<TestHostCases>(); }, RunSelf};
    return RunCaseProgram(argc, argv, side);
}
