/*
 * Calls FillCapsMetal on the system default GpuKit device and compares the filled GraphicsCaps
 * with fixed expectations. One test varies the physical memory passed in; the other keeps it at
 * 1024 and looks at names, limits and format tables.
 */
#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GraphicsCapsMetal.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// The quarter is rounded up with its fraction kept: 1000 gives 250 and so 256, 1024 gives exactly
// 256 and stays, and 1025 gives 256.25 and so 512. Dividing as whole numbers first would turn 1025
// into 256.
TEST(GraphicsCapsMetalTest, VideoMemoryIsAQuarterOfThePhysicalMemoryRoundedUpToAPowerOfTwo)
{
    GpuKitRef<GpuKitDevice> gpu = GpuKitCreateSystemDefaultDevice();
    struct Case
    {
        int physicalMB;
        float videoMB;
    };
    for (const Case c : {Case{1000, 256}, Case{1024, 256}, Case{1025, 512}, Case{2048, 512}})
    {
        GraphicsCaps caps;
        LogCapture log;
        FillCapsMetal(caps, *gpu, c.physicalMB);
        EXPECT_EQ(caps.videoMemoryMB, c.videoMB) << c.physicalMB;
        EXPECT_TRUE(log.Contains("Initializing Metal device caps"));
    }
}

TEST(GraphicsCapsMetalTest, TheBackEndsFixedValuesNameTheDeviceAndItsFormats)
{
    GpuKitRef<GpuKitDevice> gpu = GpuKitCreateSystemDefaultDevice();
    GraphicsCaps caps;
    LogCapture log;
    FillCapsMetal(caps, *gpu, 1024);
    EXPECT_EQ(caps.rendererString, gpu->GetName());
    EXPECT_EQ(caps.vendorString, "Apple");
    EXPECT_EQ(caps.driverLibraryString, "Metal");
    EXPECT_EQ(caps.driverVersionString, "Metal");
    EXPECT_EQ(caps.fixedVersionString, "Metal");
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_EQ(caps.maxMRTs, 4);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.npotRT, 2);
    EXPECT_FALSE(caps.clearUsesViewport);
    EXPECT_FALSE(caps.desktopOnlyFlagA);
    EXPECT_TRUE(caps.renderLoopFlags[1]);
    // Must hold before the first keyword is read.
    ASSERT_EQ(caps.shaderPlatformKeywordCount, 1);
    // The trailing space belongs to the keyword and is compared with it.
    EXPECT_STREQ(caps.shaderPlatformKeywords[0], "metal ");

    struct Format
    {
        int format;
        bool supported;
    };
    // The first number of each pair is the index into the support table; the values mix supported
    // and unsupported formats.
    for (const Format f : {Format{4, true}, Format{9, false}, Format{12, false}, Format{14, true}, Format{20, true},
                           Format{31, true}, Format{34, false}, Format{40, false}, Format{45, true}, Format{48, false}})
        EXPECT_EQ(caps.supportsTextureFormat[f.format], f.supported) << "texture format " << f.format;
    for (const Format f : {Format{0, true}, Format{6, true}, Format{7, true}, Format{8, true}, Format{9, true},
                           Format{10, false}, Format{19, true}, Format{20, false}, Format{21, false}})
        EXPECT_EQ(caps.supportsRenderTextureFormat[f.format], f.supported) << "render-texture format " << f.format;
}
} // namespace
