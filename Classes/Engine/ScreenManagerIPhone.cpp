/*
 * Reconciles three things: the size and orientation the system reports, the resolution asked for,
 * and the orientation asked for. Requests are stored and turned to fit the orientation at once,
 * but the reported width and height change only when UpdateSystemScreen or SetScreenSize runs.
 * Sleep, density and display questions pass straight through to the host.
 */
#include "Classes/Engine/ScreenManagerIPhone.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/HostInterface.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <utility>

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    AdjustRequestedResolution(GetEffectiveRequestedOrientation());
}

float ScreenManagerIPhone::GetDPI() const
{
    return HostGetScreenDpi();
}

bool GetScreenSleepAllowed()
{
    return !GetSharedApplication().IsIdleTimerDisabled();
}

void SetScreenSleepAllowed(bool allowed)
{
    GetSharedApplication().SetIdleTimerDisabled(!allowed);
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    // The timeout is not stored, only the on or off state: setting 30 reads back as 15.
    return GetScreenSleepAllowed() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    SetScreenSleepAllowed(timeout != -1);
}

void ScreenManagerIPhone::RequestOrientation(ScreenOrientation orientation)
{
    ScreenManager::RequestOrientation(orientation);
    m_RequestedOrientation = orientation;
    // Autorotation names no shape of its own, so the current orientation decides it.
    AdjustRequestedResolution(orientation == kAutoRotation ? m_CurrentOrientation : orientation);
}

void ScreenManagerIPhone::SetScreenOrientation(ScreenOrientation)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedAutorotation(uint32_t orientationBits, bool enabled)
{
    ScreenManager::SetAllowedAutorotation(orientationBits, enabled);
    // Comes after the base call, so the host's attempt follows the change to the allowed set.
    HostAttemptRotationToDeviceOrientation();
}

void ScreenManagerIPhone::AdjustRequestedResolution(int orientation)
{
    // Both start at -1, meaning no resolution was requested.
    if (m_RequestedWidth <= 0 || m_RequestedHeight <= 0)
        return;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    // A 1280 by 720 request becomes 720 by 1280 under orientation 1 or 2. Square sizes and other
    // orientation values are left alone.
    if ((portrait && m_RequestedHeight < m_RequestedWidth) || (landscape && m_RequestedWidth < m_RequestedHeight))
        std::swap(m_RequestedWidth, m_RequestedHeight);
}

int ScreenManagerIPhone::UpdateSystemScreen(int width, int height, int orientation)
{
    m_SystemScreenWidth = width;
    m_SystemScreenHeight = height;
    m_CurrentOrientation = orientation;
    // With orientation 0, the system size is recorded but the effective size and the requests stay
    // unchanged.
    if (orientation == 0)
        return 0;
    // The shape overrules a contradicting orientation: 2532 by 1170 reported as 1 becomes 3. A
    // square view keeps what was reported.
    if (height < width && (orientation == 1 || orientation == 2))
        m_CurrentOrientation = orientation == 1 ? 3 : 4;
    else if (width < height && (orientation == 3 || orientation == 4))
        m_CurrentOrientation = orientation == 3 ? 2 : 1;
    AdjustRequestedResolution(m_CurrentOrientation);
    // A fixed request follows the corrected orientation, while autorotation must survive here or
    // IsAutoRotating would turn false.
    if (m_RequestedOrientation != kAutoRotation)
        m_RequestedOrientation = m_CurrentOrientation;
    // Width and height fall back to the system size separately when not requested.
    m_ScreenWidth = m_RequestedWidth > 0 ? m_RequestedWidth : m_SystemScreenWidth;
    m_ScreenHeight = m_RequestedHeight > 0 ? m_RequestedHeight : m_SystemScreenHeight;
    return m_CurrentOrientation;
}

void ScreenManagerIPhone::SetScreenSize(int width, int height)
{
    // Replaces the effective size only; the next UpdateSystemScreen with a nonzero orientation
    // computes it afresh.
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (CameraRenderManager* cameras = GetCameraRenderManager())
        cameras->ResetCameraAspects();
}

int ScreenManagerIPhone::GetEffectiveRequestedOrientation() const
{
    return m_RequestedOrientation == kAutoRotation ? m_CurrentOrientation : m_RequestedOrientation;
}

ScreenManagerIPhone* GetHostScreen()
{
    // Also gives null when the installed screen manager is of another type.
    return dynamic_cast<ScreenManagerIPhone*>(GetScreenManager());
}

int ScreenManagerIPhone::GetConnectedDisplayCount() const
{
    return HostGetDisplayCount();
}
