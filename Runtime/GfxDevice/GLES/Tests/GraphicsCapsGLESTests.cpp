/*
 * Runs capability detection against a live GL dispatch and checks the GraphicsCaps record it
 * fills, then checks the format translation tables built from such a record. A test picks a
 * context, passes DetectCapabilitiesGLES a level and compares fields with constants or with
 * answers queried from the same dispatch. Context and level are separate inputs, and several tests
 * vary one while holding the other to show which of them a field depends on. Where a real driver
 * can't supply the input, fake entry points are put into dispatch.gl. They share file-level
 * pointers to the real functions, which have to be saved before the fakes go in.
 */
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"

#include <string>

using GLESCaps = GLESDispatchTest;

TEST_F(GLESCaps, OpenGLES3ContextOnTheSoftwareRasterizer)
{
    // Has to exist before detection runs, because the renderer and version lines checked at the
    // end are logged during that call.
    LogCapture log;
    GraphicsCaps caps;
    DetectCapabilitiesGLES(dispatch, caps, kGLLevelES30);
    const GraphicsCapsGLES& g = caps.gles;
    EXPECT_EQ(g.glLevel, kGLLevelES30);
    EXPECT_EQ(g.glMajorVersion, 3);
    EXPECT_EQ(g.glesMajorVersion, 3);
    // The two are equal only because this driver's text already begins with "OpenGL". Text without
    // that prefix gets it added, as the "4.6 Mesa" row further down shows.
    EXPECT_EQ(caps.fixedVersionString, caps.driverVersionString);
    EXPECT_EQ(caps.shaderCaps, 40);
    // An ASSERT, so that the test stops here instead of indexing a keyword that was not set. The
    // keyword is compared with its trailing space.
    ASSERT_EQ(caps.shaderPlatformKeywordCount, 1);
    EXPECT_STREQ(caps.shaderPlatformKeywords[0], "gles3 ");
    // Every renderer is treated as a tile-based one.
    EXPECT_TRUE(g.isPowerVR && g.clearOnLoad && g.isPowerVROrAdreno);
    EXPECT_TRUE(g.hasSamplerObjects && g.hasUniformBuffers && g.hasFramebufferBlit && g.hasTextureStorage);
    EXPECT_TRUE(caps.hasPackedDepthStencil && caps.hasInstancing && caps.hasNativeDepthTexture);
    EXPECT_TRUE(caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.hasRenderTextureMipMaps);
    // The upper bounds here and below are the record's own limits, not the driver's: a driver
    // reporting 12 attributes is recorded as having 11.
    EXPECT_GE(g.maxVertexAttribs, 8);
    EXPECT_LE(g.maxVertexAttribs, 11);
    EXPECT_LE(caps.maxTexImageUnits, 32);
    EXPECT_GE(caps.maxMRTs, 1);
    EXPECT_LE(caps.maxMRTs, 8);
    EXPECT_EQ(g.bufferUploadTarget, 2);
    EXPECT_TRUE(log.Contains("Renderer: " + caps.rendererString));
    EXPECT_TRUE(log.Contains("GLES:     3"));
}

// The version numbers come from the context; the desktop and ES
// compatibility flags follow the level, and extensions no ES context of the
// software rasterizer has stay off.
TEST_F(GLESCaps, VersionAndCompatibilityFieldsFollowTheLevel)
{
    LogCapture quiet;
    const struct
    {
        int level;
        bool es31OrDesktop;
    } cases[] = {{kGLLevelES30, false}, {kGLLevelES31, true}, {kGLLevelES31AEP, true}};
    // The context stays the same for all three rows and only the level argument changes. The
    // version numbers must therefore match the context each time, while isES31OrDesktop turns true
    // from ES 3.1 on.
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        DetectCapabilitiesGLES(dispatch, caps, c.level);
        const GraphicsCapsGLES& g = caps.gles;
        EXPECT_EQ(g.glMajorVersion, dispatch.GetInteger(GL_MAJOR_VERSION)) << c.level;
        EXPECT_EQ(g.glMinorVersion, dispatch.GetInteger(GL_MINOR_VERSION)) << c.level;
        EXPECT_EQ(g.isES31OrDesktop, c.es31OrDesktop) << c.level;
        EXPECT_FALSE(g.isDesktop) << c.level;
        EXPECT_FALSE(g.hasES2Compatibility || g.hasES3Compatibility || g.hasES31Compatibility)
            << "only desktop contexts accept ES texts by compatibility";
        EXPECT_TRUE(g.hasES2CompatibleFormats) << "every ES level has them";
        // These four are compared with the live extension list instead of a constant, so a field
        // that ignores the list fails on a host that has the extension. The desktop test at the
        // end covers the case where they are set.
        EXPECT_EQ(g.hasQueryBuffer, dispatch.HasExtension("GL_ARB_query_buffer_object"));
        EXPECT_EQ(g.hasIndirectParameters, dispatch.HasExtension("GL_ARB_indirect_parameters"));
        EXPECT_EQ(g.hasDepthNonlinear, dispatch.HasExtension("GL_NV_depth_nonlinear"));
        EXPECT_EQ(g.hasCoverageSample, dispatch.HasExtension("GL_NV_coverage_sample"));
    }
}

TEST_F(GLESCaps, ShadowCapabilitiesFollowTheShadowSamplers)
{
    GraphicsCaps caps;
    DetectCapabilitiesGLES(dispatch, caps, kGLLevelES30);
    // OpenGL ES 3 always compares depth in its samplers.
    EXPECT_TRUE(caps.hasShadows && caps.hasNativeShadowMap && caps.hasScreenSpaceShadows);
    EXPECT_FALSE(caps.hasShadowCascades);
    EXPECT_TRUE(caps.pointShadowsNeedColorCube);
}

TEST_F(GLESCaps, OpenGLES2LevelFollowsTheHostApiNotTheVersionString)
{
    InitOn(kHostGLESApi2);
    LogCapture log;
    GraphicsCaps caps;
    DetectCapabilitiesGLES(dispatch, caps, kGLLevelES20);
    // GL_MAJOR_VERSION can't be queried on an ES 2.0 context, so the expected numbers are written
    // out here instead of being read back as in the ES 3 test.
    EXPECT_EQ(caps.gles.glMajorVersion, 2);
    EXPECT_EQ(caps.gles.glMinorVersion, 0);
    EXPECT_EQ(caps.shaderCaps, 30);
    ASSERT_EQ(caps.shaderPlatformKeywordCount, 1);
    EXPECT_STREQ(caps.shaderPlatformKeywords[0], "gles ");
    EXPECT_EQ(caps.gles.halfFloatType, 0x8D61u);
    EXPECT_FALSE(caps.gles.isNotES2);
}

namespace
{
// Both strings are read at the moment of the call, so a test can change them between detections
// without installing the fake again.
const char* g_FakeVersion = "";
const char* g_FakeRenderer = "";
// Shared by both string fakes in this file. It is null until a test saves the real function, and a
// forwarded query would call through it.
const GLubyte* (*g_RealGetString)(GLenum) = nullptr;

// Answers only the version and renderer queries. Other names go to the real driver, so the rest of
// detection still sees a consistent context.
const GLubyte* FakeGetString(GLenum name)
{
    if (name == GL_VERSION)
        return reinterpret_cast<const GLubyte*>(g_FakeVersion);
    if (name == GL_RENDERER)
        return reinterpret_cast<const GLubyte*>(g_FakeRenderer);
    return g_RealGetString(name);
}
} // namespace

TEST_F(GLESCaps, IdentityStringsAndRendererQuirks)
{
    struct Case
    {
        const char* version;
        const char* renderer;
        int glesMajor;
        // The text expected after the version number of an ES string, or "n/a" when there is none.
        const char* library;
        const char* fixedVersion;
        bool bonesInUniformBuffers;
    };
    // The first row splits into major version 3 and library "Vendor build 12 (x)". The doubled
    // spaces of the second must not stop the 2 from being found, and nothing follows its number,
    // so the library is "n/a". "4.6 Mesa" names no ES version, so its major is 0, its library is
    // "n/a" although text follows the number, and "OpenGL " is put in front. Only the Adreno row
    // expects bones to stay out of uniform buffers.
    const Case cases[] = {
        {"OpenGL ES 3.0 Vendor build 12 (x)", "Mali-G71", 3, "Vendor build 12 (x)", "OpenGL ES 3.0 Vendor build 12 (x)",
         true},
        {"OpenGL  ES  2.0", "Adreno (TM) 540", 2, "n/a", "OpenGL  ES  2.0", false},
        {"4.6 Mesa", "llvmpipe", 0, "n/a", "OpenGL 4.6 Mesa", true},
        {"", "", 0, "n/a", "OpenGL ", true},
    };
    // Read before the next line overwrites the slot. In the other order the fake would be saved as
    // the real function and forward to itself without end.
    g_RealGetString = dispatch.gl.glGetString;
    dispatch.gl.glGetString = &FakeGetString;
    LogCapture log;
    for (const Case& c : cases)
    {
        g_FakeVersion = c.version;
        g_FakeRenderer = c.renderer;
        GraphicsCaps caps;
        // The level is ES 3.0 for each row, so an expected glesMajorVersion of 2 or 0 can only
        // come from the version text.
        DetectCapabilitiesGLES(dispatch, caps, kGLLevelES30);
        EXPECT_EQ(caps.gles.glesMajorVersion, c.glesMajor) << c.version;
        EXPECT_EQ(caps.driverLibraryString, c.library) << c.version;
        EXPECT_EQ(caps.fixedVersionString, c.fixedVersion) << c.version;
        EXPECT_EQ(caps.gles.useUniformBuffersForBones, c.bonesInUniformBuffers) << c.renderer;
        EXPECT_TRUE(caps.gles.isPowerVR && caps.gles.clearOnLoad) << c.renderer;
    }
}

TEST_F(GLESCaps, TextureFormatsFollowTheContextAndTheClampedSwitch)
{
    LogCapture log;
    GraphicsCaps caps;
    DetectCapabilitiesGLES(dispatch, caps, kGLLevelES30);
    EXPECT_FALSE(caps.supportsTextureFormat[2] || caps.supportsTextureFormat[5] || caps.supportsTextureFormat[6]);
    EXPECT_TRUE(caps.supportsTextureFormat[34]) << "ETC2 is core in ES 3";
    EXPECT_TRUE(caps.supportsTextureFormat[45]);
    EXPECT_TRUE(caps.supportsTextureFormat[17] && caps.supportsTextureFormat[20]);
    EXPECT_EQ(caps.supportsTextureFormat[48], dispatch.HasExtension("GL_KHR_texture_compression_astc_ldr"));
    EXPECT_FALSE(caps.supportsTextureFormat[30]) << "no PVRTC on this renderer";
    EXPECT_FALSE(caps.supportsRandomWriteFormat[0]) << "no compute on ES 3.0";

    // The same record is filled again from here on, so detection also has to overwrite what an
    // earlier run left in it. Entry 10, for example, must go from true to false between the next
    // two runs.
    InitOn(kHostGLESApi2);
    // A precondition: without this extension, the clamped run below would find the DXT entries off
    // anyway and prove nothing about the switch.
    ASSERT_TRUE(dispatch.HasExtension("GL_EXT_texture_compression_dxt1"));
    DetectCapabilitiesGLES(dispatch, caps, kGLLevelES20);
    EXPECT_TRUE(caps.supportsTextureFormat[10]);
    EXPECT_EQ(caps.gles.textureSwizzleKind, 1);
    {
        // The switch matters only while detection runs. The record keeps the outcome, so the
        // checks can follow after the scope has closed.
        ScopedCommandLine clamped("-force-clamped");
        DetectCapabilitiesGLES(dispatch, caps, kGLLevelES20);
    }
    EXPECT_TRUE(caps.gles.isClamped);
    EXPECT_FALSE(caps.supportsTextureFormat[10] || caps.supportsTextureFormat[11] || caps.supportsTextureFormat[12]);
    EXPECT_FALSE(caps.hasS3TCCompression || caps.hasMultiSampleAutoResolve);
    // The kind was 1 on this same context one run earlier, so the drop to 0 is due to the switch
    // alone.
    EXPECT_EQ(caps.gles.textureSwizzleKind, 0);
    EXPECT_EQ(caps.gles.directStateAccess, 0);
}

TEST_F(GLESCaps, RenderTextureFormatsAreProbedOnTheContext)
{
    GraphicsCaps caps;
    {
        LogCapture quiet;
        DetectCapabilitiesGLES(dispatch, caps, kGLLevelES30);
    }
    DetectRenderTextureFormatsGLES(dispatch, caps, kGLLevelES30);
    const bool* formats = caps.supportsRenderTextureFormat;
    EXPECT_TRUE(formats[0] && formats[2] && formats[4] && formats[11] && formats[16] && formats[19]);
    EXPECT_FALSE(formats[10]);
    // Compared with the framebuffer the host names as its own, since a host may draw to one whose
    // name is not 0.
    EXPECT_EQ(dispatch.GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<int>(HostGetSystemFramebuffer()))
        << "probing leaves the bound framebuffer alone";
    // Trying a format the context can't render to may raise a GL error. One left pending would be
    // reported by the next, unrelated error check.
    EXPECT_EQ(dispatch.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Counted in quarters of a megabyte so that a size below 1 MB remains a whole number: 0.25 MB
    // becomes 1.
    const int quarters = static_cast<int>(caps.videoMemoryMB * 4);
    EXPECT_GT(quarters, 0);
    // n & (n - 1) clears the lowest set bit, so it gives 0 only when a single bit was set. 768 MB
    // would be 3072 quarters, and 3072 & 3071 is 2048, which fails. Zero would pass this test too,
    // hence the check for a positive count before it.
    EXPECT_EQ(quarters & (quarters - 1), 0) << "a quarter of a power of two";
}

TEST_F(GLESCaps, TranslationTablesFollowTheLevel)
{
    struct Case
    {
        int level;
        TextureFormat format;
        GLenum linear;
        GLenum srgb;
        uint32_t flags;
    };
    // A copy of the global record. The loop adjusts the one field it varies, and no detection runs
    // in this test.
    GraphicsCaps caps = GetGraphicsCaps();
    for (const Case& c : {
             // ES 3.0 rows expect sized formats and ES 2.0 rows the unsized or extension ones.
             // ETC1 data maps to the ETC2 format on ES 3.0 because ETC2 decoders read ETC1 blocks
             // too. Neither ETC row has a separate sRGB form, so both columns hold the same value.
             Case{kGLLevelES30, kTexFormatRGBA32, GL_RGBA8, GL_SRGB8_ALPHA8, kGLFormatImmutable},
             Case{kGLLevelES30, kTexFormatETC_RGB4, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2,
                  kGLFormatImmutable | kGLFormatCompressed | kGLFormatETC},
             Case{kGLLevelES20, kTexFormatRGBA32, GL_RGBA, GL_SRGB_ALPHA_EXT, 0},
             Case{kGLLevelES20, kTexFormatETC_RGB4, GL_ETC1_RGB8_OES, GL_ETC1_RGB8_OES,
                  kGLFormatCompressed | kGLFormatETC},
         })
    {
        // Has to be set before Build, which reads the record. Immutable storage accepts only sized
        // formats, so the ES 2.0 rows expect no kGLFormatImmutable.
        caps.gles.hasTextureStorage = c.level != kGLLevelES20;
        GLFormatTablesGLES tables;
        tables.Build(c.level, caps);
        const GLTextureFormatGLES& entry = tables.Texture(c.format);
        EXPECT_EQ(entry.linearFormat, c.linear) << c.level << " " << c.format;
        EXPECT_EQ(entry.srgbFormat, c.srgb) << c.level << " " << c.format;
        EXPECT_EQ(entry.flags, c.flags) << c.level << " " << c.format;
        EXPECT_EQ(tables.Texture(kTexFormatARGB32).swizzle, 8u);
        // The lookup in the other direction, from a GL format to a render texture format index. A
        // miss answers kGLInvalidEnum and not 0, because 0 is itself a render texture format
        // index.
        EXPECT_EQ(tables.RenderTextureFormatFor(GL_RG16F), 13u);
        EXPECT_EQ(tables.RenderTextureFormatFor(GL_RGB8), kGLInvalidEnum);
        // A format without a GL form (22) is invalid in its GL columns; 0 is none.
        const GLTextureFormatGLES& missing = tables.Texture(TextureFormat(22));
        EXPECT_EQ(missing.linearFormat, kGLInvalidEnum);
        EXPECT_EQ(missing.externalFormat, kGLInvalidEnum);
        EXPECT_EQ(missing.type, kGLInvalidEnum);
        EXPECT_EQ(missing.flags, 0u);
        EXPECT_EQ(missing.swizzle, 0u);
        EXPECT_EQ(tables.Texture(TextureFormat(0)).linearFormat, 0u);
    }
}

// The flags the render loops and clears read: both render-loop flags on every
// level, clears never limited to the viewport, the two desktop-only flags
// only on desktop levels. The record's defaults are the opposite of the ES
// answers, so a level that leaves one unset fails here.
TEST_F(GLESCaps, FlagsTheRenderLoopsReadAreSetOnEveryESLevel)
{
    LogCapture quiet;
    for (int level : {kGLLevelES20, kGLLevelES30})
    {
        InitOn(level == kGLLevelES20 ? kHostGLESApi2 : kHostGLESApi3);
        // A new record for each level, so a value set for the first can't hide a field that the
        // second leaves unset.
        GraphicsCaps caps;
        DetectCapabilitiesGLES(dispatch, caps, level);
        EXPECT_TRUE(caps.renderLoopFlags[0] && caps.renderLoopFlags[1]) << level;
        EXPECT_FALSE(caps.clearUsesViewport) << level;
        EXPECT_FALSE(caps.desktopOnlyFlagA || caps.desktopOnlyFlagB) << level;
    }
}

namespace
{
const char* g_FakeExtensions = "";
void (*g_RealGetIntegerv)(GLenum, GLint*) = nullptr;

// Replaces the whole extension list and forwards other names through g_RealGetString. It works
// only where the list is read as one string; a context that lists extensions by index through
// glGetStringi would bypass it.
const GLubyte* FakeExtensionsGetString(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(g_FakeExtensions);
    return g_RealGetString(name);
}

// Limits above what the record keeps.
void FakeLimitsGetIntegerv(GLenum query, GLint* value)
{
    // Each faked value is one more than the record keeps: 33 against 32, 12 against 11, 9 against
    // 8 and 5 against 4. A clamp that is missing or too high by one therefore shows up in the test
    // below.
    switch (query)
    {
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: *value = 33; return;
    case GL_MAX_VERTEX_ATTRIBS: *value = 12; return;
    case GL_MAX_COLOR_ATTACHMENTS: *value = 9; return;
    case 0x8E70: *value = 5; return; // the transform-feedback buffer limit of desktop GL 4.0
    default: g_RealGetIntegerv(query, value);
    }
}
} // namespace

// A desktop level detected over an extension list of our own (the ES 2.0
// dispatch reads the list from the extension string): the fields that every
// ES context leaves false are set from the level and the list, the clamped
// switch turns the extension-only ones off again, and limits above the
// record's are clamped.
TEST_F(GLESCaps, DesktopLevelSetsTheFieldsESLeavesOff)
{
    InitOn(kHostGLESApi2);
    // The saved pointers serve twice: the fakes forward to them, and the end of the test puts them
    // back.
    g_RealGetString = dispatch.gl.glGetString;
    g_RealGetIntegerv = dispatch.gl.glGetIntegerv;
    dispatch.gl.glGetString = &FakeExtensionsGetString;
    dispatch.gl.glGetIntegerv = &FakeLimitsGetIntegerv;
    // GL_ARB_query_buffer_object is left out on purpose of the check below: hasQueryBuffer can
    // then be true only because of the level.
    g_FakeExtensions = "GL_ARB_ES2_compatibility GL_ARB_ES3_compatibility GL_ARB_ES3_1_compatibility "
                       "GL_ARB_indirect_parameters GL_NV_depth_nonlinear GL_NV_coverage_sample";
    LogCapture quiet;
    struct Case
    {
        int level;
        bool clamped;
        bool queryBuffer;
    };
    // The second row is a desktop level below 4.4, so its query buffers are off. The third repeats
    // the first with the clamped switch, so any difference between those two comes from the
    // switch: the three extension-only fields go off, while the query buffer, which comes from the
    // level, stays on.
    for (const Case& c :
         {Case{kGLLevelGL45, false, true}, Case{kGLLevelGL32 + 5, false, false}, Case{kGLLevelGL45, true, true}})
    {
        GraphicsCaps caps;
        {
            ScopedCommandLine commandLine(c.clamped ? "-force-clamped" : "-plain");
            DetectCapabilitiesGLES(dispatch, caps, c.level);
        }
        const GraphicsCapsGLES& g = caps.gles;
        const std::string label = std::to_string(c.level) + (c.clamped ? " clamped" : "");
        EXPECT_TRUE(g.isDesktop && g.isES31OrDesktop && caps.desktopOnlyFlagA && caps.desktopOnlyFlagB) << label;
        EXPECT_TRUE(g.hasES2Compatibility && g.hasES3Compatibility && g.hasES31Compatibility) << label;
        EXPECT_EQ(g.hasQueryBuffer, c.queryBuffer) << label << ": desktop 4.4 and later";
        EXPECT_EQ(g.hasIndirectParameters, !c.clamped) << label;
        EXPECT_EQ(g.hasDepthNonlinear, !c.clamped) << label;
        EXPECT_EQ(g.hasCoverageSample, !c.clamped) << label;
        EXPECT_TRUE(caps.renderLoopFlags[0] && caps.renderLoopFlags[1] && !caps.clearUsesViewport) << label;
        EXPECT_EQ(caps.maxTexImageUnits, 32) << label;
        EXPECT_EQ(g.maxVertexAttribs, 11) << label;
        EXPECT_EQ(caps.maxMRTs, 8) << label;
        EXPECT_EQ(g.maxTransformFeedbackBuffers, 4) << label;
        // Desktop levels set three keywords where the ES levels tested above set one. The count is
        // asserted before the first keyword is read.
        ASSERT_EQ(caps.shaderPlatformKeywordCount, 3) << label;
        EXPECT_STREQ(caps.shaderPlatformKeywords[0], "glcore ");
    }
    dispatch.gl.glGetString = g_RealGetString;
    dispatch.gl.glGetIntegerv = g_RealGetIntegerv;
    // Desktop-only queries can raise errors on the ES 2.0 context behind this test. glGetError
    // hands back one recorded error per call, so it is called until none is left for whatever uses
    // the context next.
    while (dispatch.gl.glGetError() != GL_NO_ERROR)
    {
    }
}
