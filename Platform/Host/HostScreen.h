#pragma once

#include "Platform/Host/HostGeometry.h"

#include <vector>

// Posted with the screen as object when a screen connects, and when one
// disconnects (the screen lives until the observers have run).
inline constexpr const char* kHostScreenDidConnectNotification = "HostScreenDidConnect";
inline constexpr const char* kHostScreenDidDisconnectNotification = "HostScreenDidDisconnect";

// A screen the system reports. The main screen is the device profile's and
// follows it; the backend connects and disconnects the others. A screen has
// one mode, its size in pixels.
class HostScreen
{
public:
    HostScreen(HostSize points, double scale);
    HostScreen(const HostScreen&) = delete;
    HostScreen& operator=(const HostScreen&) = delete;

    bool IsMain() const { return m_Main; }
    // Bounds in points.
    HostRect GetBounds() const;
    double GetScale() const;
    // Answered from system 8.0 on.
    bool HasNativeScale() const;
    double GetNativeScale() const;
    // The current mode's size in pixels.
    HostSize GetModeSize() const;
    // 2 is none.
    int GetOverscanCompensation() const { return m_OverscanCompensation; }
    void SetOverscanCompensation(int compensation) { m_OverscanCompensation = compensation; }

private:
    friend HostScreen& HostGetMainScreen();
    HostScreen() : m_Main(true) {}

    bool m_Main = false;
    HostSize m_Points;
    double m_Scale = 1.0;
    int m_OverscanCompensation = 0;
};

HostScreen& HostGetMainScreen();
// The system's screens, the main one first, then the others in the order
// they connected.
std::vector<HostScreen*> HostGetScreens();
// The backend's side: a new external screen, then its notification.
HostScreen* HostConnectScreen(HostSize points, double scale);
// The notification, then the screen is gone. Nothing for the main screen or
// a screen that is not connected.
void HostDisconnectScreen(HostScreen* screen);
