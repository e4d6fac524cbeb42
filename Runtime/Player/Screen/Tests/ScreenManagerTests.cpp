/*
 * Checks the base screen class through a subclass of fixed size that records the calls the base
 * makes on it. Resolution requests, autorotation masks, orientation settings and cursor handling
 * are driven through the public methods, then read back from getters or from the recorded strings.
 * The last two tests touch state outside the screen object, namely the global screen pointer, the
 * texture objects and the device's texture table, and remove what they put there.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A 640 x 480 screen at 60 Hz that records what the base asks of it.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    Resolution GetCurrentResolution() const override { return {640, 480, 60}; }
    // Answers false like a screen that refuses the change, which lets a test show that a request
    // is used up without success. The text holds the values after the base has filled in the kept
    // ones.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        calls.push_back("resolution " + std::to_string(width) + "x" + std::to_string(height) + " " +
                        (fullScreen ? "full" : "window") + " " + std::to_string(refreshRate));
        return false;
    }
    void SetShowCursor(bool show) override { calls.push_back(show ? "show" : "hide"); }
    // Stores the state as well as recording it: the base's getter answers 0 whatever was set, so
    // an unlock could not be told from a lock.
    void SetCursorLockState(int state) override
    {
        lockState = state;
        calls.push_back("lock " + std::to_string(state));
    }
    int GetCursorLockState() const override { return lockState; }
    // The flag is protected in the base; a request that keeps the full-screen mode is resolved
    // from it.
    void SetFullScreen(bool fullScreen) { m_IsFullScreen = fullScreen; }

    std::vector<std::string> calls;
    int lockState = 0;
};
} // namespace

TEST(ScreenManagerTest, ResolutionRequestsFillInKeptValuesAndClearOnce)
{
    // The first row keeps all but the mode, so each -1 becomes 640, 480 or 60 of the current
    // resolution. The second keeps the mode and takes it from the flag. In the last row 2 is
    // neither 1 nor -1 and therefore means windowed.
    const struct
    {
        int width, height, fullScreen, refreshRate;
        bool isFullScreen;
        const char* applied;
    } cases[] = {
        {-1, -1, 1, -1, false, "resolution 640x480 full 60"},
        {800, -1, -1, -1, true, "resolution 800x480 full 60"},
        {-1, 600, 0, 30, true, "resolution 640x600 window 30"},
        {1024, 768, 2, -1, false, "resolution 1024x768 window 60"},
    };
    for (const auto& test : cases)
    {
        RecordingScreen screen;
        screen.SetFullScreen(test.isFullScreen);
        screen.RequestResolution(test.width, test.height, test.fullScreen, test.refreshRate);
        // A refused change clears the request all the same.
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        EXPECT_FALSE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.calls, std::vector<std::string>{test.applied});
    }
    // Without a request, applying must not fall through to a change that merely repeats the
    // current values.
    RecordingScreen idle;
    EXPECT_FALSE(idle.ApplyRequestedResolution());
    EXPECT_TRUE(idle.calls.empty());
}

TEST(ScreenManagerTest, BaseDefaults)
{
    RecordingScreen screen;
    EXPECT_EQ(screen.GetScreenOrientation(), kPortrait);
    EXPECT_EQ(screen.GetRequestedOrientation(), kScreenOrientationUnknown);
    EXPECT_EQ(screen.GetAutorotationMask(), 0u);
    EXPECT_TRUE(screen.GetAllowCursorLock());
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetIsFullScreen());
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    // The qualified call bypasses the override, which would answer 60 Hz. The base builds its
    // answer from the virtual width and height and leaves the rate at 0.
    const Resolution base = screen.ScreenManager::GetCurrentResolution();
    EXPECT_EQ(base.width, 640);
    EXPECT_EQ(base.height, 480);
    EXPECT_EQ(base.refreshRate, 0);
}

TEST(ScreenManagerTest, AutorotationBitsAreSetAndClearedOneByOne)
{
    RecordingScreen screen;
    // kLandscapeLeft is 3, so its bit is 1 << 2 = 4; kPortrait is 1 and gives 1 << 0 = 1, together
    // 5.
    screen.SetAllowedAutorotation(AutorotationBit(kLandscapeLeft), true);
    screen.SetAllowedAutorotation(AutorotationBit(kPortrait), true);
    EXPECT_EQ(screen.GetAutorotationMask(), 5u);
    screen.SetAllowedAutorotation(4, false);
    EXPECT_EQ(screen.GetAutorotationMask(), 1u);

    // The mask still holds portrait (1) here. The settings must clear that bit as well as set
    // upside down (1 << 1 = 2) and landscape right (1 << 3 = 8).
    screen.EnableOrientationsFromPlayerSettings(
        {.portrait = false, .portraitUpsideDown = true, .landscapeRight = true});
    EXPECT_EQ(screen.GetAutorotationMask(), 2u | 8u);
}

TEST(ScreenManagerTest, DefaultOrientationSettingRequestsItsOrientation)
{
    // The settings do not follow the enum's order: 2 asks for landscape right, which is 4 in the
    // enum, and 3 for landscape left, which is 3. Setting 4 counts only at start-up.
    const struct
    {
        int setting;
        ScreenOrientation requested;
        ScreenOrientation atStart;
    } cases[] = {
        {0, kPortrait, kPortrait},
        {1, kPortraitUpsideDown, kPortraitUpsideDown},
        {2, kLandscapeRight, kLandscapeRight},
        {3, kLandscapeLeft, kLandscapeLeft},
        {4, kScreenOrientationUnknown, kAutoRotation},
        {-1, kScreenOrientationUnknown, kScreenOrientationUnknown},
        {9, kScreenOrientationUnknown, kScreenOrientationUnknown},
    };
    for (const auto& test : cases)
    {
        RecordingScreen fromSettings;
        fromSettings.RequestOrientationFromPlayerSettings(test.setting);
        EXPECT_EQ(fromSettings.GetRequestedOrientation(), test.requested) << test.setting;
        // A second screen, so that the request made through the first method cannot hide a missing
        // one here.
        RecordingScreen atStart;
        atStart.RequestStartingOrientation(test.setting);
        EXPECT_EQ(atStart.GetRequestedOrientation(), test.atStart) << test.setting;
    }
}

TEST(ScreenManagerTest, CursorLockAndVisibility)
{
    RecordingScreen screen;
    screen.SetCursorLockState(1);
    screen.SetAllowCursorLock(true);
    EXPECT_EQ(screen.GetCursorLockState(), 1);
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.GetCursorLockState(), 0);

    // Drops the lock calls recorded so far. GetShowCursor is not overridden and stays true, so
    // applying the visibility again is recorded as one show.
    screen.calls.clear();
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    EXPECT_EQ(screen.calls, std::vector<std::string>{"show"});
}

TEST(ScreenManagerTest, TheGlobalScreenExistsBetweenCreationAndRelease)
{
    EXPECT_EQ(GetScreenManager(), nullptr);
    // The global screen takes ownership, so the test does not delete it, and this pointer dangles
    // after the release.
    auto* screen = new RecordingScreen;
    CreateScreenManager(screen);
    EXPECT_EQ(GetScreenManager(), screen);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManager(), nullptr);
    ReleaseScreenManager();
}

TEST(ScreenManagerTest, TheLowerResolutionBlitTextureIsMadeOnceAndKept)
{
    RecordingScreen screen;
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(screen.GetLowerResBlitTexture(), texture);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetMemoryLabel(), kMemBaseObject);
    // No class of its own, a 2D texture of the size its owner gives, and no CPU image.
    EXPECT_EQ(texture->GetClassID(), Texture::kClassID);
    EXPECT_EQ(texture->GetDimension(), 2);
    texture->SetSize(320, 240);
    EXPECT_EQ(texture->GetWidth(), 320);
    EXPECT_EQ(texture->GetHeight(), 240);
    uint8_t pixel[4] = {};
    EXPECT_FALSE(texture->ExtractImage(ImageView(1, 1, 4, kTexFormatRGBA32, pixel), 0));

    // The host's surface behind its ID leaves the device's table with it,
    // and the screen makes a new texture after that.
    const uint32_t textureID = texture->GetTextureID();
    // Gives the ID an entry in the table first; otherwise the lookup after the destruction would
    // succeed even if nothing were ever removed.
    GetGfxDevice().RegisterNativeTexture(GfxTextureID(textureID), 1234);
    // The screen remembers an instance ID, not a pointer, so it can notice that the texture is
    // gone.
    ImmediateDestroyObject(texture, 0);
    EXPECT_EQ(GetTextureIdMap().Find(GfxTextureID(textureID)), GetTextureIdMap().end());
    LowerResBlitTexture* again = screen.GetLowerResBlitTexture();
    ASSERT_NE(again, nullptr);
    // Compares texture IDs and not addresses, since the new texture may be allocated where the old
    // one was.
    EXPECT_NE(again->GetTextureID(), textureID);
    // The screen's destructor is defaulted and it holds just an ID, so the texture would outlive
    // it.
    ImmediateDestroyObject(again, 0);
}
