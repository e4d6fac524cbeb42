/*
 * Drives the GLES device through requested render targets and checks which framebuffer GL ends up
 * with, what its pixels hold and which state was set. Bind only records a request; ClearTo, or
 * ReadPixel when nothing is drawn, makes the device carry it out, so the order of these calls
 * decides what a check sees. Some tests swap entry points of the device's dispatch table for
 * recorders. Others edit the global GraphicsCaps and must put a saved copy back. Two tests leave
 * framebuffers aside and check the functions that map internal formats to upload formats.
 */
#include "Runtime/GfxDevice/GLES/GLFormatTablesGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <ios>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using GLESFramebuffers = GLESRenderTargetTest;

TEST_F(GLESFramebuffers, RendersIntoATextureAndReusesOneFramebufferPerSetup)
{
    RenderSurfaceBase* color = MakeColor(16, 16);
    RenderSurfaceBase* depth = MakeDepth(16, 16);
    // The counter may already have moved during setup, so only the difference to this value is
    // checked.
    const int switches = device->GetFrameStats().counters.renderTargetSwitches;
    Bind(color, depth);
    // The same request again must not count as a second switch.
    Bind(color, depth);
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetSwitches, switches + 1);
    EXPECT_EQ(device->GetViewport().width, 16);
    ClearTo(1, 0, 0);
    // The name is read after the clear, because the request is not bound before it.
    const GLint framebuffer = BoundFramebuffer();
    EXPECT_NE(framebuffer, GLint(HostGetSystemFramebuffer()));
    EXPECT_EQ(device->GetFramebufferManagerValue(), GLuint(framebuffer));
    // (15, 15) is the last texel of the 16 x 16 target, so the clear reached the far corner.
    EXPECT_EQ(ReadPixel(15, 15), (Rgba{255, 0, 0, 255}));

    BindScreen();
    ClearTo(0, 0, 1);
    EXPECT_EQ(BoundFramebuffer(), GLint(HostGetSystemFramebuffer()));
    EXPECT_EQ(device->GetFramebufferManagerValue(), HostGetSystemFramebuffer());
    // (40, 40) lies outside 16 x 16, so a clear still confined to the size of the texture would
    // miss it.
    EXPECT_EQ(ReadPixel(40, 40), (Rgba{0, 0, 255, 255}));

    // Nothing draws after this request, so the readback itself has to carry it out. Getting the
    // earlier framebuffer name again shows that the same colour and depth pair is looked up and
    // not built anew.
    Bind(color, depth);
    EXPECT_EQ(ReadPixel(3, 3), (Rgba{255, 0, 0, 255})) << "the texture keeps what was drawn";
    EXPECT_EQ(BoundFramebuffer(), framebuffer);
}

TEST_F(GLESFramebuffers, RequestsBindOnlyAtTheNextDrawOrClear)
{
    RenderSurfaceBase* first = MakeColor(8, 8);
    RenderSurfaceBase* second = MakeColor(8, 8);
    Bind(first, nullptr);
    ClearTo(0, 1, 0);
    const GLint firstFramebuffer = BoundFramebuffer();
    Bind(second, nullptr);
    EXPECT_EQ(BoundFramebuffer(), firstFramebuffer) << "nothing drew into the second target yet";
    EXPECT_EQ(device->GetFramebufferManagerValue(), GLuint(firstFramebuffer)) << "the bound one, not the request";
    // The active surface follows the request while the framebuffer value follows GL, so the two
    // disagree until the next draw or clear.
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), second);
    // Back to the bound target before anything drew: the request is replaced.
    Bind(first, nullptr);
    // White differs from the green of the first clear, so the pixel below proves that this clear
    // landed in the first target too.
    ClearTo(1, 1, 1);
    EXPECT_EQ(BoundFramebuffer(), firstFramebuffer);
    EXPECT_EQ(ReadPixel(0, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(GLESFramebuffers, CubeFacesBeyondTheLastClampToIt)
{
    RenderSurfaceBase* cube = MakeColor(8, 8, kRGBA8, 4);
    // Faces run from 0 to 5, so a request for face 9 has to end at 5.
    Bind(cube, nullptr, 9);
    ClearTo(0, 1, 0);
    GLint face = 0;
    // The query reads the framebuffer bound for drawing, which is the cube's only because ClearTo
    // has carried out the request.
    device->GetDispatch().gl.glGetFramebufferAttachmentParameteriv(
        GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5);
    EXPECT_EQ(ReadPixel(7, 7), (Rgba{0, 255, 0, 255}));
}

TEST_F(GLESFramebuffers, DestroyingTheBoundTargetWarnsAndFallsBackToTheScreen)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    RenderSurfaceBase* depth = MakeDepth(8, 8);
    Bind(color, depth);
    ClearTo(1, 0, 0);
    {
        // The inner scope keeps this warning out of the second capture below, which must not
        // contain it.
        LogCapture log;
        // The list slot is passed and not the local pointer, because the call nulls the pointer it
        // is given; afterwards color must not be used.
        device->DestroyRenderSurface(surfaces[0]);
        EXPECT_TRUE(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."))
            << log.Text();
    }
    EXPECT_EQ(surfaces[0], nullptr);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), device->GetBackBufferColorSurface());
    // No draw or clear came in between: the fallback to the screen is bound at once, unlike an
    // ordinary request.
    EXPECT_EQ(BoundFramebuffer(), GLint(HostGetSystemFramebuffer()));

    // A surface that is neither requested nor bound goes quietly.
    LogCapture log;
    device->DestroyRenderSurface(surfaces[1]);
    EXPECT_FALSE(log.Contains("Destroying active render texture")) << log.Text();
}

TEST_F(GLESFramebuffers, TheScreenIsClearedBeforeTheFirstDrawOfAFrame)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    BindScreen();
    ClearTo(1, 1, 1);
    // Leaving the screen makes BeginFrame bind it afresh, which is what brings the load clear.
    // White was left on the screen, so black can only come from that clear.
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->BeginFrame();
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 0, 0, 255})) << "the frame starts from black";

    // An explicit clear of the whole screen replaces the pending one.
    device->EndFrame();
    // The screen is left once more, so that the next frame has a load clear pending again.
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->BeginFrame();
    // Installed after BeginFrame, the counters start at zero and see only what ClearTo causes.
    InstallCountingEntryPoints(device->GetDispatch().gl);
    ClearTo(0, 0, 1);
    // A load clear carried out on its own before the explicit one would make this 2.
    EXPECT_EQ(GL_CALLS(glClear), 1);
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 0, 255, 255}));
    device->EndFrame();
}

TEST_F(GLESFramebuffers, ReBindingTheBoundFramebufferKeepsPendingClears)
{
    // The screen is already bound when the frame begins, so BeginFrame has no framebuffer to
    // change and the white stays.
    BindScreen();
    ClearTo(1, 1, 1);
    device->BeginFrame();
    EXPECT_EQ(ReadPixel(5, 5), (Rgba{255, 255, 255, 255})) << "the screen was bound already: no load clear";
    auto* screen = static_cast<RenderSurfaceGLES*>(device->GetBackBufferColorSurface());
    // The clear is still owed to the surface: a load action is used up by a bind, and none took
    // place.
    EXPECT_EQ(screen->loadAction, kSurfaceLoadClear);
    device->EndFrame();
}

TEST_F(GLESFramebuffers, DiscardedSurfacesAreClearedWhenBoundAgain)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->DiscardContents(color);
    // Another target has to be bound in between, or returning to the surface would not be a new
    // bind and no load clear would run.
    BindScreen();
    ClearTo(0, 0, 0);
    Bind(color, nullptr);
    // The load clear leaves opaque black where red was drawn before the discard.
    EXPECT_EQ(ReadPixel(4, 4), (Rgba{0, 0, 0, 255}));
}

TEST_F(GLESFramebuffers, ADiscardedSurfaceKeepsItsContentsWithoutClearAfterDiscard)
{
    // The load clear on bind stays on: only the discard's own flag decides.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().gles.clearOnLoad = true;
    // With this flag off, the discard must not ask for a clear, even though clears on load are
    // allowed.
    GetGraphicsCaps().renderLoopFlags[kCapsClearAfterDiscard] = false;
    RenderSurfaceBase* color = MakeColor(8, 8);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->DiscardContents(color);
    BindScreen();
    ClearTo(0, 0, 0);
    Bind(color, nullptr);
    // A load action of 0 means no clear is owed, so the trip to the screen and back leaves the red
    // in place.
    EXPECT_EQ(static_cast<RenderSurfaceGLES*>(color)->loadAction, 0);
    EXPECT_EQ(ReadPixel(4, 4), (Rgba{255, 0, 0, 255}));
    // A failed EXPECT carries on to this line, but an ASSERT added above would return early and
    // leave the changed caps to later tests.
    GetGraphicsCaps() = saved;
}

namespace
{
// Records the masks of glClear; a driver without coverage sampling would
// reject the coverage bit, so it is only recorded.
struct ClearMaskRecorder
{
    // Static because a GL entry point is a plain function pointer, with no argument through which
    // a recorder object could be passed.
    static inline std::vector<GLbitfield> masks;
    static void Clear(GLbitfield mask) { masks.push_back(mask); }
};
} // namespace

TEST_F(GLESFramebuffers, ColourClearsTakeTheCoverageBufferWhereTheDriverHasOne)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    RenderSurfaceBase* color = MakeColor(8, 8);
    RenderSurfaceBase* depth = MakeDepth(8, 8);
    Bind(color, depth);
    // The targets are bound while glClear is still the driver's, so a clear caused by the bind
    // itself cannot end up among the recorded masks.
    device->GetFramebuffers().BindPendingTargets();
    device->GetDispatch().gl.glClear = &ClearMaskRecorder::Clear;
    const float black[4] = {0, 0, 0, 1};
    for (const bool coverage : {false, true})
    {
        GetGraphicsCaps().gles.hasCoverageSample = coverage;
        // The record is shared by both rounds, so it is emptied before each.
        ClearMaskRecorder::masks.clear();
        device->Clear(kGfxClearColor, black, 1, 0);
        device->Clear(kGfxClearDepth, black, 1, 0);
        // With coverage the masks must be colour plus coverage, then depth alone; without it,
        // colour alone, then depth alone. The depth clear must not touch the coverage buffer in
        // either round.
        const GLbitfield colorBits = GL_COLOR_BUFFER_BIT | (coverage ? GL_COVERAGE_BUFFER_BIT_NV : 0);
        EXPECT_EQ(ClearMaskRecorder::masks, (std::vector<GLbitfield>{colorBits, GL_DEPTH_BUFFER_BIT})) << coverage;
    }
    GetGraphicsCaps() = saved;
}

TEST_F(GLESFramebuffers, TheHostsOwnFramebufferBecomesTheScreen)
{
    // The host renders the screen into a texture of its own, without depth.
    GLDispatchGLES& dispatch = device->GetDispatch();
    auto& gl = dispatch.gl;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    gl.glGenTextures(1, &texture);
    // glTexStorage2D defines the storage of the texture bound to GL_TEXTURE_2D, so the bind has to
    // come first. In the same way the framebuffer below is bound before the texture is attached to
    // it.
    dispatch.BindTextureAtUnit(0, texture, 2);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
    gl.glGenFramebuffers(1, &framebuffer);
    dispatch.BindFramebuffer(0, framebuffer);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    FramebufferManagerGLES& framebuffers = device->GetFramebuffers();
    // This is a copy of the screen's record, so the new size and texture ID do not alter the
    // manager's own until HostSetDefaultSurfaces hands them over.
    RenderSurfaceGLES color = framebuffers.GetScreenColor();
    color.width = color.height = 16;
    // Registration gives the GL texture an engine texture ID and writes it into the surface.
    // GetNativeTextureName maps that ID back to the GL name, and registering the surface again
    // returns the same ID.
    const int32_t id = framebuffers.RegisterNativeSurfaceTexture(color, texture);
    EXPECT_NE(id, 0);
    EXPECT_EQ(color.textureID, id);
    EXPECT_EQ(device->GetNativeTextureName(id), intptr_t(texture));
    EXPECT_EQ(framebuffers.RegisterNativeSurfaceTexture(color, texture), id) << "a surface keeps its texture ID";
    // The false argument asks for a depth surface, which the check of the color member confirms.
    // The caller owns the result, hence the unique_ptr.
    std::unique_ptr<RenderSurfaceGLES> depth(framebuffers.CreateDummySurface(false, 16, 16));
    EXPECT_TRUE(depth->IsDummy());
    EXPECT_FALSE(depth->color);
    framebuffers.HostSetDefaultSurfaces(color, *depth, framebuffer);

    device->BeginFrame();
    ClearTo(0, 1, 0);
    EXPECT_EQ(BoundFramebuffer(), GLint(framebuffer));
    EXPECT_EQ(ReadPixel(15, 15), (Rgba{0, 255, 0, 255}));
    // Drawing elsewhere first makes BindScreen change framebuffers for real, so the name checked
    // below is the one the device looks up for the screen.
    RenderSurfaceBase* other = MakeColor(8, 8);
    Bind(other, nullptr);
    ClearTo(1, 0, 0);
    BindScreen();
    ClearTo(0, 0, 1);
    EXPECT_EQ(BoundFramebuffer(), GLint(framebuffer)) << "the screen is the host's framebuffer";
    device->EndFrame();
    dispatch.DeleteFramebuffer(&framebuffer);
}

namespace
{
// Debug labels of GL objects, kept here for a driver without the label extension.
struct DebugLabelStandIn
{
    // Keyed by type and name, because GL numbers each type of object separately: a texture 1 and a
    // framebuffer 1 can exist together.
    static inline std::map<std::pair<GLenum, GLuint>, std::string> labels;
    static void Get(GLenum type, GLuint object, GLsizei size, GLsizei* length, GLchar* label)
    {
        // An object without a label gets an empty entry here and so reads as an empty string.
        const std::string& text = labels[{type, object}];
        // The size includes the terminating zero and must be at least 1. With a size of 4,
        // "Shadow" is cut to "Sha" and the zero goes to index 3.
        const size_t copied = std::min(text.size(), size_t(size - 1));
        text.copy(label, copied);
        label[copied] = 0;
        *length = GLsizei(copied);
    }
    static void Set(GLenum type, GLuint object, GLsizei length, const GLchar* label)
    {
        // A length of 0 means the label is zero-terminated; a positive length gives the number of
        // characters and needs no terminator.
        labels[{type, object}] = length > 0 ? std::string(label, size_t(length)) : std::string(label);
    }
};
} // namespace

TEST_F(GLESFramebuffers, FramebuffersTakeTheDebugLabelTheirSurfacesShare)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().gles.hasDebugLabels = true;
    auto& gl = device->GetDispatch().gl;
    // A context with the label extension alone.
    gl.glObjectLabel = nullptr;
    gl.glGetObjectLabel = nullptr;
    gl.glGetObjectLabelEXT = &DebugLabelStandIn::Get;
    gl.glLabelObjectEXT = &DebugLabelStandIn::Set;
    DebugLabelStandIn::labels.clear();
    // Finds the GL object behind a surface as a key into the labels: its texture if it has one,
    // otherwise its renderbuffer, since a depth surface may be either.
    const auto labelOf = [](RenderSurfaceBase* surface, GfxDeviceGLES& gles) {
        auto* record = static_cast<RenderSurfaceGLES*>(surface);
        const GLuint texture = GLuint(gles.GetNativeTextureName(record->textureID));
        return std::make_pair(texture != 0 ? GLenum(GL_TEXTURE) : GLenum(GL_RENDERBUFFER),
                              texture != 0 ? texture : record->renderbuffer);
    };
    RenderSurfaceBase* shadowColor = MakeColor(8, 8);
    RenderSurfaceBase* otherColor = MakeColor(8, 8);
    RenderSurfaceBase* shadowDepth = MakeDepth(8, 8);
    // The labels go in before any framebuffer is asked for, because a framebuffer's label is
    // derived from those of its surfaces.
    DebugLabelStandIn::labels[labelOf(shadowColor, *device)] = "Shadow";
    DebugLabelStandIn::labels[labelOf(otherColor, *device)] = "Other";
    DebugLabelStandIn::labels[labelOf(shadowDepth, *device)] = "Shadow";

    struct Case
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        const char* expected;
    };
    // Two equal labels are passed on, "Other" with "Shadow" gives none, and a surface on its own
    // passes on its label.
    for (const Case& c : {Case{shadowColor, shadowDepth, "Shadow"}, Case{otherColor, shadowDepth, ""},
                          Case{nullptr, shadowDepth, "Shadow"}, Case{otherColor, nullptr, "Other"}})
    {
        RenderTargetSetup setup;
        setup.color[0] = c.color;
        setup.colorCount = c.color ? 1 : 0;
        setup.depth = c.depth;
        // The framebuffer comes straight from the setup, without a Bind or a clear.
        const GLuint framebuffer = device->GetFramebuffers().FramebufferForSetup(setup);
        const std::pair<GLenum, GLuint> key(GL_FRAMEBUFFER, framebuffer);
        // A framebuffer that was never labelled also reads as empty here, which is what the mixed
        // case expects.
        EXPECT_EQ(DebugLabelStandIn::labels[key], c.expected) << c.expected;
    }
    GetGraphicsCaps() = saved;
}

TEST_F(GLESFramebuffers, FramebuffersWithoutColourDrawIntoNoneWhereTheDriverNeedsIt)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    for (const bool needed : {false, true})
    {
        GetGraphicsCaps().gles.needsExplicitNoneDrawBuffer = needed;
        // A new depth surface in each round makes a new setup. With the same surface, the second
        // round would get the framebuffer built under the first round's flag.
        Bind(nullptr, MakeDepth(8, 8));
        ClearTo(0, 0, 0);
        GLint drawBuffer = 0;
        device->GetDispatch().gl.glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
        // A new framebuffer object starts with GL_COLOR_ATTACHMENT0 as its draw buffer, so that
        // value means nothing was set, while GL_NONE has to be set explicitly.
        EXPECT_EQ(drawBuffer, needed ? GL_NONE : GL_COLOR_ATTACHMENT0) << needed;
    }
    GetGraphicsCaps() = saved;
}

namespace
{
// Reads one parameter of the texture behind a surface. The texture is bound to unit 0 for the
// query and stays bound there. The result starts at -1, which remains if GL rejects the query,
// since a failed query writes nothing.
GLint TextureParameter(GfxDeviceGLES& device, RenderSurfaceBase* surface, GLenum parameter)
{
    GLDispatchGLES& dispatch = device.GetDispatch();
    dispatch.BindTextureAtUnit(
        0, GLuint(device.GetNativeTextureName(static_cast<RenderSurfaceGLES*>(surface)->textureID)), kGLTexDim2D);
    GLint value = -1;
    dispatch.gl.glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}
} // namespace

TEST_F(GLESFramebuffers, MipMappedSurfacesGetTheirWholeChainWithOrWithoutImmutableStorage)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.gles.hasTextureStorage || !caps.hasMipMaxLevel)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no immutable storage";
    RenderSurfaceBase* immutable = MakeColor(16, 16, kRGBA8, 2, kSurfaceFlagMipMaps);
    EXPECT_EQ(TextureParameter(*device, immutable, GL_TEXTURE_IMMUTABLE_FORMAT), 1);
    // The levels are 16, 8, 4, 2 and 1 texels wide, numbered 0 to 4.
    EXPECT_EQ(TextureParameter(*device, immutable, GL_TEXTURE_MAX_LEVEL), 4) << "five levels down to 1 x 1";

    // Without immutable storage level 0 is defined and the chain generated.
    const GraphicsCaps saved = caps;
    // caps refers to the global caps, so the change takes effect at once. It has to last only
    // while the surface is created.
    caps.gles.hasTextureStorage = false;
    RenderSurfaceBase* mutableChain = MakeColor(16, 16, kRGBA8, 2, kSurfaceFlagMipMaps);
    caps = saved;
    EXPECT_EQ(TextureParameter(*device, mutableChain, GL_TEXTURE_IMMUTABLE_FORMAT), 0);
    // An error raised while the chain was defined or generated would still be pending here.
    EXPECT_EQ(device->GetDispatch().gl.glGetError(), GLenum(GL_NO_ERROR));
    // Drawing into the surface shows that level 0 works as an attachment without immutable storage
    // too.
    Bind(mutableChain, nullptr);
    ClearTo(0, 1, 0);
    EXPECT_EQ(ReadPixel(15, 15), (Rgba{0, 255, 0, 255}));
}

TEST_F(GLESFramebuffers, InternalFormatsGiveTheExternalFormatAndTypeTheirStorageIsDefinedWith)
{
    struct Case
    {
        GLenum internal, external, type;
    };
    for (const Case& c : {
             // Each row holds an internal format, then the external format and the type expected
             // for it. The half float type comes from the caps, because OpenGL ES 2.0 and 3.0 use
             // different enum values for it. The last two rows expect 0 for formats the lookups
             // give no answer for.
             Case{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
             Case{GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE},
             Case{GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
             Case{GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
             Case{GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
             Case{GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
             Case{GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT},
             Case{GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
             Case{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
             Case{GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
             Case{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
             Case{GL_RG16F, GL_RG, GLenum(GetGraphicsCaps().gles.halfFloatType)},
             Case{GL_R32I, GL_RED_INTEGER, GL_INT},
             Case{GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
             Case{GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
             Case{GL_RGB16F, 0, 0},
             Case{GL_COMPRESSED_RGB8_ETC2, 0, 0},
         })
    {
        EXPECT_EQ(GLFormatForInternalFormat(c.internal), c.external) << std::hex << c.internal;
        EXPECT_EQ(GLTypeForInternalFormat(c.internal), c.type) << std::hex << c.internal;
    }
    // Above OpenGL ES 2.0 uploads without immutable storage pass the sized format.
    EXPECT_EQ(TexImageInternalFormat(GL_SRGB8_ALPHA8), GLenum(GL_SRGB8_ALPHA8));
}

// Runs the render target fixture at the OpenGL ES 2.0 level, where TexImageInternalFormat answers
// differently from the test above.
class GLESFramebuffersES2 : public GLESRenderTargetTest
{
protected:
    GLESFramebuffersES2() : GLESRenderTargetTest(kGLLevelES20) {}
};

TEST_F(GLESFramebuffersES2, UploadsWithoutImmutableStorageTakeTheUnsizedFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    EXPECT_EQ(TexImageInternalFormat(GL_RGBA8), GLenum(GL_RGBA));
    // The unsized result is plain GL_RGBA, so the sRGB part of the format is not carried over.
    EXPECT_EQ(TexImageInternalFormat(GL_SRGB8_ALPHA8), GLenum(GL_RGBA));
    EXPECT_EQ(TexImageInternalFormat(GL_DEPTH_COMPONENT16), GLenum(GL_DEPTH_COMPONENT));
    // For BGRA the answer depends on texture storage: GL_BGRA_EXT with it, GL_RGBA without. The
    // flag is set both ways, so the result does not hang on the context.
    caps.gles.hasTextureStorage = true;
    EXPECT_EQ(TexImageInternalFormat(GL_BGRA8_EXT), GLenum(GL_BGRA_EXT));
    caps.gles.hasTextureStorage = false;
    EXPECT_EQ(TexImageInternalFormat(GL_BGRA8_EXT), GLenum(GL_RGBA));
    caps = saved;
}

// A target without colour or depth storage takes the states that write none:
// the blend state's variant without colour writes, the state without depth.
TEST_F(GLESFramebuffers, DummySurfacesTakeTheStatesThatWriteNothingIntoThem)
{
    auto& gl = device->GetDispatch().gl;
    // Reads the write mask of all four channels. The -1 values would remain if the query wrote
    // nothing, and would match neither expected mask.
    const auto colorMask = [&] {
        GLint channels[4] = {-1, -1, -1, -1};
        gl.glGetIntegerv(GL_COLOR_WRITEMASK, channels);
        return std::vector<GLint>(channels, channels + 4);
    };
    const auto depthTest = [&] { return gl.glIsEnabled(GL_DEPTH_TEST) == GL_TRUE; };
    GfxBlendState additive;
    additive.srcBlend = additive.dstBlend = kBlendOne;
    const DeviceBlendState* blend = device->CreateBlendState(additive);
    GfxDepthState lessWrite;
    const DeviceDepthState* depth = device->CreateDepthState(lessWrite);

    // Dummy colour with real depth: only the colour writes may go. Nothing is drawn before the
    // checks, so the states must already suit the newly requested targets.
    Bind(MakeColor(16, 16, kRGBA8, 2, kSurfaceFlagDummy), MakeDepth(16, 16));
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    EXPECT_EQ(colorMask(), (std::vector<GLint>{0, 0, 0, 0}));
    EXPECT_TRUE(depthTest());
    EXPECT_EQ(gl.glIsEnabled(GL_BLEND), GL_TRUE) << "the variant keeps the state's blending";

    // The same blend state object gets its full mask back on a real target, so the variant has not
    // replaced it.
    BindScreen();
    device->SetBlendState(blend);
    EXPECT_EQ(colorMask(), (std::vector<GLint>{1, 1, 1, 1}));

    RenderSurfaceBase* dummyDepth =
        device->CreateRenderDepthSurface(0, 16, 16, 1, 2, DepthBufferFormat(2), kSurfaceFlagDummy);
    // This surface was not made by the fixture's helpers, so it is added by hand to the list that
    // holds theirs.
    surfaces.push_back(dummyDepth);
    Bind(MakeColor(16, 16), dummyDepth);
    device->SetDepthState(depth);
    // GL writes no depth while the depth test is disabled, so switching off the test stops the
    // writes as well.
    EXPECT_FALSE(depthTest());
    device->SetBlendState(blend);
    EXPECT_EQ(colorMask(), (std::vector<GLint>{1, 1, 1, 1})) << "a real colour surface keeps its writes";

    BindScreen();
    device->SetDepthState(depth);
    EXPECT_TRUE(depthTest());
}
