/*
 * Checks how PlayerSettings is stored, repaired and applied. The storage tests compare the type
 * tree line by line, send values through the binary and the matching reader, and load an older
 * layout whose fields had other names. The remaining tests cover the clamping of bad values, the
 * queries derived from several fields, and the cursor and colour space that other code takes from
 * the settings in the manager context. Several tests change process-wide state, such as the
 * context slot, the graphics device, its caps or the renamed-field table, and must restore it
 * before they end.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Input/Cursor.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The least a texture needs to stand behind a PPtr<Texture2D>: it reports the Texture2D class ID
// and a size of 32 by 32, but has no pixels and nothing to upload. The cursor test uses only its
// instance ID.
class CursorTexture : public Texture
{
public:
    explicit CursorTexture(MemoryLabel label) : Texture(label) {}
    int GetClassID() const override { return ClassID::Texture2D; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return 32; }
    int GetHeight() const override { return 32; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
};

// Copies the bytes because the address inside the buffer need not be aligned for an int. The value
// is taken in the host's byte order, and the caller must make sure that four bytes exist at the
// offset.
int32_t ReadInt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The player settings of the manager context while it lives.
struct ContextPlayerSettings
{
    ContextPlayerSettings()
    {
        // The defaults are in place before the object is published, so whoever reads the slot
        // never finds settings that are not yet reset.
        settings->Reset();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings.object);
    }
    // The destructor's body runs before the member is destroyed, so the slot is already null when
    // the settings go away.
    ~ContextPlayerSettings() { SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr); }

    ScopedObject<PlayerSettings> settings;
};

// Pins the whole stored layout. Moving, renaming or retyping a field in Serialize changes one of
// these lines, and with it how existing data is read, so such a change has to be deliberate.
TEST(PlayerSettingsTest, TypeTreeHasTheStoredLayout)
{
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(PlayerSettings), tree);
    EXPECT_STREQ(tree.Root().Type(), "PlayerSettings");
    EXPECT_EQ(tree.Root().Node().m_Version, 7);
    // Each line gives depth, type, stored name, size in bytes and flags, with -1 for a size that
    // varies. The flag 0x4000 marks a field followed by padding: AndroidProfiler takes one byte
    // and the next int starts at offset 4. The stored name need not equal the member's name; the
    // member overrideIPodMusic is stored as "Override IPod Music".
    EXPECT_EQ(DumpTypeTree(tree, 1), "1 bool AndroidProfiler 1 0x4000\n"
                                     "1 int defaultScreenOrientation 4 0x0\n"
                                     "1 int targetDevice 4 0x0\n"
                                     "1 int targetResolution 4 0x0\n"
                                     "1 bool useOnDemandResources 1 0x4000\n"
                                     "1 int accelerometerFrequency 4 0x4000\n"
                                     "1 string companyName -1 0x8000\n"
                                     "1 string productName -1 0x8000\n"
                                     "1 PPtr<Texture2D> defaultCursor 12 0x0\n"
                                     "1 Vector2f cursorHotspot 8 0x200000\n"
                                     "1 int defaultScreenWidth 4 0x0\n"
                                     "1 int defaultScreenHeight 4 0x0\n"
                                     "1 int defaultScreenWidthWeb 4 0x0\n"
                                     "1 int defaultScreenHeightWeb 4 0x0\n"
                                     "1 int m_RenderingPath 4 0x0\n"
                                     "1 int m_MobileRenderingPath 4 0x0\n"
                                     "1 int m_ActiveColorSpace 4 0x0\n"
                                     "1 bool m_MTRendering 1 0x0\n"
                                     "1 bool m_MobileMTRendering 1 0x0\n"
                                     "1 bool m_Stereoscopic3D 1 0x4000\n"
                                     "1 int iosShowActivityIndicatorOnLoading 4 0x0\n"
                                     "1 int androidShowActivityIndicatorOnLoading 4 0x0\n"
                                     "1 int iosAppInBackgroundBehavior 4 0x0\n"
                                     "1 int displayResolutionDialog 4 0x0\n"
                                     "1 bool iosAllowHTTPDownload 1 0x0\n"
                                     "1 bool allowedAutorotateToPortrait 1 0x0\n"
                                     "1 bool allowedAutorotateToPortraitUpsideDown 1 0x0\n"
                                     "1 bool allowedAutorotateToLandscapeRight 1 0x0\n"
                                     "1 bool allowedAutorotateToLandscapeLeft 1 0x0\n"
                                     "1 bool useOSAutorotation 1 0x0\n"
                                     "1 bool use32BitDisplayBuffer 1 0x0\n"
                                     "1 bool disableDepthAndStencilBuffers 1 0x4000\n"
                                     "1 bool defaultIsFullScreen 1 0x0\n"
                                     "1 bool defaultIsNativeResolution 1 0x0\n"
                                     "1 bool runInBackground 1 0x0\n"
                                     "1 bool captureSingleScreen 1 0x0\n"
                                     "1 bool Override IPod Music 1 0x0\n"
                                     "1 bool Prepare IOS For Recording 1 0x0\n"
                                     "1 bool submitAnalytics 1 0x0\n"
                                     "1 bool usePlayerLog 1 0x0\n"
                                     "1 bool bakeCollisionMeshes 1 0x0\n"
                                     "1 bool forceSingleInstance 1 0x0\n"
                                     "1 bool resizableWindow 1 0x0\n"
                                     "1 bool gpuSkinning 1 0x0\n"
                                     "1 bool xboxPIXTextureCapture 1 0x0\n"
                                     "1 bool xboxEnableAvatar 1 0x0\n"
                                     "1 bool xboxEnableKinect 1 0x0\n"
                                     "1 bool xboxEnableKinectAutoTracking 1 0x0\n"
                                     "1 bool xboxEnableFitness 1 0x0\n"
                                     "1 bool visibleInBackground 1 0x4000\n"
                                     "1 int macFullscreenMode 4 0x0\n"
                                     "1 int d3d9FullscreenMode 4 0x0\n"
                                     "1 int d3d11FullscreenMode 4 0x4000\n"
                                     "1 unsigned int xboxSpeechDB 4 0x0\n"
                                     "1 bool xboxEnableHeadOrientation 1 0x0\n"
                                     "1 bool xboxEnableGuest 1 0x4000\n"
                                     "1 bool n3dsDisableStereoscopicView 1 0x0\n"
                                     "1 bool n3dsEnableSharedListOpt 1 0x0\n"
                                     "1 bool n3dsEnableVSync 1 0x4000\n"
                                     "1 int xboxOneResolution 4 0x4000\n"
                                     "1 PPtr<Texture2D> ps3SplashScreen 12 0x0\n"
                                     "1 int videoMemoryForVertexBuffers 4 0x0\n"
                                     "1 int psp2PowerMode 4 0x0\n"
                                     "1 bool psp2AcquireBGM 1 0x4000\n"
                                     "1 int wiiUTVResolution 4 0x0\n"
                                     "1 int wiiUGamePadMSAA 4 0x0\n"
                                     "1 bool wiiUSupportsNunchuk 1 0x0\n"
                                     "1 bool wiiUSupportsClassicController 1 0x0\n"
                                     "1 bool wiiUSupportsBalanceBoard 1 0x0\n"
                                     "1 bool wiiUSupportsMotionPlus 1 0x0\n"
                                     "1 bool wiiUSupportsProController 1 0x0\n"
                                     "1 bool wiiUAllowScreenCapture 1 0x4000\n"
                                     "1 int wiiUControllerCount 4 0x0\n"
                                     "1 AspectRatios m_SupportedAspectRatios 5 0x8000\n"
                                     "1 string bundleIdentifier -1 0x8000\n"
                                     "1 string bundleVersion -1 0x8000\n"
                                     "1 vector preloadedAssets -1 0x0\n"
                                     "1 bool metroEnableIndependentInputSource 1 0x0\n"
                                     "1 bool metroEnableLowLatencyPresentationAPI 1 0x0\n"
                                     "1 bool xboxOneDisableKinectGpuReservation 1 0x4000\n"
                                     "1 bool virtualRealitySupported 1 0x4000\n"
                                     "1 string cloudProjectId -1 0x8000\n"
                                     "1 string projectName -1 0x8000\n"
                                     "1 string organizationId -1 0x8000\n"
                                     "1 bool cloudEnabled 1 0x0\n");
}

// These defaults are also what a field keeps when the data being read lacks it, so the tests of
// the older layout depend on them.
TEST(PlayerSettingsTest, ResetGivesTheDefaultsOfASettingsFileMadeFromCode)
{
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    EXPECT_STREQ(settings->bundleIdentifier.c_str(), "com.Company.ProductName");
    EXPECT_STREQ(settings->bundleVersion.c_str(), "1.0");
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_EQ(settings->defaultScreenHeight, 768);
    EXPECT_EQ(settings->defaultScreenOrientation, PlayerSettings::kAutoRotation);
    // Orientations 0 to 3 are the fixed ones, each with its own switch; auto-rotation starts with
    // all four allowed.
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings->GetAutorotationAllowed(orientation)) << orientation;
    EXPECT_EQ(settings->accelerometerFrequency, 60);
    EXPECT_EQ(settings->iosShowActivityIndicatorOnLoading, -1);
    EXPECT_TRUE(settings->m_SupportedAspectRatios.others);
    EXPECT_TRUE(settings->submitAnalytics);
    // Desktop and mobile have separate switches for threaded rendering, and their defaults differ.
    EXPECT_TRUE(settings->m_MTRendering);
    EXPECT_FALSE(settings->m_MobileMTRendering);
}

// The renumbering is part of Serialize itself, so writing changes the object as well as reading.
// The new value 6 is left alone by a further transfer, so passing through several transfers does
// not move it on.
TEST(PlayerSettingsTest, TargetResolutionOneAndTwoAreRenumberedByEveryTransfer)
{
    struct Case
    {
        int32_t stored;
        int32_t expected;
    };
    // Two values that change and two that must not: 1 becomes 6 and 2 becomes 0, while 6 and 3
    // stay.
    for (const Case& test : {Case{1, 6}, Case{2, 0}, Case{6, 6}, Case{3, 3}})
    {
        SCOPED_TRACE(test.stored);
        ScopedObject<PlayerSettings> written;
        written->Reset();
        written->targetResolution = test.stored;
        // Writing emits the old number first and renumbers the member afterwards. For the first
        // case the bytes hold 1 while the object holds 6 once this call returns.
        const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
        // The stored value follows the padded first bool and two ints.
        EXPECT_EQ(ReadInt(bytes, 12), test.stored);
        EXPECT_EQ(written->targetResolution, test.expected);

        TypeTree tree;
        // The tree describes the layout and not the values, so it fits the bytes although the
        // object has been renumbered since they were written.
        BuildObjectTypeTree(*written, sizeof(PlayerSettings), tree);
        ScopedObject<PlayerSettings> binary;
        EXPECT_EQ(ReadObjectFromBytes(bytes, *binary), bytes.size());
        // The bytes still carry the old number, so both readers have to renumber on their own;
        // neither can rely on the writer having done it.
        EXPECT_EQ(binary->targetResolution, test.expected);
        ScopedObject<PlayerSettings> matching;
        ReadObjectMatching(tree, bytes, *matching);
        EXPECT_EQ(matching->targetResolution, test.expected);
    }
}

// Sets fields from the start, middle and end of the layout to values other than the defaults. A
// reader that loses its place by even one byte then spoils a later check.
TEST(PlayerSettingsTest, EveryFieldReadsBackSilently)
{
    ScopedObject<PlayerSettings> written;
    written->Reset();
    written->companyName = "Company";
    written->bundleIdentifier = "com.example.game";
    written->cloudProjectId = "project-id";
    // The last field in the file. As true it is written as 1, which the check of the final byte
    // can tell from a zero padding byte.
    written->cloudEnabled = true;
    written->cursorHotspot = Vector2f(3.0f, 4.0f);
    written->wiiUControllerCount = 2;
    // One ratio is cleared and another checked to be still true after reading, which shows that
    // the flags are stored separately.
    written->m_SupportedAspectRatios.ratio5x4 = false;
    written->virtualRealitySupported = true;
    // Above the range of a signed 32-bit int, so the field must keep its unsigned type to compare
    // equal below.
    written->xboxSpeechDB = 0xdeadbeef;
    written->preloadedAssets.push_back(PPtr<Object>(InstanceID(42)));
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // The last field is a bool with no padding after it.
    EXPECT_EQ(bytes.back(), 1);
    EXPECT_EQ(bytes.size() % 4, 1u);

    // The capture starts only after writing, so the silence asked for covers reading, the
    // consistency check and the awake step.
    LogCapture console;
    ScopedObject<PlayerSettings> read;
    // All bytes must be consumed, which includes the unpadded bool at the end.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    read->CheckConsistency();
    read->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_STREQ(read->companyName.c_str(), "Company");
    EXPECT_STREQ(read->bundleIdentifier.c_str(), "com.example.game");
    EXPECT_STREQ(read->cloudProjectId.c_str(), "project-id");
    EXPECT_TRUE(read->cloudEnabled);
    EXPECT_EQ(read->cursorHotspot.y, 4.0f);
    EXPECT_EQ(read->wiiUControllerCount, 2);
    EXPECT_FALSE(read->m_SupportedAspectRatios.ratio5x4);
    EXPECT_TRUE(read->m_SupportedAspectRatios.ratio16x9);
    EXPECT_TRUE(read->virtualRealitySupported);
    EXPECT_EQ(read->xboxSpeechDB, 0xdeadbeefu);
    // An assertion that ends the test on failure, since the next line indexes the vector.
    ASSERT_EQ(read->preloadedAssets.size(), 1u);
    EXPECT_EQ(read->preloadedAssets[0].GetInstanceID(), 42);
}

// An older layout, which named some fields differently.
struct OlderPlayerSettings
{
    EngineString iPhoneBundleIdentifier{"com.example.old"};
    EngineString iPhoneBundleVersion{"2.5"};
    int32_t defaultWebScreenWidth = 640;
    int32_t defaultWebScreenHeight = 480;
    bool enableHWStatistics = false;
    int32_t targetResolution = 1;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // The bool takes one byte; the padding brings the following int back to a multiple of
        // four, and the tree built from this struct records it.
        transfer.Align();
        transfer.Transfer(targetResolution, "targetResolution");
    }
};

// The class's init callback, which the class registry runs before any data
// is read, registers the older names.
TEST(PlayerSettingsTest, OlderFieldNamesFillTheirRenamedFields)
{
    OlderPlayerSettings stored;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    // The table of renamed fields is process-wide and may already hold these names. It is emptied
    // so that the first read runs without them.
    ClearRenamedFields();
    {
        ScopedObject<PlayerSettings> unrenamed;
        unrenamed->Reset();
        ReadObjectMatching(tree, WriteToBytes(stored), *unrenamed);
        // The control case: without the renames the stored identifier finds no field and the
        // default remains. The values checked further down therefore come from the registered
        // names.
        EXPECT_STREQ(unrenamed->bundleIdentifier.c_str(), "com.Company.ProductName");
    }
    // Must run before the second read, since the reader consults the names while it looks for each
    // field.
    PlayerSettings::InitializeClass();
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    ReadObjectMatching(tree, WriteToBytes(stored), *settings);
    ClearRenamedFields();
    // Puts the engine's names back after the clearing, so that tests running later in the same
    // process find the table filled.
    RegisterEngineRenamedFields();
    EXPECT_STREQ(settings->bundleIdentifier.c_str(), "com.example.old");
    EXPECT_STREQ(settings->bundleVersion.c_str(), "2.5");
    EXPECT_EQ(settings->defaultScreenWidthWeb, 640);
    EXPECT_EQ(settings->defaultScreenHeightWeb, 480);
    // The older enableHWStatistics was stored as false, while the default of submitAnalytics is
    // true, so false can only have come from the data.
    EXPECT_FALSE(settings->submitAnalytics);
    // The stored 1 is renumbered on this path too, so old data read by name ends with the same
    // value as current data.
    EXPECT_EQ(settings->targetResolution, 6);
    // Fields the older layout lacks keep their values.
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
}

TEST(PlayerSettingsTest, ConsistencyCheckClampsRenderingPathAndColorSpace)
{
    struct Case
    {
        int32_t path, colorSpace, expectedPath, expectedColorSpace;
    };
    // The rendering path is held to 0 to 3 and the colour space to 0 to 1. The first case lies
    // above both ranges (7 becomes 3, 2 becomes 1), the second below both, and the third is valid
    // and must pass unchanged.
    for (const Case& test : {Case{7, 2, 3, 1}, Case{-2, -1, 0, 0}, Case{2, 1, 2, 1}})
    {
        ScopedObject<PlayerSettings> settings;
        settings->m_RenderingPath = test.path;
        settings->m_ActiveColorSpace = test.colorSpace;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_RenderingPath, test.expectedPath);
        EXPECT_EQ(settings->m_ActiveColorSpace, test.expectedColorSpace);
    }
}

TEST(PlayerSettingsTest, AutorotationSwitchesAnswerPerOrientationAndRejectOthers)
{
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeLeft = false;
    // Indexed by orientation: 0 portrait, 1 upside down, 2 landscape right, 3 landscape left.
    // Clearing 1 and 3 makes neighbours differ, so swapped cases would show.
    const bool expected[] = {true, false, true, false};
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(settings->GetAutorotationAllowed(orientation), expected[orientation]) << orientation;

    // The first value past each end of the range. The answer is false with one logged message, and
    // a fresh capture in each pass keeps the two counts apart.
    for (int orientation : {4, -1})
    {
        LogCapture console;
        EXPECT_FALSE(settings->GetAutorotationAllowed(orientation));
        EXPECT_EQ(console.Count("orientation out of range"), 1);
    }
}

// The switches are added one after the other. At the last step both are on and the answer is 4,
// not 2, so recording takes precedence over other music.
TEST(PlayerSettingsTest, AudioCategoryFollowsRecordingThenOtherMusic)
{
    ScopedObject<PlayerSettings> settings;
    EXPECT_EQ(settings->GetAudioCategoryMode(), 1);
    settings->overrideIPodMusic = true;
    EXPECT_EQ(settings->GetAudioCategoryMode(), 2);
    settings->prepareIOSForRecording = true;
    EXPECT_EQ(settings->GetAudioCategoryMode(), 4);
}

// Two textures tell whether a step changed the cursor: first is set by the post-init pass, and
// second appears only once a load step really applies the settings.
TEST(PlayerSettingsTest, DefaultCursorComesFromTheSettingsAfterInitAndLoading)
{
    ScopedObject<CursorTexture> first;
    ScopedObject<CursorTexture> second;
    ContextPlayerSettings context;
    PlayerSettings& settings = *context.settings;

    settings.defaultCursor = PPtr<Texture2D>(first->GetInstanceID());
    settings.cursorHotspot = Vector2f(1.0f, 2.0f);
    // A static call that takes the settings from the manager context, so the context object has to
    // be set up before it.
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(GetDefaultCursor().texture, first->GetInstanceID());
    EXPECT_EQ(GetDefaultCursor().hotspot.y, 2.0f);
    EXPECT_TRUE(GetDefaultCursor().changed);

    settings.defaultCursor = PPtr<Texture2D>(second->GetInstanceID());
    // Kept so that the device in use before the test can be installed again at the end.
    GfxDevice* const installed = GetGfxDeviceUnchecked();
    NullGfxDevice device;
    SetGfxDevice(&device);
    // A device is present, yet the default awake mode leaves the cursor alone. Only the later call
    // with mode 1 and a device switches it to second.
    settings.AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(GetDefaultCursor().texture, first->GetInstanceID());
    // Loaded before the graphics device exists, the settings leave the cursor
    // to the post-init pass.
    SetGfxDevice(nullptr);
    settings.AwakeAfterLoad(1);
    EXPECT_EQ(GetDefaultCursor().texture, first->GetInstanceID());
    SetGfxDevice(&device);
    // The same mode as the call before, now with a device installed, so the device alone makes the
    // difference.
    settings.AwakeAfterLoad(1);
    EXPECT_EQ(GetDefaultCursor().texture, second->GetInstanceID());

    // A null reference leaves the cursor as it is.
    settings.defaultCursor = PPtr<Texture2D>();
    settings.AwakeAfterLoad(2);
    EXPECT_EQ(GetDefaultCursor().texture, second->GetInstanceID());
    // The local device is destroyed when the test returns, so it must not stay installed.
    SetGfxDevice(installed);
}

TEST(PlayerSettingsTest, ActiveColorSpaceAnswersWhatTheDeviceAllows)
{
    InstallPlayerColorSpaceSettings();
    // No player settings are in the context yet, and the answer is then -1, which is neither of
    // the two colour spaces.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool linearSupport = caps.hasSRGBReadWrite;
    struct Case
    {
        int stored;
        bool deviceSupportsLinear;
        // Linear, stored as 1, needs sRGB support from the device and falls back to 0 without it.
        // A stored 0 stays 0 whatever the device can do.
        int expected;
    } cases[] = {{1, true, 1}, {1, false, 0}, {0, true, 0}, {0, false, 0}};
    {
        // The inner scope ends the life of the context settings before the final check for -1.
        ContextPlayerSettings context;
        for (const Case& c : cases)
        {
            context.settings->m_ActiveColorSpace = c.stored;
            // Both the stored value and the device's ability are changed with no reload in
            // between, so the answer has to be worked out at the time of the call.
            caps.hasSRGBReadWrite = c.deviceSupportsLinear;
            EXPECT_EQ(context.settings->GetColorSpace(), c.expected) << c.stored << c.deviceSupportsLinear;
            // The free function reaches the same settings through the installed hook and must
            // agree with the method.
            EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.stored << c.deviceSupportsLinear;
        }
    }
    caps.hasSRGBReadWrite = linearSupport;
    // Back to -1 once the settings have left the context, so the last answer was not remembered.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    // Removes the process-wide hook installed at the start, so it does not carry over into other
    // tests.
    SetColorSpaceSettings(nullptr);
}
} // namespace
