#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

// Which of the common screen aspect ratios a standalone window offers.
struct AspectRatios
{
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// The application's identity, screen and orientation choices, the options
// that the host, audio start-up and renderer consult, the default cursor and
// the preloaded assets. The stored form is shared by every platform the data
// format serves, so it carries fields of other platforms, which this player
// keeps without using. Never written by the player.
class PlayerSettings : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(PlayerSettings)

    // Orientations, as defaultScreenOrientation and the rotation switches number them.
    enum Orientation
    {
        kPortrait = 0,
        kPortraitUpsideDown,
        kLandscapeRight,
        kLandscapeLeft,
        kAutoRotation,
    };

    explicit PlayerSettings(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    // The class registry's init pass: the older names of renamed fields.
    static void InitializeClass();
    // The class registry's post-init pass: the default cursor of the loaded settings.
    static void PostInitializeClass();

    // Whether automatic rotation may choose the orientation (0 to 3).
    bool GetAutorotationAllowed(int orientation) const;
    // The stored colour space when the device supports linear colour, else 0 (gamma).
    int GetColorSpace() const;
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // The audio category mode: 4 prepared for recording, 2 over other music, else 1.
    int GetAudioCategoryMode() const;

    void ApplyDefaultCursor() const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Read directly by the host layer and the hardware statistics report.
    // Identifying fields (cloudProjectId, bundleIdentifier) are never logged.
    EngineString cloudProjectId;
    bool cloudEnabled = false;
    EngineString projectName;
    EngineString organizationId;
    EngineString companyName;
    EngineString productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot{0.0f, 0.0f};
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 0;
    int32_t targetDevice = 0;
    // As read: stored 1 reaches the host as 6 and stored 2 as 0.
    int32_t targetResolution = 0;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 0;
    int32_t defaultScreenWidth = 0;
    int32_t defaultScreenHeight = 0;
    int32_t defaultScreenWidthWeb = 0;
    int32_t defaultScreenHeightWeb = 0;
    int32_t displayResolutionDialog = 0;
    AspectRatios m_SupportedAspectRatios;
    int32_t m_RenderingPath = 0;
    int32_t m_MobileRenderingPath = 0;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = false;
    bool m_MobileMTRendering = false;
    bool m_Stereoscopic3D = false;
    int32_t androidShowActivityIndicatorOnLoading = 0;
    int32_t iosShowActivityIndicatorOnLoading = 0;
    int32_t iosAppInBackgroundBehavior = 0;
    bool iosAllowHTTPDownload = false;
    bool allowedAutorotateToPortrait = false;
    bool allowedAutorotateToPortraitUpsideDown = false;
    bool allowedAutorotateToLandscapeRight = false;
    bool allowedAutorotateToLandscapeLeft = false;
    bool useOSAutorotation = false;
    bool use32BitDisplayBuffer = false;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool prepareIOSForRecording = false;
    bool submitAnalytics = false;
    bool usePlayerLog = false;
    bool bakeCollisionMeshes = false;
    bool visibleInBackground = false;
    int32_t macFullscreenMode = 0;
    int32_t d3d9FullscreenMode = 0;
    int32_t d3d11FullscreenMode = 0;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableFitness = false;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = false;
    bool n3dsEnableVSync = false;
    int32_t xboxOneResolution = 0;
    PPtr<Texture2D> ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = false;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 0;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = false;
    int32_t wiiUControllerCount = 0;
    EngineString bundleIdentifier;
    EngineString bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool virtualRealitySupported = false;

private:
    // The host's two render-size choices that older data numbered differently.
    void RenumberTargetResolution();
};

// Makes GetActiveColorSpace answer from the player settings in the manager context.
void InstallPlayerColorSpaceSettings();

// The manager in its context slot; null until "mainData" has been read. The
// callers that first test whether there are player settings use the Ptr form.
inline PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}
inline PlayerSettings* GetPlayerSettings()
{
    return GetPlayerSettingsPtr();
}
