// A small gauge written directly in test code, without the frame: its seven
// routines call the services the host writes into its ImportTable. Each Tag
// is a separate gauge with its own globals, so a test can put several on one
// panel.
//
// Layout (background pixels), 60 x 40:
//   root     static 1000, grey with a black (transparent) 10 x 10 corner at (50, 0)
//   child 0  icon 2000 at (5, 5), 2 images (red, green 10 x 6), T E, fails with the
//            electrics; image index = host variable 300
//   child 1  static 1500 at (0, 30), white 20 x 5, T B
//   child 2  string at (25, 5), box 30 x 16, E B, fails with the electrics; shows
//            host variable 301 with "%03d", or kLongText when it is negative;
//            highlight list (14, 0, 1)
//   child 3  icon 2100 at (40, 25), 1 image (blue 10 x 10), no flags; index = variable 302
// Resources: the bitmaps above and WAVE 3001, a few samples (kWaveSamples).
// Mouse areas:
//   0 Parent (0, 0, 0, 0)    1 Parent (25, 5, 30, 16) help 42031   2 EndParent
//   3 Child (0, 0, 20, 20) hand, repeats, handler counting calls and running
//     click_action when a test sets it
//   4 Child (10, 10, 20, 20) up arrow, once, event kEventHeadingIncrease (overlaps 3 at 10-19)
//   5 Child (40, 25, 10, 10) down arrow, once, event 0x12345 (not one the host knows)
//   6 EndParent   7 EndOfList
#pragma once

#include <stdio.h>

#include <vector>

#include "frame/gauge_interface.h"
#include "host/simulators/host_model.h"
#include "platform/posix/resource_table.h"
#include "switches/resources/click_sound.h"
#include "tests/unit/host/test_pictures.h"
#include "tools/resgen/bitmap_writer.h"
#include "tools/resgen/canvas.h"

namespace panel::synthetic {

constexpr Rgb kGrey{80, 80, 80};
constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kBlue{0, 0, 200};
constexpr uint32_t kLightVariable = 300, kTextVariable = 301, kBlueVariable = 302;
constexpr const char* kLongText = "88888888";  // wider than the box
constexpr uint32_t kWaveId = 3001;
const std::vector<int16_t> kWaveSamples = {1200, -800, 300, 0};

// The gauge's bitmaps as a resource table.
class Resources {
public:
    Resources() {
        Canvas background(60, 40);
        background.Fill(kGrey);
        background.FillRect(50, 0, 10, 10, kBlack);
        Add(1000, background);
        Canvas red(10, 6), green(10, 6), legend(20, 5), blue(10, 10);
        red.Fill(kRed);
        red.Set(0, 0, kBlack);  // a transparent pixel
        green.Fill(kGreen);
        legend.Fill(kWhite);
        blue.Fill(kBlue);
        Add(2000, red);
        Add(2003, green);
        Add(1500, legend);
        Add(2100, blue);
        ids_.push_back(kWaveId);
        bytes_.push_back(EncodeWave16Mono(kWaveSamples, kClickSampleRate));
        for (size_t i = 0; i < bytes_.size(); ++i)
            entries_[i] = {ids_[i], ids_[i] == kWaveId ? "WAVE" : "BITMAP", bytes_[i].data(),
                           static_cast<uint32_t>(bytes_[i].size())};
        table_ = {static_cast<uint32_t>(bytes_.size()), entries_};
    }
    const ResourceTable* table() const { return &table_; }

private:
    void Add(uint32_t id, const Canvas& canvas) {
        ids_.push_back(id);
        bytes_.push_back(EncodeBitmap(canvas));
    }
    std::vector<uint32_t> ids_;
    std::vector<std::vector<uint8_t>> bytes_;
    ResourceEntry entries_[8];
    ResourceTable table_{};
};

template <int Tag>
struct Gauge {
    static inline int handler_calls = 0;
    static inline void (*click_action)() = nullptr;
    static inline ModuleImportTable import_table = {{{kImportPanelServicesId, nullptr}, {0, nullptr}}};
    static inline GaugeHeader header{};
    static inline const FailureRecord failures[] = {{kFailureKeyElectrical, kFailureActionNotDrawn}, {0, 0}};
    static inline const HighlightList highlights[] = {{14, 0, 1}, {0, 0, 0}};

    static double IconIndex(const SourceVariable* source) { return source->value; }
    static double Readout(double value, StringElement* element) {
        if (value < 0)
            snprintf(element->text, element->text_capacity, "%s", kLongText);
        else
            snprintf(element->text, element->text_capacity, "%03d", static_cast<int>(value));
        return value;
    }
    static int32_t OnClick(const MousePoint*, uint32_t) {
        ++handler_calls;
        if (click_action != nullptr) click_action();
        return 0;
    }

    static inline IconElement light = {
        {kIconElement, 2000, 5, 5, &header, nullptr, failures, kImageTransparent | kImageErase, 0, {}, nullptr},
        {kLightVariable, 0, 0.0},
        IconIndex,
        2,
        0};
    static inline StaticElement legend = {
        {kStaticElement, 1500, 0, 30, &header, nullptr, nullptr, kImageTransparent | kImageBright, 0, {}, nullptr}};
    static inline StringElement readout = {
        {kStringElement, -1, 25, 5, &header, nullptr, failures, kImageErase | kImageBright, 0, {}, nullptr},
        {{kTextVariable, 0, 0.0}, {0, 0, 0.0}, {0, 0, 0.0}},
        Readout,
        nullptr,
        0,
        30,
        16,
        0xFFFFFF,
        0x000000,
        0x00FFFF,
        "Quartz",
        400,
        1,
        kDrawTextCentredSingleLine,
        3,
        highlights};
    static inline IconElement blue = {{kIconElement, 2100, 40, 25, &header, nullptr, nullptr, 0, 0, {}, nullptr},
                                      {kBlueVariable, 0, 0.0},
                                      IconIndex,
                                      1,
                                      0};
    static inline ElementHeader* const children[] = {&light.header, &legend.header, &readout.header, &blue.header,
                                                     nullptr};
    static inline StaticElement background = {
        {kStaticElement, 1000, 0, 0, &header, children, nullptr, kImageTransparent, 0, {}, nullptr}};
    static inline ElementHeader* const element_list[] = {&background.header, nullptr};

    static inline MouseArea areas[] = {
        {kMouseParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
        {kMouseParent, 25, 5, 30, 16, kCursorNone, 42031, 0, 0, nullptr, 0},
        {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
        {kMouseChild, 0, 0, 20, 20, kCursorHand, 0, kMouseLeftClick | kMouseRepeat, 0, OnClick, 0},
        {kMouseChild, 10, 10, 20, 20, kCursorUpArrow, 0, kMouseLeftClick, kEventHeadingIncrease, nullptr, 0},
        {kMouseChild, 40, 25, 10, 10, kCursorDownArrow, 0, kMouseLeftClick, 0x12345, nullptr, 0},
        {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
        {kMouseEndOfList, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
    };

    static const PanelServices* Services() { return import_table.entries[0].services; }
    static ElementHeader* Root() { return &background.header; }
    static void Query() { Services()->QueryElements(Root()); }
    static void Install(uintptr_t handle) {
        Services()->InstallElements(Root(), handle);
        Services()->InstallMouseAreas(areas, &header, &Root()->image_size);
        Services()->RegisterMouseAreas(areas, &header);
    }
    static void Initialize() { Services()->InitializeElements(Root()); }
    static void Update() { Services()->UpdateElements(Root()); }
    static void Generate(uint32_t phase) { Services()->GenerateElements(Root(), phase); }
    static void Draw() { Services()->PlotElements(Root()); }
    static void Kill() {
        Services()->UnregisterMouseAreas(areas, &header);
        Services()->KillElements(Root());
    }

    static inline ModuleLinkage linkage = {kLinkageModuleId, nullptr, nullptr, {0, 0, 0}, {&header, nullptr}};

    // Puts the gauge's globals back as at load.
    static void Reset() {
        handler_calls = 0;
        click_action = nullptr;
        header = {kGaugeHeaderVersion,
                  Tag == 0 ? "Synthetic" : "Synthetic2",
                  element_list,
                  {Query, Install, Initialize, Update, Generate, Draw, Kill},
                  20,
                  0,
                  nullptr};
        import_table.entries[0].services = nullptr;
    }
};

}  // namespace panel::synthetic
