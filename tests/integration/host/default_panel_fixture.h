// A panel host in this process with the default panel and the real modules,
// every gauge installed: for the tests that drive the whole panel directly.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"

namespace panel {

class DefaultPanelTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);  // the switches' clicks go nowhere
        PanelLayout layout;
        std::string error;
        ASSERT_TRUE(LoadPanelFile(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &layout, &error)) << error;
        host_.SetLog([](const std::string&) {});  // unknown events and the like are expected here
        ASSERT_EQ(host_.Load(layout), 4u);
        host_.InstallAll();
    }

    PanelHost host_;
};

}  // namespace panel
