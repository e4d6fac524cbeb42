#pragma once

#include "Classes/Tests/HostTestFixture.h"

#include <string>
#include <vector>

// A launched application controller on the fake engine, the services as
// fresh as at start-up, and the bridges' answers recorded in place of the
// script message queue: "<method> <argument>", each with the number of
// alerts on screen when it was sent.
class BridgeTest : public HostTest
{
protected:
    struct Answer
    {
        std::string message;
        size_t alertsShown = 0;
        bool operator==(const Answer&) const = default;
    };

    void SetUp() override;
    void TearDown() override;

    // A pass of the main run loop: the services answer.
    void Pass();
    HostView* RootView() const;
    // The answers sent since the last call; every one to "ADManager".
    std::vector<std::string> TakeAnswers();
    std::vector<Answer> TakeAnswersWithAlerts();
};
