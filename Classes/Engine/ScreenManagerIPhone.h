#pragma once

#include "Runtime/Player/Screen/ScreenManager.h"

// The host's screen: answers the engine's screen questions from what the
// host reports (the view's pixel size and interface orientation) and keeps a
// requested resolution in the shape of the current orientation.
class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override;
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    Resolution GetCurrentResolution() const override { return {m_ScreenWidth, m_ScreenHeight, 60}; }
    // 15 while the idle timer runs, -1 while it is disabled.
    int GetSleepTimeout() const override;
    // -1 disables the idle timer, anything else enables it.
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override { return m_ScreenWidth; }
    int GetHeight() const override { return m_ScreenHeight; }
    int GetConnectedDisplayCount() const override;
    // The device's screen density (-1 for a device the host has no density of).
    float GetDPI() const override;
    void RequestOrientation(ScreenOrientation orientation) override;
    ScreenOrientation GetScreenOrientation() const override { return ScreenOrientation(m_CurrentOrientation); }
    // The host owns the orientation: this only says so on the console.
    void SetScreenOrientation(ScreenOrientation orientation) override;
    // The host asks the interface to follow the new allowed orientations.
    void SetAllowedAutorotation(uint32_t orientationBits, bool enabled) override;

    // The view's pixel size and interface orientation; returns the
    // orientation corrected by the view's shape.
    int UpdateSystemScreen(int width, int height, int orientation);
    // The size of the main display's rebuilt render surface; cameras with an
    // automatic aspect re-derive it.
    void SetScreenSize(int width, int height);
    // The current orientation while autorotating (5), else the requested one.
    int GetEffectiveRequestedOrientation() const;
    bool IsAutoRotating() const { return m_RequestedOrientation == kAutoRotation; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

private:
    // Swaps the requested size into the shape of the orientation.
    void AdjustRequestedResolution(int orientation);

    int m_SystemScreenWidth = 0;
    int m_SystemScreenHeight = 0;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_CurrentOrientation = 0;
    int m_RequestedOrientation = 0;
};

// The screen the engine entry points installed, or null.
ScreenManagerIPhone* GetHostScreen();

// The platform's screen-sleep switch: sleep is allowed unless the
// application's idle timer is disabled.
bool GetScreenSleepAllowed();
void SetScreenSleepAllowed(bool allowed);
