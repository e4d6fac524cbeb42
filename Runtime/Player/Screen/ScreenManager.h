#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class LowerResBlitTexture;

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5
};

// Orientation o (1 to 4) is bit 1 << (o - 1) of an autorotation mask.
constexpr uint32_t AutorotationBit(ScreenOrientation orientation)
{
    return 1u << (orientation - 1);
}

// The orientations the player settings let the game rotate to.
struct AutorotationSettings
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};

// The engine's view of the screen: size and density, resolution requests,
// orientation, cursor and sleep timeout. The base gives the defaults; the
// platform's subclass supplies the size and whatever its screen really does.
class ScreenManager
{
public:
    // Keeps the current value in a resolution request.
    static constexpr int kKeep = -1;

    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // fullScreen 1 is full screen, any other value but kKeep windowed.
    virtual void RequestResolution(int width, int height, int fullScreen, int refreshRate);
    // Applies a pending request once, a refused one included; false when
    // nothing was pending. True means the screen changed.
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual Resolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }

    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    // 1 is locked.
    virtual int GetCursorLockState() const { return 0; }
    virtual void SetCursorLockState(int) {}
    // -1 never sleeps.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    // Applies the cursor's visibility again, which may depend on where it is.
    virtual void SetCursorInsideWindow(bool inside);

    // Pixels.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual float GetDPI() const { return 0.0f; }
    virtual bool GetIsFullScreen() const { return m_IsFullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    // The connected displays, at least 1; the host's screen asks the host.
    virtual int GetConnectedDisplayCount() const { return 1; }

    virtual void RequestOrientation(ScreenOrientation orientation) { m_RequestedOrientation = orientation; }
    virtual ScreenOrientation GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(ScreenOrientation orientation) { m_ScreenOrientation = orientation; }
    // The platform's subclass re-evaluates the interface orientation after the base.
    virtual void SetAllowedAutorotation(uint32_t orientationBits, bool enabled);

    // Disallowing also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    uint32_t GetAutorotationMask() const { return m_AutorotationMask; }
    ScreenOrientation GetRequestedOrientation() const { return m_RequestedOrientation; }

    void EnableOrientationsFromPlayerSettings(const AutorotationSettings& settings);
    // The player settings' default orientation: 0 portrait, 1 upside down,
    // 2 landscape right, 3 landscape left; other values request nothing.
    void RequestOrientationFromPlayerSettings(int defaultScreenOrientation);
    // At start-up the default orientation 4 means automatic rotation.
    void RequestStartingOrientation(int defaultScreenOrientation);

    // The texture the game renders into when it renders at a lower
    // resolution than the display. Made on first use (hidden, not saved)
    // and kept: later calls answer the same texture while it lives.
    LowerResBlitTexture* GetLowerResBlitTexture();
    // A new texture made from code under the label, given an instance ID,
    // reset and woken with the awake mode.
    static LowerResBlitTexture* CreateLowerResBlitTexture(int awakeMode, MemoryLabel label);

protected:
    bool m_IsFullScreen = false;

private:
    int32_t m_RequestedWidth = kKeep;
    int32_t m_RequestedHeight = kKeep;
    int32_t m_RequestedFullScreen = kKeep;
    int32_t m_RequestedRefreshRate = kKeep;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    uint32_t m_AutorotationMask = 0;
    ScreenOrientation m_ScreenOrientation = kPortrait;
    ScreenOrientation m_RequestedOrientation = kScreenOrientationUnknown;
    InstanceID m_LowerResBlitTexture = 0;
};

// Makes the platform's screen the global one and owns it.
void CreateScreenManager(ScreenManager* platformScreen);
// Destroys the global screen, when there is one.
void ReleaseScreenManager();
// Constant-initialised, so that the camera layer below the player reads the
// screen without linking it. Null before creation and after release.
inline ScreenManager* gScreenManager = nullptr;

inline ScreenManager* GetScreenManager()
{
    return gScreenManager;
}
