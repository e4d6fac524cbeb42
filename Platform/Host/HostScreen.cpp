/*
 * Describes the main screen and the external ones. The main screen asks the device profile at
 * every call, while the others keep the size and scale they were connected with. gExternalScreens
 * owns the external screens, so pointers handed out are borrowed and end with the disconnection.
 * The list is changed before each notification, so observers already see the new set.
 */
#include "Platform/Host/HostScreen.h"

#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostNotificationCenter.h"

#include <algorithm>
#include <memory>

namespace
{
std::vector<std::unique_ptr<HostScreen>> gExternalScreens;
} // namespace

HostScreen::HostScreen(HostSize points, double scale) : m_Points(points), m_Scale(scale) {}

HostRect HostScreen::GetBounds() const
{
    const HostSize points = m_Main ? GetDeviceProfile().screenPoints : m_Points;
    return {0.0, 0.0, points.width, points.height};
}

double HostScreen::GetScale() const
{
    return m_Main ? GetDeviceProfile().scale : m_Scale;
}

bool HostScreen::HasNativeScale() const
{
    return IsSystemVersionAtLeast("8.0");
}

double HostScreen::GetNativeScale() const
{
    return m_Main ? GetDeviceProfile().nativeScale : m_Scale;
}

HostSize HostScreen::GetModeSize() const
{
    const HostRect bounds = GetBounds();
    const double scale = GetNativeScale();
    // Uses the native scale, not GetScale(): 1024 x 768 points at a native scale of 2 give 2048 x
    // 1536 pixels.
    return {bounds.width * scale, bounds.height * scale};
}

HostScreen& HostGetMainScreen()
{
    static HostScreen main;
    return main;
}

std::vector<HostScreen*> HostGetScreens()
{
    std::vector<HostScreen*> screens{&HostGetMainScreen()};
    for (const auto& screen : gExternalScreens)
        screens.push_back(screen.get());
    return screens;
}

HostScreen* HostConnectScreen(HostSize points, double scale)
{
    // Each screen has its own allocation, so its address holds when the vector grows or shrinks.
    HostScreen* screen = gExternalScreens.emplace_back(std::make_unique<HostScreen>(points, scale)).get();
    GetDefaultNotificationCenter().Post(kHostScreenDidConnectNotification, screen);
    return screen;
}

void HostDisconnectScreen(HostScreen* screen)
{
    const auto found = std::find_if(gExternalScreens.begin(), gExternalScreens.end(),
                                    [screen](const auto& owned) { return owned.get() == screen; });
    // The main screen is never in this list, so it ends here too.
    if (found == gExternalScreens.end())
        return;
    // Taken out before the erase, which would otherwise destroy the screen before its observers
    // run; it goes when this function returns.
    std::unique_ptr<HostScreen> leaving = std::move(*found);
    gExternalScreens.erase(found);
    GetDefaultNotificationCenter().Post(kHostScreenDidDisconnectNotification, leaving.get());
}
