/*
 * Holds the platform-independent part of screen handling: pending resolution changes, cursor
 * state, allowed orientations and a shared blit texture. A resolution request is only stored, and
 * takes effect when ApplyRequestedResolution passes it to SetResolutionImmediate. Player settings
 * reach the orientation state as a mask of allowed rotations and a starting orientation. The
 * global instance is owned here and replaced or deleted through the two free functions.
 */
#include "Runtime/Player/Screen/ScreenManager.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"

#include <iterator>

// A later request replaces the earlier one entirely, including fields where it passes kKeep.
void ScreenManager::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

// Fills each kKeep field from the current state: a request for width 800 alone keeps the present
// height, mode and refresh rate. True means that a request was pending, not that the change
// succeeded, as the result of SetResolutionImmediate is not looked at.
bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == kKeep && m_RequestedHeight == kKeep && m_RequestedFullScreen == kKeep &&
        m_RequestedRefreshRate == kKeep)
        return false;
    const int width = m_RequestedWidth != kKeep ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != kKeep ? m_RequestedHeight : GetHeight();
    // The request is an int so that it can also hold kKeep; of the other values, only 1 means full
    // screen.
    const bool fullScreen = m_RequestedFullScreen != kKeep ? m_RequestedFullScreen == 1 : GetIsFullScreen();
    const int refreshRate =
        m_RequestedRefreshRate != kKeep ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullScreen, refreshRate);
    // Clears the request, so the next call returns false until something new is asked for.
    RequestResolution(kKeep, kKeep, kKeep, kKeep);
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Sets the visibility to its present value, so that SetShowCursor runs again with the new
    // inside flag.
    SetShowCursor(GetShowCursor());
}

// Touches only the given bits: with mask 0101, enabling 0010 gives 0111, and disabling 0001 then
// gives 0110.
void ScreenManager::SetAllowedAutorotation(uint32_t orientationBits, bool enabled)
{
    if (enabled)
        m_AutorotationMask |= orientationBits;
    else
        m_AutorotationMask &= ~orientationBits;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Withdrawing permission also resets the lock state to 0. Allowing it again does not bring
    // back an earlier lock.
    if (!allow)
        SetCursorLockState(0);
}

void ScreenManager::EnableOrientationsFromPlayerSettings(const AutorotationSettings& settings)
{
    SetAllowedAutorotation(AutorotationBit(kPortrait), settings.portrait);
    SetAllowedAutorotation(AutorotationBit(kPortraitUpsideDown), settings.portraitUpsideDown);
    SetAllowedAutorotation(AutorotationBit(kLandscapeRight), settings.landscapeRight);
    SetAllowedAutorotation(AutorotationBit(kLandscapeLeft), settings.landscapeLeft);
}

void ScreenManager::RequestOrientationFromPlayerSettings(int defaultScreenOrientation)
{
    constexpr ScreenOrientation kBySetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    // The setting is an index into the array, so 2 requests kLandscapeRight. Values outside 0 to 3
    // request nothing.
    if (defaultScreenOrientation >= 0 && defaultScreenOrientation < int(std::size(kBySetting)))
        RequestOrientation(kBySetting[defaultScreenOrientation]);
}

void ScreenManager::RequestStartingOrientation(int defaultScreenOrientation)
{
    // The value 4 lies just past the fixed orientations and stands for automatic rotation.
    if (defaultScreenOrientation == 4)
        RequestOrientation(kAutoRotation);
    else
        RequestOrientationFromPlayerSettings(defaultScreenOrientation);
}

// Takes ownership: the object is later freed with delete, so it has to come from new.
void CreateScreenManager(ScreenManager* platformScreen)
{
    ReleaseScreenManager();
    gScreenManager = platformScreen;
}

void ReleaseScreenManager()
{
    delete gScreenManager;
    // Resetting the pointer makes a repeated call delete null, which does nothing.
    gScreenManager = nullptr;
}

namespace
{
// Hidden and never saved; the unused-object collector keeps it.
constexpr int kLowerResBlitTextureHideFlags = 61;
} // namespace

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // The texture is remembered by ID and not by pointer, so if it has been destroyed elsewhere
    // the lookup gives null and a new one is made.
    if (auto* texture = static_cast<LowerResBlitTexture*>(FindLiveObject(m_LowerResBlitTexture)))
        return texture;
    LowerResBlitTexture* texture = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    texture->SetHideFlags(kLowerResBlitTextureHideFlags);
    m_LowerResBlitTexture = texture->GetInstanceID();
    return texture;
}

LowerResBlitTexture* ScreenManager::CreateLowerResBlitTexture(int awakeMode, MemoryLabel label)
{
    return NewTextureFromCode<LowerResBlitTexture>(awakeMode, label);
}
