#pragma once

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/FakeEngine.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh application controller on the fake engine, as the shared
// application's delegate, with the host's state, device and property list
// reset to the defaults.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // What the backend does at launch: the first stage, the first
    // activation and the run loop's first pass (the second stage).
    void Launch();
    // Display refreshes of virtual time.
    void Refresh(int count = 1);
    // The fake engine's actions since the last call.
    std::vector<std::string> TakeActions();
    // Frames presented on the main display's layer.
    int PresentedFrames() const;

    std::unique_ptr<OrvexAppController> m_App;
    double m_Now = 0.0;
};
