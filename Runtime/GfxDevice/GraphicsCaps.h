#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstdint>
#include <string>

// The OpenGL ES back end's part of the capability record: the context level
// (1 ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1, 6 and above desktop), the GL version
// it reports (glMajorVersion and glMinorVersion), and what the back
// end detected on the context.
struct GraphicsCapsGLES
{
    int32_t glLevel = 0;
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;
    bool isClamped = false;
    int32_t maxVertexAttribs = 0;
    int32_t maxSamples = 1;
    bool hasVertexTextures = false;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    // From a version string of the form "OpenGL ES <major>..."; 0 otherwise.
    int32_t glesMajorVersion = 0;
    // 0 none, 1 the extension form, 2 the core form.
    int32_t directStateAccess = 0;
    // Render-texture format of the back buffer: 4 for 5-6-5 bits, else 0.
    int32_t backBufferRenderTextureFormat = 0;
    uint32_t maxSamplesQuery = 0;
    uint32_t halfFloatType = 0;
    uint32_t srgbRGBAFormat = 0;
    // Buffer-target index used for uploads: 1 array, 2 copy-write.
    int32_t bufferUploadTarget = 0;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isPowerVROrAdreno = false;
    bool invalidateBeforeClear = false;
    bool clearOnLoad = false;
    bool hasSRGBTextures = false;
    bool hasSRGBDecode = false;
    bool hasSRGBCompressed = false;
    bool hasPVRTCSRGB = false;
    // Desktop contexts that accept the ES shaders and formats of each version.
    bool hasES2Compatibility = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasProgramBinary = false;
    bool hasGeometryShaders = false;
    bool hasTessellation = false;
    bool hasUniformBuffers = false;
    bool useUniformBuffersForBones = false;
    bool hasCoreObjectLabels = false;
    bool hasDebugOutput = false;
    // The full debug stream (the GL_DEBUG_OUTPUT switch, notification
    // severity, group messages) rather than the older debug-output form.
    bool hasKHRDebug = false;
    // The driver sends a message with every clear, which the debug output drops.
    bool hasClearDebugMessageQuirk = false;
    bool hasDebugLabels = false;
    bool hasFramebufferBlit = false;
    bool hasMultisampleResolve = false;
    bool hasSRGBWriteControl = false;
    bool hasScaledMultisampleBlit = false;
    bool hasInvalidateFramebuffer = false;
    bool hasMultipleDrawBuffers = false;
    // Framebuffers without a colour buffer need their draw buffer set to none.
    bool needsExplicitNoneDrawBuffer = false;
    bool hasDepth24 = false;
    // 0 none, 1 BGRA formats only, 2 full swizzle.
    int32_t textureSwizzleKind = 0;
    bool hasTextureStorage = false;
    bool isNotDesktop = false;
    bool hasHalfFloatLinearFilter = false;
    bool hasFloatLinearFilter = false;
    bool hasMultisampleTextures = false;
    bool isNotES2 = false;
    bool isDesktopContext = false;
    bool hasES2TextureStorage = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasQueryBuffer = false;
    bool hasCopyBuffer = false;
    bool hasIndirectParameters = false;
    bool isES31OrDesktop = false;
    bool hasDrawIndirect = false;
    bool hasMultiDrawIndirect = false;
    bool hasBaseVertex = false;
    bool hasStencilTexturing = false;
    bool hasFragmentHighPrecision = false;
    // Buffers bind to the target of their kind.
    bool useNaturalBufferTargets = false;
    bool isDesktop = false;
    bool hasES2CompatibleFormats = false;
    bool hasDisjointTimerQuery = false;
    bool hasImplementationReadFormat = false;
    bool hasInternalFormatQuery = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    // The driver needs the GPU idle before a texture it may still read is
    // uploaded again: the first such upload of a frame waits.
    bool finishBeforeTextureUpload = false;
    // The driver writes colour despite an all-off colour mask: writing no
    // colour takes a blend that keeps the target instead.
    bool ignoresAllOffColorMask = false;
};

// What the graphics hardware and API can do. The process-wide record starts
// with conservative defaults, the back end being created overwrites what it
// knows, device creation derives the flags that depend on it, and from then on
// it is only read.
// The slot of GraphicsCaps::renderLoopFlags that the render loops read as
// hidden-surface removal: a tile-based GPU, on which a discarded surface is
// cleared before it is drawn into again.
constexpr int kCapsClearAfterDiscard = 1;

struct GraphicsCaps
{
    std::string rendererString;
    std::string vendorString;
    std::string driverVersionString;
    std::string fixedVersionString;
    std::string driverLibraryString;
    int32_t rendererID = 0;
    // Shader level times ten.
    int32_t shaderCaps = 20;
    // Vertex channels every vertex declaration includes besides the mesh's own.
    int32_t extraVertexChannelMask = 4;
    float videoMemoryMB = 16;

    bool usesOpenGLTextureCoords = false;
    bool needsHalfPixelOffset = false;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexImageUnits = 8;
    int32_t maxTexUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;
    // Set by every context beyond OpenGL ES 2.0; read by the render loops.
    bool hasBeyondES2Features = false;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasStereoscopic3D = false;
    bool hasMultiSample = false;
    bool hasMultiSampleAutoResolve = false;
    // Anti-aliased render targets can be handed to image filters.
    bool hasMultiSampleWithImageFilters = false;
    // The light pre-pass and deferred shading paths, and HDR targets with
    // deferred shading; neither back end offers them yet.
    bool hasRenderPathLightPrePass = false;
    bool hasRenderPathDeferredShading = false;
    bool hasHDRDeferredShading = false;
    bool reservedRenderLoopFlag = false;
    bool hasBlendColorFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool hasS3TCCompression = false;
    bool reservedFlag = false;
    bool hasTimerQuery = false;
    bool hasRenderTextureMipMaps = false;

    bool supportsTextureFormat[kTextureFormatCount] = {};
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    bool supportsRandomWriteFormat[kRenderTextureFormatCount] = {};
    // Per render-texture format, linear then sRGB surfaces: bit n set means
    // n samples are supported.
    int32_t msaaSampleMasks[2][kRenderTextureFormatCount] = {};
    int32_t msaaDepthSampleMasks[kDepthFormatCount] = {};

    bool isGLES = false;
    // No back end sets it: quads are always drawn as two triangles.
    bool hasNativeQuad = false;
    bool has3DTexture = false;
    // Non-power-of-two textures: 0 none, 1 restricted, 2 full.
    int32_t npot = 0;
    int32_t npotRT = 0;
    // Read by texture upload; no back end sets it.
    bool textureUploadFlag = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeShader = false;
    bool hasInstancing = false;
    bool clearUsesViewport = true;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasRenderTo3DTexture = false;
    bool hasStencil = false;
    bool hasNativeShadowMap = true;
    bool hasRenderTargetStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasShadowSampler = false;
    // Shadow maps can be rendered and sampled: set where depth-comparison
    // shadow samplers exist.
    bool hasShadows = false;
    // A directional light's shadows can be collected into a screen-space mask
    // from the camera's depth texture.
    bool hasScreenSpaceShadows = false;
    // Directional lights may split their map into cascades; neither back end
    // sets it.
    bool hasShadowCascades = false;
    // Point-light shadow cube maps hold depth encoded in 8-bit colour.
    bool pointShadowsNeedColorCube = false;
    // True on desktop OpenGL only; read by the render loops.
    bool desktopOnlyFlagA = true;
    // Set by both back ends; read by the render loops. Slot
    // kCapsClearAfterDiscard also makes a render surface whose contents were
    // discarded be cleared when it is next bound.
    bool renderLoopFlags[2] = {};
    bool hasPackedDepthStencil = false;
    // True on desktop OpenGL only; read by the render loops.
    bool desktopOnlyFlagB = true;
    bool hasTransformFeedback = false;
    bool hasHalfFloatVertex = false;
    // Read by meshes, the canvas and fonts; no back end sets them: signed-byte
    // vertex components, and 32-bit vertex colours kept in the device's own
    // byte order.
    bool hasSignedByteVertex = false;
    bool hasColorsInDeviceOrder = false;
    bool renderLoopFlag = false;
    bool hasGrabPass = true;
    bool immediateUsesDynamicVBO = false;
    bool immediateUsesGenericAttributes = false;
    bool derivedFeatureFlag = false;
    bool derivedReservedFlag = false;
    int32_t reservedValue = 0;
    bool isGLES20 = false;
    // Read by render textures and render loops; no back end sets them.
    bool renderTextureFlags[4] = {};
    // The sub-program names of shader texts the back end runs ("gles ",
    // "metal ", ...), each ending in a blank; filled by the back end.
    const char* shaderPlatformKeywords[10] = {};
    int32_t shaderPlatformKeywordCount = 0;
    GraphicsCapsGLES gles;

    GraphicsCaps();
};

// The process-wide record.
GraphicsCaps& GetGraphicsCaps();

// Flags that depend on the created device; physical memory 0 means unknown.
void ComputeDerivedCaps(GraphicsCaps& caps, int physicalMemoryMB);

// Empty when the GPU meets the minimum for the renderer type, else the reason.
std::string GetGPUSupportError(const GraphicsCaps& caps, int rendererType);
