/*
 * Pins down the default graphics capabilities and the decisions drawn from them: the error text
 * for an unsupported GPU, a derived feature flag and whether a blend state can be used. It also
 * fixes the default render state descriptions, two of them byte for byte. Capabilities are built
 * locally and passed in, so these tests install no device. Three of them walk a table and reset
 * the tested state for each row.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(GraphicsCapsTest, DefaultsAreConservative)
{
    const GraphicsCaps caps;
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.extraVertexChannelMask, 4);
    EXPECT_TRUE(caps.supportsTextureFormat[0]);
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    // Formats 21 and 22 are the two sides of an edge in the defaults: 21 is supported and 22 is
    // not.
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTextureFormatCount - 1]);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        EXPECT_EQ(caps.supportsRenderTextureFormat[format],
                  format == kRTFormatDefault || format == kRTFormatDefaultHDR);
        // A mask of -1 has every bit set, so the default rules out no sample count.
        EXPECT_EQ(caps.msaaSampleMasks[0][format], -1);
        EXPECT_EQ(caps.msaaSampleMasks[1][format], -1);
    }
    EXPECT_EQ(caps.msaaDepthSampleMasks[kDepthFormat24Stencil], -1);
    EXPECT_TRUE(caps.clearUsesViewport);
    EXPECT_TRUE(caps.hasNativeShadowMap);
    EXPECT_TRUE(caps.hasGrabPass);
    EXPECT_FALSE(caps.hasNativeQuad);
    EXPECT_TRUE(caps.rendererString.empty());
}

TEST(GraphicsCapsTest, GPUSupportErrorNamesTheMissingAPIVersion)
{
    // An empty expected string means that the GPU is supported.
    struct Case
    {
        int rendererType;
        int glLevel;
        int major;
        int minor;
        std::string expected;
    };
    // These texts stop just before the version found, so that a row can append its own, such as
    // 1.9 for major 1 and minor 9.
    const std::string es20 = "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL ";
    const std::string es30 = "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL ";
    const std::string es31 = "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL ";
    // On ES 3.x the version needed depends on the level: 3.0 passes at level 2 but fails at level
    // 3. Major counts before minor, so 2.9 is below 3.0. Version 0.0 gets a message of its own at
    // level 2, yet passes at level 5.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES20, 1, 1, 9, es20 + "1.9"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 2, 9, es30 + "2.9"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 0, es31 + "3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 1, ""},
        {kGfxRendererOpenGLES3x, 5, 0, 0, ""},
        {kGfxRendererOpenGLCore, 0, 3, 0,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLCore, 0, 3, 1, ""},
        {kGfxRendererMetal, 1, 0, 0, ""},
        {kGfxRendererNull, 1, 0, 0, ""},
    };
    GraphicsCaps caps;
    caps.rendererString = "TestGPU";
    for (const Case& c : cases)
    {
        caps.gles = {c.glLevel, c.major, c.minor};
        EXPECT_EQ(GetGPUSupportError(caps, c.rendererType), c.expected)
            << c.rendererType << " level " << c.glLevel << " " << c.major << "." << c.minor;
    }
}

TEST(GraphicsCapsTest, DerivedFeatureFlagNeedsEveryPrerequisite)
{
    // Meets each requirement tested below; a row then takes away one at most.
    GraphicsCaps ready;
    ready.shaderCaps = 30;
    ready.hasRenderToTexture = true;
    ready.supportsRenderTextureFormat[1] = true;
    ready.hasRenderTargetStencil = true;
    ready.hasPackedDepthStencil = true;

    struct Case
    {
        int physicalMemoryMB;
        void (*change)(GraphicsCaps&);
        bool expected;
    };
    // The memory limit includes its edge: 450 passes and 449 fails. A size of 0 passes too, so it
    // does not count as too little. The rows with a change use 1024 to rule out memory as the
    // cause.
    const Case cases[] = {
        {0, nullptr, true},
        {450, nullptr, true},
        {449, nullptr, false},
        {1024, [](GraphicsCaps& caps) { caps.shaderCaps = 20; }, false},
        {1024, [](GraphicsCaps& caps) { caps.hasRenderToTexture = false; }, false},
        {1024, [](GraphicsCaps& caps) { caps.supportsRenderTextureFormat[1] = false; }, false},
        {1024, [](GraphicsCaps& caps) { caps.hasRenderTargetStencil = false; }, false},
        {1024, [](GraphicsCaps& caps) { caps.hasPackedDepthStencil = false; }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each row, because both the change and ComputeDerivedCaps write to it.
        GraphicsCaps caps = ready;
        if (c.change != nullptr)
            c.change(caps);
        ComputeDerivedCaps(caps, c.physicalMemoryMB);
        EXPECT_EQ(caps.derivedFeatureFlag, c.expected) << c.physicalMemoryMB;
    }
}

TEST(RenderStatesTest, DescriptionsStartFromThePassDefaultsWithZeroPadding)
{
    const GfxBlendState blend;
    const uint8_t blendBytes[12] = {15, 0, 0, 0, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, 0, 0};
    // Comparing raw bytes also catches padding that is not zero, which a check of the named fields
    // would miss.
    EXPECT_EQ(std::memcmp(&blend, blendBytes, sizeof(blendBytes)), 0);

    const GfxStencilState stencil;
    const uint8_t stencilBytes[12] = {0, 255, 255, 0, kFuncAlways, 0, 0, 0, kFuncAlways, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&stencil, stencilBytes, sizeof(stencilBytes)), 0);

    const GfxDepthState depth;
    EXPECT_EQ(depth.depthWrite, 1);
    EXPECT_EQ(depth.depthFunc, kFuncLess);

    const GfxRasterState raster;
    EXPECT_EQ(raster.cullMode, kCullBack);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.slopeScaledDepthBias, 0.0f);
}

TEST(RenderStatesTest, BlendDescriptionsNeedTheCapabilitiesTheyUse)
{
    struct Case
    {
        const char* what;
        void (*describe)(GfxBlendState&);
        bool GraphicsCaps::*capability;
    };
    // The rows set colour and alpha alike, so that they do not need separate alpha as well. The
    // separate alpha row changes dstBlendAlpha alone for that very reason.
    const Case cases[] = {
        {"source colour factor", [](GfxBlendState& s) { s.srcBlend = s.srcBlendAlpha = kBlendSrcColor; },
         &GraphicsCaps::hasBlendColorFactors},
        {"destination colour factor", [](GfxBlendState& s) { s.dstBlend = s.dstBlendAlpha = kBlendOneMinusDstColor; },
         &GraphicsCaps::hasBlendColorFactors},
        {"separate alpha", [](GfxBlendState& s) { s.dstBlendAlpha = kBlendOneMinusSrcAlpha; },
         &GraphicsCaps::hasSeparateAlphaBlend},
        {"subtract", [](GfxBlendState& s) { s.blendOp = s.blendOpAlpha = kBlendOpRevSub; },
         &GraphicsCaps::hasBlendSubtract},
        {"min", [](GfxBlendState& s) { s.blendOp = s.blendOpAlpha = kBlendOpMin; }, &GraphicsCaps::hasBlendMinMax},
        {"logical", [](GfxBlendState& s) { s.blendOp = s.blendOpAlpha = kBlendOpLogicalFirst; },
         &GraphicsCaps::hasBlendLogicOps},
        {"advanced", [](GfxBlendState& s) { s.blendOp = s.blendOpAlpha = kBlendOpAdvancedLast; },
         &GraphicsCaps::hasBlendAdvanced},
    };
    for (const Case& c : cases)
    {
        GfxBlendState state;
        c.describe(state);
        GraphicsCaps caps;
        // On for the other rows, so that a refusal there comes from the capability the row names.
        caps.hasSeparateAlphaBlend = c.capability != &GraphicsCaps::hasSeparateAlphaBlend;
        EXPECT_FALSE(IsBlendStateSupported(state, caps)) << c.what;
        // With the same state and this one flag added the answer must flip, which ties the refusal
        // to the flag.
        caps.*c.capability = true;
        EXPECT_TRUE(IsBlendStateSupported(state, caps)) << c.what;
    }

    // An advanced equation must be the same for colour and alpha.
    GfxBlendState mixed;
    mixed.blendOp = kBlendOpAdvancedFirst;
    mixed.blendOpAlpha = kBlendOpAdd;
    GraphicsCaps everything;
    // Both capabilities are on, so the refusal can only come from the two operations being
    // different.
    everything.hasSeparateAlphaBlend = everything.hasBlendAdvanced = true;
    EXPECT_FALSE(IsBlendStateSupported(mixed, everything));
    EXPECT_TRUE(IsBlendStateSupported(GfxBlendState(), GraphicsCaps()));
}
