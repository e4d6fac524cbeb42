#pragma once

// An alert over the application: a title, a message and its buttons. The
// services' bridges show alerts without a delegate; a shown alert stays on
// screen until the user taps one of its buttons. Main thread only.

#include <string>
#include <vector>

struct AlertView
{
    std::string title;
    std::string message;
    std::vector<std::string> buttonTitles;
    bool operator==(const AlertView&) const = default;
};

void ShowAlert(AlertView alert);
// The alerts on screen, the oldest first.
const std::vector<AlertView>& GetShownAlerts();
// The user taps a button of the oldest alert, which goes.
void DismissOldestAlert();
void DismissAllAlerts();
