/*
 * Checks how the process-wide graphics device is created, published and destroyed. A host API
 * number is mapped to a renderer type, the factory installed for that type builds the device, and
 * the result is what GetGfxDevice returns until it is destroyed. The factories here build null
 * devices and note the requested type in a shared list. Because the device, the factories and the
 * capabilities outlive a single test, the fixture and the tests put them back afterwards.
 */
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
std::vector<GfxRendererType> gRequestedTypes;

GfxDevice* MakeNullBackEnd(GfxRendererType type)
{
    gRequestedTypes.push_back(type);
    return new NullGfxDevice();
}

constexpr GfxRendererType kRealRendererTypes[] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererMetal,
                                                  kGfxRendererOpenGLCore};

void SetEveryBackEndFactory(GfxDeviceBackEndFactory factory)
{
    for (GfxRendererType type : kRealRendererTypes)
        SetGfxDeviceBackEndFactory(type, factory);
}

// SetUp empties the list of requested types; TearDown destroys a device left by the test and
// removes the factories, so the next test starts with neither.
struct GfxDeviceCreationTest : testing::Test
{
    void SetUp() override { gRequestedTypes.clear(); }
    void TearDown() override
    {
        DestroyGfxDevice();
        SetEveryBackEndFactory(nullptr);
    }
};
} // namespace

TEST_F(GfxDeviceCreationTest, TheNullDeviceServesUntilADeviceIsCreated)
{
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(GetGfxDevice().GetRendererType(), kGfxRendererNull);
    EXPECT_EQ(&GetRealGfxDevice(), &GetGfxDevice());

    NullGfxDevice installed;
    SetGfxDevice(&installed);
    EXPECT_TRUE(IsGfxDeviceCreated());
    EXPECT_EQ(&GetGfxDevice(), &installed);
    // Taken out before the local device goes out of scope, since TearDown would otherwise find a
    // pointer to a dead object.
    SetGfxDevice(nullptr);
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_NE(&GetGfxDevice(), &installed);
}

TEST_F(GfxDeviceCreationTest, HostRenderingAPIsMapToRendererTypes)
{
    const std::pair<int, GfxRendererType> cases[] = {
        {2, kGfxRendererOpenGLES20}, {3, kGfxRendererOpenGLES3x}, {4, kGfxRendererMetal},
        {0, kGfxRendererNull},       {1, kGfxRendererNull},       {5, kGfxRendererNull},
    };
    for (const auto& [api, type] : cases)
        EXPECT_EQ(MapHostRenderingAPI(api), type) << api;
}

TEST_F(GfxDeviceCreationTest, CreationBuildsTheBackEndDirectlyAndPublishesIt)
{
    SetEveryBackEndFactory(MakeNullBackEnd);
    // The global list raised before the device is built.
    static bool sDeviceExistedInList;
    static int sListCalls;
    // Both variables are static so that the callback, which captures nothing, can reach them, and
    // they are set here because they keep their values if the test is repeated. The flag starts
    // true, so the later check passes only if the callback ran and saw no device.
    sDeviceExistedInList = true;
    sListCalls = 0;
    const GlobalCallbacks::SceneEventCallback noteCreating = [] {
        ++sListCalls;
        sDeviceExistedInList = IsGfxDeviceCreated();
    };
    GetGlobalCallbacks().gfxDeviceCreating.Register(noteCreating);
    ASSERT_TRUE(CreateGfxDevice(3, 0));
    GetGlobalCallbacks().gfxDeviceCreating.Unregister(noteCreating);
    EXPECT_EQ(sListCalls, 1);
    EXPECT_FALSE(sDeviceExistedInList);
    EXPECT_EQ(gRequestedTypes, std::vector<GfxRendererType>{kGfxRendererOpenGLES3x});
    EXPECT_TRUE(IsGfxDeviceCreated());
    EXPECT_EQ(GetGfxDeviceUnchecked(), &GetGfxDevice());
    EXPECT_EQ(GetGfxThreadingMode(), 0);
    EXPECT_FALSE(GetGfxDevice().IsThreadedClient());

    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(GetGfxDeviceUnchecked(), nullptr) << "the null device stands in only for GetGfxDevice";
    EXPECT_EQ(GetGfxDevice().GetRendererType(), kGfxRendererNull);
}

TEST_F(GfxDeviceCreationTest, NoUsableAPIOrNoBackEndLeavesNoDevice)
{
    SetEveryBackEndFactory(MakeNullBackEnd);
    // APIs 1 and 0 map to the null renderer type, so no factory is asked although they are
    // installed.
    EXPECT_FALSE(CreateGfxDevice(1, 0));
    EXPECT_FALSE(CreateGfxDevice(0, 0));
    EXPECT_TRUE(gRequestedTypes.empty());
    EXPECT_FALSE(IsGfxDeviceCreated());

    SetEveryBackEndFactory(nullptr);
    EXPECT_FALSE(CreateGfxDevice(4, 0));
    EXPECT_FALSE(IsGfxDeviceCreated());
}

// A back end's registration installs its factory for its own types only: a
// second back end registered later leaves the first one's types alone.
TEST_F(GfxDeviceCreationTest, EachRendererTypeHasAFactoryOfItsOwn)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, MakeNullBackEnd);
    SetGfxDeviceBackEndFactory(kGfxRendererMetal, [](GfxRendererType type) -> GfxDevice* {
        // Adding 100 marks requests that reached this factory: Metal's 16 arrives in the list as
        // 116.
        gRequestedTypes.push_back(GfxRendererType(type + 100));
        return new NullGfxDevice();
    });
    ASSERT_TRUE(CreateGfxDevice(3, 0));
    DestroyGfxDevice();
    ASSERT_TRUE(CreateGfxDevice(4, 0));
    DestroyGfxDevice();
    EXPECT_FALSE(CreateGfxDevice(2, 0)) << "no factory for OpenGL ES 2";
    EXPECT_EQ(gRequestedTypes, (std::vector<GfxRendererType>{kGfxRendererOpenGLES3x, GfxRendererType(116)}));
}

TEST_F(GfxDeviceCreationTest, CreationDerivesTheDeviceDependentCapabilities)
{
    SetEveryBackEndFactory(MakeNullBackEnd);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the process, so the test changes them in place and restores
    // this copy at the end.
    const GraphicsCaps saved = caps;
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[1] = true;
    caps.hasRenderTargetStencil = true;
    caps.hasPackedDepthStencil = true;
    // Set to true so that the later false must come from device creation.
    caps.derivedReservedFlag = true;
    ASSERT_TRUE(CreateGfxDevice(2, 0));
    EXPECT_TRUE(caps.derivedFeatureFlag) << "unknown memory blocks nothing";
    EXPECT_FALSE(caps.derivedReservedFlag);
    DestroyGfxDevice();
    // The host's physical memory decides the rest.
    for (const auto& [memoryMB, expected] : {std::pair{449, false}, std::pair{450, true}})
    {
        // The flag turns on at 450 MB; 449 leaves it false.
        ASSERT_TRUE(CreateGfxDevice(2, memoryMB));
        EXPECT_EQ(caps.derivedFeatureFlag, expected) << memoryMB << " MB";
        DestroyGfxDevice();
    }
    caps = saved;
}

TEST_F(GfxDeviceCreationTest, AClientNeedsTheThreadedDeviceRegistered)
{
    LogCapture log;
    // Without a registered client there is no fallback to a direct device: the result is null and
    // the mode stays 0.
    EXPECT_EQ(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, kGfxCreateThreaded), nullptr);
    EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=1"));
    EXPECT_TRUE(log.Contains("GfxDevice: no threaded device client is registered"));
    EXPECT_EQ(GetGfxThreadingMode(), 0);
}

TEST_F(GfxDeviceCreationTest, TheCreatingThreadDrivesADirectDevice)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, MakeNullBackEnd);
    // The returned device belongs to the caller, here the unique_ptr.
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, kGfxCreateDirect));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(IsRealGfxDeviceThread());
    // Starts true so that the other thread has to write false; the join comes before the read, so
    // the two cannot race.
    bool onOtherThread = true;
    std::thread([&onOtherThread] { onOtherThread = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(onOtherThread);
}
