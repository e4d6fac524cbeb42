/*
 * Keeps the alerts on screen in one function-local list, oldest at the front: showing appends,
 * dismissing the oldest erases the front, and does nothing when none is shown.
 */
#include "Platform/Services/AlertView.h"

namespace
{
std::vector<AlertView>& ShownAlerts()
{
    static std::vector<AlertView> alerts;
    return alerts;
}
} // namespace

void ShowAlert(AlertView alert)
{
    ShownAlerts().push_back(std::move(alert));
}

const std::vector<AlertView>& GetShownAlerts()
{
    return ShownAlerts();
}

void DismissOldestAlert()
{
    if (!ShownAlerts().empty())
        ShownAlerts().erase(ShownAlerts().begin());
}

void DismissAllAlerts()
{
    ShownAlerts().clear();
}
