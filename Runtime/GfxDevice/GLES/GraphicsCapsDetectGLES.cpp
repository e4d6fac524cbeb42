/*
 * Fills a GraphicsCaps record from a live GL context, combining the API level passed in, the
 * extension list, integer queries and the driver's strings. DetectCapabilitiesGLES comes first;
 * DetectRenderTextureFormatsGLES then reads the clamped flag, depth texture and shadow sampler
 * results it left in the record. The "force-clamped" argument makes many features follow from the
 * level alone, as if their extensions were absent. Colour render texture formats are mostly
 * settled by building a small framebuffer and asking the driver whether it is complete, so both
 * functions need a current context.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Limits of desktop GL and of extensions that the ES 3.2 headers leave out.
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum kMaxSamplesIMG = 0x9135;
// The extension's half-float type has a different value from core GL_HALF_FLOAT, so ES 2 contexts
// need this one.
constexpr GLenum kHalfFloatOES = 0x8D61;
constexpr GLenum kSRGBAlphaEXT = 0x8C42;
constexpr GLenum kMaxTransformFeedbackBuffers = 0x8E70;

bool ContainsPart(const std::string& text, const char* part)
{
    // The match is case-sensitive and may fall anywhere in the text.
    return text.find(part) != std::string::npos;
}

// The version string split at blanks into at most four parts, the fourth
// being the rest of the string.
std::vector<std::string> SplitVersion(const std::string& version)
{
    // "OpenGL ES 3.2 build 7 x" gives "OpenGL", "ES", "3.2" and "build 7 x"; an empty or blank
    // string gives no parts, so callers check the count before indexing.
    std::vector<std::string> parts;
    size_t cursor = 0;
    while (parts.size() < 3)
    {
        cursor = version.find_first_not_of(' ', cursor);
        if (cursor == std::string::npos)
            return parts;
        const size_t end = version.find(' ', cursor);
        parts.push_back(version.substr(cursor, end == std::string::npos ? std::string::npos : end - cursor));
        if (end == std::string::npos)
            return parts;
        cursor = end;
    }
    // Skips the blanks before the remainder, so a version followed by blanks alone yields three
    // parts and not an empty fourth one.
    cursor = version.find_first_not_of(' ', cursor);
    if (cursor != std::string::npos)
        parts.push_back(version.substr(cursor));
    return parts;
}

// A quarter of the physical memory, rounded up to a power of two first:
// the share a mobile GPU may take of the memory it shares with the CPU.
float EstimateVideoMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure, which counts as 0 MB here. Both factors are widened first
    // because their product can exceed a 32-bit long.
    const uint64_t megabytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) >> 20 : 0;
    // 5800 MB rounds up to 8192 and reports 2048; an exact 4096 stays and reports 1024. With the
    // size unknown the loop does not run and the result is 0.25.
    uint64_t rounded = 1;
    while (rounded < megabytes)
        rounded <<= 1;
    return static_cast<float>(rounded) / 4;
}

int ReadBackBufferFormat(const GLDispatchGLES& dispatch)
{
    // Tells a 5-6-5 back buffer (4) from all other layouts (0); alpha, depth and stencil bits play
    // no part.
    const GLFramebufferBitsGLES bits = dispatch.ReadFramebufferBits();
    const bool is565 = bits.red == 5 && bits.green == 6 && bits.blue == 5;
    return is565 ? 4 : 0;
}
} // namespace

// The order of the sections matters: later ones read fields set by earlier ones, such as the
// renderer flags, glesMajorVersion, hasComputeShader and textureSwizzleKind. Moving a section up
// can make it read a value that is not yet set.
void DetectCapabilitiesGLES(const GLDispatchGLES& dispatch, GraphicsCaps& caps, int level)
{
    GraphicsCapsGLES& g = caps.gles;
    // Starts from defaults because several limits, such as maxSamples and the storage buffer
    // counts, are written only when their feature exists. The rest of caps is not reset.
    g = GraphicsCapsGLES();
    g.glLevel = level;
    const bool es2 = level == kGLLevelES20;
    // The range tests rely on the order of the level constants: ES 3.0 up to ES 3.1 AEP lie
    // together, and the desktop levels start at GL 3.2 above them.
    const bool es3 = level >= kGLLevelES30 && level <= kGLLevelES31AEP;
    const bool es31 = level == kGLLevelES31 || level == kGLLevelES31AEP;
    const bool gl = level >= kGLLevelGL32;
    // Counts desktop levels upward from GL 3.2: 1 is 3.3, 2 is 4.0, 5 is 4.3 and 7 is 4.5. It is
    // false for the ES levels.
    const auto glAtLeast = [&](int versionIndex) { return level >= kGLLevelGL32 + versionIndex; };
    const bool gl33 = glAtLeast(1), gl40 = glAtLeast(2), gl41 = glAtLeast(3), gl42 = glAtLeast(4), gl43 = glAtLeast(5),
               gl45 = glAtLeast(7);
    const bool clamped = HasCommandLineArgument("force-clamped");
    const auto ext = [&](const char* name) { return dispatch.HasExtension(name); };
    const auto query = [&](GLenum e) { return dispatch.GetInteger(e); };

    // Versions and identity.
    if (es2)
    {
        // ES 2 has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so its version is written
        // directly.
        g.glMajorVersion = 2;
        g.glMinorVersion = 0;
    }
    else
    {
        g.glMajorVersion = query(GL_MAJOR_VERSION);
        g.glMinorVersion = query(GL_MINOR_VERSION);
    }
    caps.extraVertexChannelMask = 4;
    // The first match wins: ES 3.0 gives 40, ES 3.1 with or without AEP gives 50, desktop gives 50
    // from GL 4.3 and 40 below it. What is left falls back to the ES 2 value of 30.
    caps.shaderCaps = es2 ? 30 : level == kGLLevelES30 ? 40 : es31 ? 50 : gl43 ? 50 : gl ? 40 : 30;
    caps.rendererID = 0;
    // A null string from the driver becomes an empty one, since constructing std::string from null
    // is undefined.
    const auto text = [&](int index) {
        const char* value = dispatch.GetString(index);
        return std::string(value ? value : "");
    };
    caps.vendorString = text(0);
    caps.rendererString = text(1);
    caps.driverVersionString = text(2);
    g.isClamped = clamped;
    caps.driverLibraryString = "n/a";
    const std::vector<std::string> parts = SplitVersion(caps.driverVersionString);
    // ES contexts report "OpenGL ES <version> <driver text>", while desktop version strings begin
    // with the number. atoi stops at the dot, so "3.2" gives 3; on desktop glesMajorVersion keeps
    // its default and the library string stays "n/a".
    if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        g.glesMajorVersion = std::atoi(parts[2].c_str());
        if (parts.size() == 4)
            caps.driverLibraryString = parts[3];
    }
    // Gives both kinds of version string the same start: a desktop "4.5.0" becomes "OpenGL 4.5.0",
    // while an ES string already has the prefix and is kept.
    caps.fixedVersionString =
        !parts.empty() && parts[0] == "OpenGL" ? caps.driverVersionString : "OpenGL " + caps.driverVersionString;
    caps.usesOpenGLTextureCoords = true;

    // GPU family. Every device is treated as a tile-based one, which clears
    // on load; the renderer only adds its own quirks.
    const std::string& renderer = caps.rendererString;
    g.isMali = ContainsPart(renderer, "Mali");
    g.isAdreno = ContainsPart(renderer, "Adreno");
    g.isTegra = ContainsPart(renderer, "Tegra");
    g.isIntel = ContainsPart(renderer, "Intel");
    g.isAMD = ContainsPart(renderer, "AMD") || ContainsPart(renderer, "ATI");
    g.isVivante = ContainsPart(renderer, "Vivante");
    g.isPowerVR = true;
    g.invalidateBeforeClear = g.isAdreno;
    g.clearOnLoad = true;
    g.isPowerVROrAdreno = true;
    caps.renderLoopFlags[0] = caps.renderLoopFlags[1] = true;
    caps.clearUsesViewport = false;
    caps.videoMemoryMB = EstimateVideoMemoryMB();

    caps.hasStereoscopic3D = gl && query(0x0C33) == 1;
    g.hasDebugLabels = ext("GL_EXT_debug_label");
    g.hasDepthNonlinear = !clamped && ext("GL_NV_depth_nonlinear");
    g.hasCoverageSample = !clamped && ext("GL_NV_coverage_sample");
    // Outside GL 4.3 and ES 3.1 all three extensions are needed together, because compute programs
    // here also rely on images and storage buffers for their output.
    caps.hasComputeShader = gl43 || es31 ||
                            (!clamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                             ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.hasComputeShader)
    {
        // The limits are queried only with compute support, as the enums are otherwise invalid. A
        // driver reporting 96 storage bindings is cut to 24.
        g.maxStorageBufferBindings = std::min(query(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(query(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    // This shape recurs below: if the level has the feature in core the answer is true, if clamped
    // it is false, and otherwise the extension decides. A clamped ES 3.0 context thus gets false
    // here without the extension being looked up.
    g.hasDrawIndirect = gl40 || ((es31 || clamped) ? es31 : ext("GL_ARB_draw_indirect"));
    g.hasBaseVertex = clamped ? gl
                              : gl || ext("GL_EXT_draw_elements_base_vertex") ||
                                    ext("GL_OES_draw_elements_base_vertex") || ext("GL_ARB_draw_elements_base_vertex");
    g.hasMultiDrawIndirect =
        (clamped || gl43) ? gl43 : ext("GL_EXT_multi_draw_indirect") || ext("GL_ARB_multi_draw_indirect");
    caps.hasInstancing = gl || ((es3 || clamped) ? es3
                                                 : ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                                       ext("GL_ARB_draw_instanced"));

    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.driverVersionString.c_str());
    PrintConsole("GLES:     %d\n", g.glesMajorVersion);
    // An empty list is only logged; detection goes on with what the level and the extension
    // lookups give.
    const std::string extensions = dispatch.GetExtensionString();
    if (extensions.empty())
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsoleLines(extensions.c_str(), 1023);

    // 2 stands for the core or ARB entry points, 1 for the EXT ones and 0 for none. The ARB form
    // wins when a driver lists both, and a clamped context below GL 4.5 gets 0.
    g.directStateAccess = gl45                                ? 2
                          : clamped                           ? 0
                          : ext("GL_ARB_direct_state_access") ? 2
                          : ext("GL_EXT_direct_state_access") ? 1
                                                              : 0;
    g.halfFloatType = es2 ? kHalfFloatOES : GL_HALF_FLOAT;
    // ES 2 textures need an internal format equal to the unsized external format, so the sized
    // GL_SRGB8_ALPHA8 cannot be used there.
    g.srgbRGBAFormat = es2 ? kSRGBAlphaEXT : GL_SRGB8_ALPHA8;
    // The IMG extension has its own enum for the sample limit; the choice is kept here so that the
    // query below uses the matching one.
    g.maxSamplesQuery = ext("GL_IMG_multisampled_render_to_texture") ? kMaxSamplesIMG : GL_MAX_SAMPLES;
    g.hasCopyBuffer = gl || ((es3 || clamped) ? es3 : ext("GL_ARB_copy_buffer"));
    g.bufferUploadTarget = g.hasCopyBuffer ? 2 : 1;

    caps.hasMultiSampleAutoResolve =
        !clamped && (ext("GL_EXT_multisampled_render_to_texture") || ext("GL_IMG_multisampled_render_to_texture"));
    // ES 3 and desktop have multisampled renderbuffers in core. On ES 2 the automatic-resolve
    // extensions count as multisampling too, and a clamped ES 2 context gets none because
    // hasMultiSampleAutoResolve is already false there.
    if (es3 || gl)
        caps.hasMultiSample = true;
    else if (clamped || caps.hasMultiSampleAutoResolve)
        caps.hasMultiSample = caps.hasMultiSampleAutoResolve;
    else
        caps.hasMultiSample = ext("GL_ARB_framebuffer_object") || ext("GL_APPLE_framebuffer_multisample") ||
                              (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"));
    // Without multisampling the limit keeps its default, which avoids an enum that plain ES 2
    // rejects.
    if (caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        g.maxSamples = query(g.maxSamplesQuery);

    g.hasSRGBTextures = gl || ((es3 || clamped) ? es3 : ext("GL_EXT_sRGB") || ext("GL_EXT_texture_sRGB"));
    g.hasSRGBDecode = !clamped && ext("GL_EXT_texture_sRGB_decode");
    const bool s3tc = !clamped && (ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                                   ext("WEBKIT_WEBGL_compressed_texture_s3tc"));
    g.hasSRGBCompressed = (gl && s3tc) || ext("GL_NV_sRGB_formats");
    g.hasPVRTCSRGB = level <= kGLLevelES31AEP && ext("GL_EXT_pvrtc_sRGB");
    caps.hasMipLevelBias = gl;
    // ES 2 has no GL_TEXTURE_MAX_LEVEL unless this extension adds it.
    caps.hasMipMaxLevel = !es2 || ext("GL_APPLE_texture_max_level");
    g.isNotES2 = !es2;

    // 2 means full support. 1 is the core ES 2 rule: non-power-of-two textures without mipmaps and
    // with clamped wrapping only.
    if (gl || es3)
        caps.npot = 2;
    else if (clamped)
        caps.npot = es3 ? 2 : 1;
    else
        caps.npot = (ext("GL_OES_texture_npot") || ext("GL_ARB_texture_non_power_of_two")) ? 2 : 1;

    // The first matching branch decides. An ES 2 level with the EXT extension but no max-level
    // control gets texture storage only if the version string reports a newer context: "OpenGL ES
    // 3.0" gives 3 > 2, so true, while "OpenGL ES 2.0" gives false.
    if (gl42)
        g.hasTextureStorage = true;
    else if (es3 || clamped)
        g.hasTextureStorage = es3;
    else if (ext("GL_ARB_texture_storage"))
        g.hasTextureStorage = true;
    else if (!ext("GL_EXT_texture_storage"))
        g.hasTextureStorage = false;
    else if (es2 && !ext("GL_APPLE_texture_max_level"))
        g.hasTextureStorage = g.glesMajorVersion > 2;
    else
        g.hasTextureStorage = true;
    g.hasES2TextureStorage = es2 && g.hasTextureStorage;

    g.hasMultisampleTextures = gl || es31 || (!clamped && ext("GL_ARB_texture_multisample"));
    // 2 is a full texture swizzle, 1 means just a BGRA format is available and 0 means neither. ES
    // 3 and desktop have the swizzle in core; the texture format table below depends on this
    // value.
    if (es2 || level == kGLLevelNone)
    {
        if (clamped)
            g.textureSwizzleKind = 0;
        else if (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"))
            g.textureSwizzleKind = 2;
        else if (ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") ||
                 ext("GL_IMG_texture_format_BGRA8888"))
            g.textureSwizzleKind = 1;
    }
    else
        g.textureSwizzleKind = 2;
    g.isNotDesktop = !gl;

    caps.has3DTexture = !es2 || ext("GL_OES_texture_3D");
    g.hasHalfFloatLinearFilter = !es2 || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    if (gl)
        g.hasFloatLinearFilter = g.isDesktopContext = true;
    else
    {
        // Linear filtering of 32-bit float textures is not core even in ES 3, so ES 3 levels ask
        // for the extension as well, unlike the half-float case above.
        g.hasFloatLinearFilter = ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
        g.isDesktopContext = HasCommandLineArgument("force-desktop-glcontext");
    }
    g.hasStencilTexturing = gl43 || ((!es31 && !clamped) ? ext("GL_ARB_stencil_texturing") : es31);
    g.hasSamplerObjects = gl33 || ((es3 || clamped) ? es3 : ext("GL_ARB_sampler_objects"));
    g.hasInternalFormatQuery = (clamped || gl43) ? gl43 : ext("GL_ARB_internalformat_query2");

    // A driver reporting 96 combined units is cut to 32, and the two older unit counts follow the
    // same number.
    caps.maxTexImageUnits = std::min(query(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexUnits = caps.maxTexCoords = caps.maxTexImageUnits;
    // ES 2 allows a driver to offer zero vertex texture units.
    g.hasVertexTextures = query(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = query(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = query(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The anisotropy enum belongs to the extension, so it is queried only when that is listed;
    // otherwise the level is 1, which leaves hasAnisoFilter false.
    caps.maxAnisoLevel =
        ((!clamped && ext("GL_EXT_texture_filter_anisotropic")) || ext("WEBKIT_EXT_texture_filter_anisotropic"))
            ? query(kMaxTextureMaxAnisotropy)
            : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    g.backBufferRenderTextureFormat = gl ? 0 : ReadBackBufferFormat(dispatch);

    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    // Every level renders: a render texture may have its mip chain drawn or generated.
    caps.hasRenderTextureMipMaps = true;
    caps.hasRenderTo3DTexture = caps.has3DTexture && caps.hasComputeShader;
    const bool packedDepthStencil = ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil");
    // An ES 2 Adreno also needs the cube depth texture extension. With packed depth-stencil alone
    // it ends up with hasStencil true but hasRenderTargetStencil false, so the two are not
    // interchangeable.
    if (es2)
        caps.hasRenderTargetStencil = packedDepthStencil && (!g.isAdreno || ext("GL_OES_depth_texture_cube_map"));
    else
        caps.hasRenderTargetStencil = es3 || gl;
    caps.hasPackedDepthStencil = caps.hasStencil = !es2 || packedDepthStencil;

    g.hasInvalidateFramebuffer =
        gl43 || ((es3 || clamped) ? es3 : ext("GL_ARB_invalidate_subdata") || ext("GL_EXT_discard_framebuffer"));
    if (gl)
        g.hasFramebufferBlit = g.hasMultisampleResolve = true;
    else
    {
        if (es3 || clamped)
            g.hasFramebufferBlit = es3;
        else if (ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer"))
            g.hasFramebufferBlit = true;
        else
            g.hasFramebufferBlit = ext("GL_ARB_framebuffer_blit");
        // The Apple extension resolves multisampled framebuffers without offering a general blit,
        // so resolve support can be true where hasFramebufferBlit is false.
        g.hasMultisampleResolve = g.hasFramebufferBlit || ext("GL_APPLE_framebuffer_multisample");
    }
    g.hasScaledMultisampleBlit = !clamped && ext("GL_EXT_framebuffer_multisample_blit_scaled");

    // On ES 2 the NV route takes both extensions: one to select several draw buffers, the other to
    // attach more than one colour texture.
    g.hasMultipleDrawBuffers =
        es3 || gl ||
        (es2 && (ext("WEBGL_draw_buffers") || (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"))));
    // Desktop GL without the ES 2 compatibility rules treats a framebuffer with no colour
    // attachment as incomplete unless its draw buffer is set to GL_NONE. Intel and AMD renderers
    // get the explicit setting on desktop regardless.
    g.needsExplicitNoneDrawBuffer = gl && (!ext("GL_ARB_ES2_compatibility") || g.isIntel || g.isAMD);
    g.hasDepth24 = !es2 || ext("GL_OES_depth24");
    caps.hasBeyondES2Features = !es2;
    // Held between 1 and 8, so a driver that reports 0 still leaves one usable target.
    caps.maxMRTs = g.hasMultipleDrawBuffers ? std::clamp(query(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    caps.npotRT = caps.npot;
    // Follows GetGLLevelGLES() and not the level argument; it agrees with es2 above only when the
    // caller passes that same level.
    caps.isGLES20 = GetGLLevelGLES() == kGLLevelES20;

    g.hasImplementationReadFormat =
        level <= kGLLevelES31AEP || ((gl41 || (!clamped && ext("GL_ARB_ES2_compatibility"))) && !g.isIntel);
    g.hasSRGBWriteControl = (clamped || gl) ? gl : ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB");
    caps.hasSRGBReadWrite = false;
    g.hasES2CompatibleFormats =
        gl41 || ((level <= kGLLevelES31AEP || clamped) ? level <= kGLLevelES31AEP : ext("GL_ARB_ES2_compatibility"));
    caps.maxRenderTextureSize = query(GL_MAX_RENDERBUFFER_SIZE);

    if (!es2)
    {
        caps.hasNativeDepthTexture = true;
        caps.hasStencilInDepthTexture = caps.hasRenderTargetStencil;
        caps.hasShadowSampler = true;
    }
    else
    {
        if (ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") || ext("WEBGL_depth_texture") ||
            ext("GL_WEBGL_depth_texture"))
            caps.hasNativeDepthTexture = true;
        else
            caps.hasNativeDepthTexture = ext("GL_ARB_depth_texture");
        // Both parts are needed: a depth texture that can be sampled and a render target that
        // carries stencil. hasRenderTargetStencil must therefore be settled earlier.
        caps.hasStencilInDepthTexture = caps.hasNativeDepthTexture && caps.hasRenderTargetStencil;
        caps.hasShadowSampler = ext("GL_EXT_shadow_samplers");
    }
    // Shadows hinge on the comparison sampler: an ES 2 context without GL_EXT_shadow_samplers
    // loses native shadow maps, shadows and screen-space shadows together.
    caps.hasNativeShadowMap = caps.hasShadowSampler;
    caps.hasShadows = caps.hasShadowSampler;
    caps.hasScreenSpaceShadows = caps.hasShadows && caps.hasNativeDepthTexture;
    caps.hasShadowCascades = false;
    caps.pointShadowsNeedColorCube = true;
    caps.desktopOnlyFlagA = caps.desktopOnlyFlagB = gl;

    // ES 3 has glMapBufferRange in core but not glMapBuffer, so an ES 3 level still depends on the
    // extension here while the range form below is granted outright.
    g.hasMapBuffer = (clamped || gl) ? gl : ext("GL_OES_mapbuffer") || ext("GL_ARB_vertex_buffer_object");
    if (gl)
        g.hasMapBufferRange = caps.hasHalfFloatVertex = true;
    else if (es3 || clamped)
        g.hasMapBufferRange = caps.hasHalfFloatVertex = es3;
    else
    {
        g.hasMapBufferRange = ext("GL_EXT_map_buffer_range") || ext("GL_ARB_map_buffer_range");
        caps.hasHalfFloatVertex = ext("GL_OES_vertex_half_float");
    }
    g.isES31OrDesktop = es31 || gl;
    g.hasIndirectParameters = !clamped && ext("GL_ARB_indirect_parameters");
    // Index 6 is GL 4.4, where query buffers became core.
    g.hasQueryBuffer =
        glAtLeast(6) || (!clamped && (ext("GL_ARB_query_buffer_object") || ext("GL_AMD_query_buffer_object")));

    g.hasES2Compatibility = gl && ext("GL_ARB_ES2_compatibility");
    g.hasES3Compatibility = gl && ext("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = gl && ext("GL_ARB_ES3_1_compatibility");

    // High precision in fragment shaders is optional in ES 2, so there it is assumed for just two
    // GPU families.
    g.hasFragmentHighPrecision = !es2 || g.isTegra || g.isAdreno;
    caps.isGLES = level <= kGLLevelES31AEP;
    // The count restarts at zero and each keyword call appends without a bounds check. The largest
    // case is three entries, on desktop with both compatibility extensions: "glcore ", "gles " and
    // "gles3 ".
    caps.shaderPlatformKeywordCount = 0;
    const auto keyword = [&](const char* k) { caps.shaderPlatformKeywords[caps.shaderPlatformKeywordCount++] = k; };
    if (gl)
    {
        keyword("glcore ");
        if (g.hasES2Compatibility)
            keyword("gles ");
        if (g.hasES3Compatibility)
            keyword("gles3 ");
    }
    else if (es2)
        keyword("gles ");
    else if (es3)
        keyword("gles3 ");

    // Off at each level, without asking the driver; linked program binaries are cached only while
    // this flag is true.
    g.hasProgramBinary = false;
    // AEP guarantees the geometry and tessellation extensions, so they are still looked up at that
    // level when clamped. Other ES levels look them up only when not clamped.
    const bool extendedStages = level == kGLLevelES31AEP || !clamped;
    g.hasGeometryShaders = gl || (extendedStages && (ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") ||
                                                     ext("GL_EXT_geometry_shader")));
    g.hasTessellation =
        gl40 || (extendedStages && (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") ||
                                    ext("GL_EXT_tessellation_shader")));
    // GL 4.0 brought several transform feedback buffer bindings, of which at most 4 are used. ES 3
    // and earlier desktop levels get 1, and ES 2 gets 0, which also turns hasTransformFeedback
    // off.
    if (es2)
        g.maxTransformFeedbackBuffers = 0;
    else if (gl40)
        g.maxTransformFeedbackBuffers = std::min(query(kMaxTransformFeedbackBuffers), 4);
    else
        g.maxTransformFeedbackBuffers = (es3 || gl) ? 1 : 0;
    caps.hasTransformFeedback = g.maxTransformFeedbackBuffers > 0;

    // ES 2 reports the limit in four-component vectors, so 256 vectors become 1024 components, the
    // unit of the other query.
    g.maxVertexUniformComponents =
        es2 ? query(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : query(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // Desktop is not granted this by level: it needs the extension listed, and a clamped desktop
    // context gets no uniform buffers. The two limits below then keep their defaults.
    g.hasUniformBuffers = es3 || (!clamped && ext("GL_ARB_uniform_buffer_object"));
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = query(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::min(query(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    g.useUniformBuffersForBones = g.hasUniformBuffers && !g.isAdreno;
    // A driver reporting the common 16 attributes is cut to 11.
    g.maxVertexAttribs = std::min(query(GL_MAX_VERTEX_ATTRIBS), 11);
    g.useNaturalBufferTargets = g.isMali;

    caps.hasBlendColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = !es2 || ext("GL_EXT_blend_minmax");
    g.isDesktop = gl;
    // A clamped context is refused unless its level is AEP, which includes the KHR extension; an
    // unclamped one goes by the extensions alone.
    caps.hasBlendAdvanced = !(clamped && level != kGLLevelES31AEP) &&
                            (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced"));
    if (clamped)
    {
        caps.hasBlendAdvancedCoherent = false;
        caps.hasTimerQuery = gl33;
        g.hasDisjointTimerQuery = false;
    }
    else
    {
        caps.hasBlendAdvancedCoherent =
            ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent");
        caps.hasTimerQuery = gl33 || ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") ||
                             ext("GL_EXT_disjoint_timer_query") || ext("GL_INTEL_timer_query");
        g.hasDisjointTimerQuery = ext("GL_EXT_disjoint_timer_query");
    }
    const bool pvrtc = !clamped && (ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    const bool atc = !clamped && (ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") ||
                                  ext("WEBGL_compressed_texture_atc"));
    caps.hasS3TCCompression = s3tc;

    // Compressed and floating-point texture formats.
    const bool astc = (level == kGLLevelES31AEP || !clamped) &&
                      (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    // The AMD test comes first, so it overrides even GL 4.3, where ETC2 is a required format.
    bool etc2;
    if (g.isAMD)
        etc2 = false;
    else if (gl43 || es3)
        etc2 = true;
    else
        etc2 = !clamped && (ext("GL_ARB_ES3_compatibility") || ext("WEBGL_compressed_texture_es3"));
    const bool rg = gl || ((es3 || clamped) ? es3 : ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg"));
    const bool floatTextures =
        gl || ((es3 || clamped) ? es3 : ext("GL_OES_texture_float") || ext("GL_ARB_texture_float"));
    // GL_ARB_texture_float defines both 16-bit and 32-bit formats, so it satisfies this test and
    // the one above.
    const bool halfTextures =
        gl || ((es3 || clamped) ? es3 : ext("GL_OES_texture_half_float") || ext("GL_ARB_texture_float"));
    const bool norm16 = level <= kGLLevelES31AEP ? ext("GL_EXT_texture_norm16") : true;

    // Slots not assigned below, such as 0, 1, 3, 4, 7 and 13, keep the value that caps came in
    // with, so the caller must have set them.
    bool* formats = caps.supportsTextureFormat;
    formats[2] = formats[5] = formats[6] = false;
    formats[8] = gl;
    // This format needs the full swizzle (2); a BGRA format alone (1) is enough for slot 14 but
    // not here.
    formats[9] = g.textureSwizzleKind == 2 && norm16;
    formats[10] = !clamped && (ext("GL_EXT_texture_compression_dxt1") || ext("GL_ANGLE_texture_compression_dxt1"));
    formats[11] = !clamped && (ext("GL_CHROMIUM_texture_compression_dxt3") || ext("GL_ANGLE_texture_compression_dxt3"));
    formats[12] = !clamped && (ext("GL_CHROMIUM_texture_compression_dxt5") || ext("GL_ANGLE_texture_compression_dxt5"));
    formats[14] = g.textureSwizzleKind != 0;
    formats[15] = formats[16] = rg && halfTextures;
    formats[17] = halfTextures;
    formats[18] = formats[19] = rg && floatTextures;
    formats[20] = floatTextures;
    for (int f = 30; f <= 33; ++f)
        formats[f] = pvrtc;
    // ETC1 data is valid ETC2 data, so an ETC2 decoder covers this slot without the older
    // extension.
    formats[34] =
        etc2 || (!clamped && (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1")));
    formats[35] = formats[36] = atc;
    for (int f = 41; f <= 47; ++f)
        formats[f] = etc2;
    for (int f = 48; f <= 59; ++f)
        formats[f] = astc;

    // Cleared as a whole first, so a context without compute supports no random-write format and
    // the lists below need only name the supported ones.
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), false);
    if (caps.hasComputeShader)
    {
        for (int f : {0, 2, 11, 14, 17, 19})
            caps.supportsRandomWriteFormat[f] = true;
        // Desktop GL accepts more image formats than ES 3.1, hence six further slots.
        if (gl)
            for (int f : {8, 12, 13, 15, 16, 18})
                caps.supportsRandomWriteFormat[f] = true;
    }
}

namespace
{
// Whether a 16 x 16 texture of the internal format makes a complete
// framebuffer as its only colour attachment.
bool ProbeRenderTextureFormat(GLDispatchGLES& dispatch, GLenum internal, int level)
{
    // Zero marks a format with no GL counterpart; returning here, or at the external format test
    // below, creates no GL objects.
    if (internal == 0)
        return false;
    const GLenum external = GLFormatForInternalFormat(internal);
    const GLenum type = GLTypeForInternalFormat(internal);
    if (external == 0)
        return false;
    auto& gl = dispatch.gl;
    // ES 2 requires the internal format argument to equal the external one, so the unsized format
    // is passed there.
    const GLenum storage = level == kGLLevelES20 ? external : internal;
    // The probe borrows the framebuffer and 2D texture bindings, so both are saved and put back
    // before it returns.
    const GLint previousFramebuffer = dispatch.GetInteger(GL_FRAMEBUFFER_BINDING);
    const GLint previousTexture = dispatch.GetInteger(GL_TEXTURE_BINDING_2D);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minification filter expects mipmaps, and this texture has a single level; it
    // would count as incomplete for sampling without this.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer reserves storage without uploading, provided no pixel unpack buffer is
    // bound.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(storage), 16, 16, 0, external, type, nullptr);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The old objects are bound again before the deletes, since deleting a bound object would
    // reset its binding to zero.
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteFramebuffers(1, &framebuffer);
    // A failed storage definition leaves an error that nobody else expects.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    return complete;
}
} // namespace

// Expects dispatch.formats.renderTextureFormats to be filled for this level, as the probe takes
// its internal formats from there.
void DetectRenderTextureFormatsGLES(GLDispatchGLES& dispatch, GraphicsCaps& caps, int level)
{
    const bool es2 = level == kGLLevelES20;
    const bool es3 = level >= kGLLevelES30 && level <= kGLLevelES31AEP;
    const bool gl = level >= kGLLevelGL32;
    const bool clamped = caps.gles.isClamped;
    const auto ext = [&](const char* name) { return dispatch.HasExtension(name); };
    // For ES 3 this merely lets the probe run: core ES 3.0 does not promise that float textures
    // can be rendered to, so the framebuffer check decides.
    const bool floatBuffers = gl || es3 ||
                              (!clamped && (ext("GL_EXT_color_buffer_float") || ext("GL_ARB_texture_float") ||
                                            ext("WEBGL_color_buffer_float")));
    const bool halfBuffers =
        gl || es3 || (!clamped && (ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float")));
    const bool packed1010102 = !es2 || ext("GL_EXT_texture_type_2_10_10_10_REV");
    const bool rg = gl || ((es3 || clamped) ? es3 : ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg"));
    const auto probe = [&](int format) {
        return ProbeRenderTextureFormat(dispatch, dispatch.formats.renderTextureFormats[format], level);
    };

    // Slots 7 and 9 are not written here and keep their incoming values.
    bool* formats = caps.supportsRenderTextureFormat;
    // Slot 0 is granted without a probe. Slots 1 and 3 reuse the earlier depth texture and shadow
    // sampler results, because the probe tests colour attachments alone.
    formats[0] = true;
    formats[1] = caps.hasNativeDepthTexture;
    formats[3] = caps.hasShadowSampler;
    for (int format : {4, 5, 6})
        formats[format] = probe(format);
    // The probe stands last so that && skips its GL work when the extensions already rule the
    // format out.
    formats[12] = rg && floatBuffers && probe(12);
    formats[14] = rg && floatBuffers && probe(14);
    formats[11] = floatBuffers && probe(11);
    formats[13] = rg && halfBuffers && probe(13);
    formats[15] = rg && halfBuffers && probe(15);
    formats[2] = halfBuffers && probe(2);
    formats[8] = packed1010102 && probe(8);
    // ES 2 is refused without probing; elsewhere the framebuffer check has the final word.
    for (int format : {17, 18, 19})
        formats[format] = !es2 && probe(format);
    // Taken from two-channel texture support alone, with no framebuffer check.
    formats[16] = rg;
    formats[10] = false;
}
