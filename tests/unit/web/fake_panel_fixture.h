// A session runner started over the scripted fake panel, for the web tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "web/session/fake_session.h"
#include "web/session/session_runner.h"

namespace panel::web {

class FakePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto session = std::make_unique<FakeSession>();
        fake_ = session.get();
        runner_ = std::make_unique<SessionRunner>(std::move(session));
        runner_->Start();
    }

    FakeSession* fake_ = nullptr;  // owned by the runner
    std::unique_ptr<SessionRunner> runner_;
};

}  // namespace panel::web
