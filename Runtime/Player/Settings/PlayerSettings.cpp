/*
 * Holds the application's settings and passes some of them on to audio, cursor and colour-space
 * code. Reset supplies the defaults, Serialize reads the stored layout over them and
 * CheckConsistency bounds the values that select a mode. AwakeAfterLoad then sets the audio
 * session and, if the graphics device exists, the cursor; otherwise PostInitializeClass sets the
 * cursor later. The colour space is fetched on demand through a small adapter object instead of
 * being pushed.
 */
#include "Runtime/Player/Settings/PlayerSettings.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Input/Cursor.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
// Linear colour needs sRGB textures and sRGB writes.
bool DeviceSupportsLinearColor()
{
    return GetGraphicsCaps().hasSRGBReadWrite;
}

// The after-load modes in which the loaded settings take over the cursor.
bool TakesOverCursor(int awakeMode)
{
    // In the other modes AwakeAfterLoad still sets the audio session but leaves the cursor as it
    // is.
    return awakeMode == 1 || awakeMode == 2;
}

// Adapter that lets the colour-space code query the player settings through its own interface. It
// keeps no copy of them: the manager is looked up on each call, so settings loaded later are seen
// without installing it again.
class PlayerColorSpaceSettings : public ColorSpaceSettings
{
public:
    std::optional<int> PlayerSettingsColorSpace() override
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // An empty optional means there are no settings yet, which differs from a stored 0. The
        // value goes out unfiltered, since the device check is a separate question answered by the
        // method below.
        return settings != nullptr ? std::optional<int>(settings->m_ActiveColorSpace) : std::nullopt;
    }
    bool GraphicsCapsAllowColorSpace() override { return DeviceSupportsLinearColor(); }
};

// Constant initialisation makes the object usable whatever the order in which other globals are
// constructed, and static storage keeps the address handed out below valid after the installing
// call returns.
constinit PlayerColorSpaceSettings gPlayerColorSpaceSettings;
} // namespace

void InstallPlayerColorSpaceSettings()
{
    // This can run before any settings are loaded, because the adapter copes with a null manager.
    SetColorSpaceSettings(&gPlayerColorSpaceSettings);
}

int PlayerSettings::GetColorSpace() const
{
    // The field keeps the stored choice: with 1 stored and no sRGB support the caller gets 0 while
    // m_ActiveColorSpace stays 1.
    return DeviceSupportsLinearColor() ? m_ActiveColorSpace : 0;
}

// The asset list takes the manager's own memory label. The other fields start from their member
// initialisers, mostly zero or false; the working defaults come from Reset.
PlayerSettings::PlayerSettings(MemoryLabel label) : GlobalGameManager(label), preloadedAssets(label) {}

// Fields not assigned here keep what they held, so a new field whose default differs from its
// member initialiser needs a line in this list.
void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    // This value is 4, one past the four real orientations. Together with the four rotation
    // switches set to true below, it allows every orientation by default.
    defaultScreenOrientation = kAutoRotation;
    targetDevice = 2;
    targetResolution = 0;
    accelerometerFrequency = 60;
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    submitAnalytics = true;
    usePlayerLog = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    n3dsEnableSharedListOpt = true;
    psp2AcquireBGM = true;
    wiiUGamePadMSAA = 1;
    wiiUAllowScreenCapture = true;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
}

void PlayerSettings::CheckConsistency()
{
    // Out-of-range numbers move to the nearest end: -1 becomes 0 and 9 becomes 3.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    // After this GetColorSpace can return only 0 or 1.
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    // Loaded before the audio manager, which starts the kit with it.
    SetAudioSession(static_cast<uint32_t>(GetAudioCategoryMode()), !overrideIPodMusic);
    // Before the graphics device exists the post-init pass sets the cursor.
    if (TakesOverCursor(mode) && IsGfxDeviceCreated())
        ApplyDefaultCursor();
}

void PlayerSettings::InitializeClass()
{
    // The arguments are the class, the older field name and the current one. The current name has
    // to match the string given to Transfer, not just the member: data that holds
    // "iPhoneBundleVersion" is then read into "bundleVersion".
    RegisterRenamedField("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterRenamedField("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterRenamedField("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterRenamedField("PlayerSettings", "firstStreamedLevelWithResources", "firstStreamedSceneWithResources");
}

void PlayerSettings::PostInitializeClass()
{
    // Covers settings that were loaded before the graphics device existed, for which
    // AwakeAfterLoad skipped the cursor. When no settings are loaded the pointer is null and the
    // cursor is left alone.
    if (const PlayerSettings* settings = GetPlayerSettings())
        settings->ApplyDefaultCursor();
}

// Resolves the stored reference to an object through its instance ID and hands it over with the
// hotspot; the settings themselves do not change.
void PlayerSettings::ApplyDefaultCursor() const
{
    // Loads the texture when it is not live yet.
    SetDefaultCursor(PPtrToObject(defaultCursor.GetInstanceID()), cursorHotspot);
}

// Takes only the four real orientations. kAutoRotation, a legal value of defaultScreenOrientation,
// ends in the default branch, which logs an error and answers false, so callers must not pass that
// field on unchecked.
bool PlayerSettings::GetAutorotationAllowed(int orientation) const
{
    switch (orientation)
    {
    case kPortrait: return allowedAutorotateToPortrait;
    case kPortraitUpsideDown: return allowedAutorotateToPortraitUpsideDown;
    case kLandscapeRight: return allowedAutorotateToLandscapeRight;
    case kLandscapeLeft: return allowedAutorotateToLandscapeLeft;
    default: ErrorString("orientation out of range"); return false;
    }
}

int PlayerSettings::GetAudioCategoryMode() const
{
    // Recording is tested first and wins over the music switch. With both set the mode is 4, yet
    // AwakeAfterLoad still passes false as the second session argument, because it reads
    // overrideIPodMusic separately.
    if (prepareIOSForRecording)
        return 4;
    return overrideIPodMusic ? 2 : 1;
}

// Maps 2 to 0 and 1 to 6 and leaves other values alone. Neither result is itself remapped, so
// running it again on converted data changes nothing.
void PlayerSettings::RenumberTargetResolution()
{
    if (targetResolution == 2)
        targetResolution = 0;
    else if (targetResolution == 1)
        targetResolution = 6;
}

// The sequence of Transfer and Align calls follows the stored layout. Fields this player does not
// use must still be read in their place, with the same type, or the fields after them would be
// read from the wrong position in unnamed data.
template<class TransferFunction>
void PlayerSettings::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetResolution, "targetResolution");
    // Has to come after the transfer above: run earlier, it would convert the previous value, and
    // the read would then overwrite the result.
    RenumberTargetResolution();
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kMetaVectorValue);
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    // Realigns after three flags so that the 32-bit fields below start on a boundary.
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This stored name and the next contain spaces and differ from the member names. They identify
    // the fields in the data, so renaming a member must not change them.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    // Ends a run of eighteen flags; the 32-bit fullscreen modes come next.
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Align();
    // Read as a reference like defaultCursor; this code keeps it but does not resolve it to a
    // texture.
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // AspectRatios realigns at the end of its own Serialize, so its five flags need no Align here.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    // The last field of the layout, so no Align follows this flag.
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)
