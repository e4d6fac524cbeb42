/*
 * Checks that GLDispatchGLES and GLRenderStatesGLES send GL only what differs from their cached
 * state, and that the cache still agrees with the driver afterwards. The tests run on a real
 * context whose entry points are wrapped in counters, so each can compare the number of calls made
 * with the state GL reports. Where the driver cannot show the choice of call, or lacks the call,
 * recording functions replace the slots of the entry point table. Capabilities are global, so a
 * test that changes them has to put them back.
 */
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/GLRenderStatesGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <string>
#include <vector>

// Adds call counters to the dispatch fixture, together with queries that ask the driver itself
// instead of the cache being tested.
class GLESStateCache : public GLESDispatchTest
{
protected:
    // The base SetUp must come first, as it fills the slots that the counters wrap. A skip inside
    // it only leaves that function, so IsSkipped has to be asked before the table is touched.
    void SetUp() override
    {
        GLESDispatchTest::SetUp();
        if (!IsSkipped())
            InstallCountingEntryPoints(dispatch.gl);
    }
    bool IsEnabledInGL(GLenum capability) { return CountingSlot<&GLEntryPointsGLES::glIsEnabled>::real(capability); }
    // Starts from -1 because GL leaves the value alone when a query fails; a refused query then
    // cannot pass for a state of 0.
    int Integer(GLenum query)
    {
        GLint value = -1;
        CountingSlot<&GLEntryPointsGLES::glGetIntegerv>::real(query, &value);
        return value;
    }
};

TEST_F(GLESStateCache, RepeatedStateSetsMakeNoGLCalls)
{
    GLRenderStatesGLES states(dispatch);
    GfxBlendState alphaBlend;
    alphaBlend.srcBlend = alphaBlend.srcBlendAlpha = kBlendSrcAlpha;
    alphaBlend.dstBlend = alphaBlend.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    GfxDepthState depth;
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpReplace;
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    raster.depthBias = 2;

    // The states are created anew on every run, so the second run also depends on equal
    // descriptions leading to the same state, not just on the setters comparing what they are
    // given.
    const auto setAll = [&] {
        states.SetBlendState(states.CreateBlendState(alphaBlend));
        states.SetDepthState(states.CreateDepthState(depth));
        states.SetStencilState(states.CreateStencilState(stencil), 3);
        states.SetRasterState(states.CreateRasterState(raster));
        dispatch.BindTextureAtUnit(1, 0, kGLTexDim2D);
        dispatch.Enable(kGLCapScissorTest);
        dispatch.UseProgram(0);
    };
    // The first run has to reach GL; without this check a counter that never moved would make the
    // zero below meaningless.
    setAll();
    EXPECT_GT(g_GLCallCount, 0);
    EXPECT_TRUE(IsEnabledInGL(GL_BLEND));
    EXPECT_TRUE(IsEnabledInGL(GL_DEPTH_TEST));
    EXPECT_TRUE(IsEnabledInGL(GL_STENCIL_TEST));
    // The depth bias of 2 is what turns polygon offset on.
    EXPECT_TRUE(IsEnabledInGL(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 3);

    g_GLCallCount = 0;
    setAll();
    EXPECT_EQ(g_GLCallCount, 0);
    // Equal descriptions have to give equal states, otherwise setting the same description twice
    // would look like a change.
    EXPECT_EQ(states.CreateBlendState(alphaBlend), states.CreateBlendState(alphaBlend));

    // A new reference alone reaches GL.
    states.SetStencilState(states.CreateStencilState(stencil), 4);
    // The reference is passed next to the state and is not part of it, so the cache must compare
    // it separately: the same stencil state with 4 in place of 3 still has to be sent.
    EXPECT_EQ(Integer(GL_STENCIL_REF), 4);
}

TEST_F(GLESStateCache, StateChangesTouchOnlyWhatDiffers)
{
    GLRenderStatesGLES states(dispatch);
    GfxBlendState opaque;
    GfxBlendState additive;
    additive.dstBlend = additive.dstBlendAlpha = kBlendOne;
    GfxBlendState additiveRedOnly = additive;
    // The copy keeps the additive factors and equations and narrows the write mask to 8, the red
    // bit, so the two states differ in exactly one GL call.
    additiveRedOnly.renderTargetWriteMask = 8;
    states.SetBlendState(states.CreateBlendState(opaque));
    EXPECT_FALSE(IsEnabledInGL(GL_BLEND));
    states.SetBlendState(states.CreateBlendState(additive));
    EXPECT_TRUE(IsEnabledInGL(GL_BLEND));

    // Zeroed only after the additive state is in place, so that the count covers the step from it
    // to the red-only state and nothing before.
    g_GLCallCount = 0;
    states.SetBlendState(states.CreateBlendState(additiveRedOnly));
    EXPECT_EQ(g_GLCallCount, 1) << "only the colour mask changed";
    GLint mask[4] = {};
    CountingSlot<&GLEntryPointsGLES::glGetIntegerv>::real(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[1] || mask[2] || mask[3]);

    // Culling off after back-face culling leaves the face alone.
    dispatch.SetCullMode(kCullBack);
    // Takes the count after back-face culling is set. Turning culling off then has to disable the
    // capability only, and GL keeps GL_BACK as its face mode.
    const int cullFaceCalls = GL_CALLS(glCullFace);
    dispatch.SetCullMode(kCullOff);
    EXPECT_EQ(GL_CALLS(glCullFace), cullFaceCalls);
    EXPECT_FALSE(IsEnabledInGL(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
}

// Bits 3, 2, 1 and 0 of a blend state's write mask are red, green, blue
// and alpha: "ColorMask RGB" (14) keeps alpha.
TEST_F(GLESStateCache, ColorMaskBitsAreRedGreenBlueAlphaFromTheHighestBit)
{
    GLRenderStatesGLES states(dispatch);
    // For example, 10 is 1010 in binary: red and blue are written, green and alpha are not.
    const struct
    {
        uint8_t mask;
        GLint channels[4];
    } cases[] = {{14, {1, 1, 1, 0}}, {1, {0, 0, 0, 1}}, {10, {1, 0, 1, 0}}, {15, {1, 1, 1, 1}}};
    for (const auto& c : cases)
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask = c.mask;
        // Neighbouring masks differ (14, 1, 10, 15), so each step must make exactly one
        // glColorMask call. Two equal masks in a row would be answered by the cache and fail the
        // check below.
        const int colorMasks = GL_CALLS(glColorMask);
        states.SetBlendState(states.CreateBlendState(blend));
        EXPECT_EQ(GL_CALLS(glColorMask), colorMasks + 1) << int(c.mask);
        GLint channels[4] = {-1, -1, -1, -1};
        CountingSlot<&GLEntryPointsGLES::glGetIntegerv>::real(GL_COLOR_WRITEMASK, channels);
        EXPECT_EQ(std::vector<GLint>(channels, channels + 4), std::vector<GLint>(c.channels, c.channels + 4))
            << "mask " << int(c.mask);
    }
}

// Writing no colour: an all-off mask without blending, or, on a driver that
// ignores an all-off mask, every channel with blending that keeps the target.
TEST_F(GLESStateCache, TheNoColourStateKeepsTheMaskOnDriversThatIgnoreAnAllOffOne)
{
    GLRenderStatesGLES states(dispatch);
    // The channels column holds the one value expected in all four mask channels: 0 when the
    // driver honours an all-off mask, 1 when writing has to be stopped by blending.
    const struct
    {
        bool ignoresAllOffMask;
        GLint channels;
        GLboolean blending;
    } cases[] = {{false, 0, GL_FALSE}, {true, 1, GL_TRUE}};
    for (const auto& c : cases)
    {
        states.SetBlendState(states.CreateBlendState(ColorWritesOffBlendState(c.ignoresAllOffMask)));
        GLint channels[4] = {-1, -1, -1, -1};
        CountingSlot<&GLEntryPointsGLES::glGetIntegerv>::real(GL_COLOR_WRITEMASK, channels);
        EXPECT_EQ(std::vector<GLint>(channels, channels + 4), std::vector<GLint>(4, c.channels)) << c.ignoresAllOffMask;
        EXPECT_EQ(IsEnabledInGL(GL_BLEND), c.blending) << c.ignoresAllOffMask;
        // The factors matter only while blending is on, so the first case has nothing more to
        // check.
        if (!c.ignoresAllOffMask)
            continue;
        // With a source factor of zero and a destination factor of one, the result is 0 * source +
        // 1 * target, which leaves the target as it was although every channel is written.
        for (const GLenum source : {GL_BLEND_SRC_RGB, GL_BLEND_SRC_ALPHA})
            EXPECT_EQ(Integer(source), GL_ZERO);
        for (const GLenum destination : {GL_BLEND_DST_RGB, GL_BLEND_DST_ALPHA})
            EXPECT_EQ(Integer(destination), GL_ONE);
    }
}

TEST_F(GLESStateCache, ResetStateMakesEveryCallReachGLOnce)
{
    // The fixture has already reset once during set-up; this reset runs with the counters in
    // place.
    dispatch.ResetState();
    EXPECT_TRUE(dispatch.IsCacheValid());
    EXPECT_FALSE(IsEnabledInGL(GL_BLEND));
    // GL itself starts with GL_LESS and counter-clockwise front faces, so GL_NEVER and GL_CW show
    // that the reset really sends its values instead of assuming the defaults of a new context.
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_NEVER);
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // The target for drawing to the screen is whatever name the host reports, which need not be 0.
    EXPECT_EQ(dispatch.GetFramebuffer(0), HostGetSystemFramebuffer());

    // Compared with a count taken after the reset, since the reset may use glEnable itself. The
    // first Enable has to reach GL and the second has to be stopped by the cache.
    const int enables = GL_CALLS(glEnable);
    dispatch.Enable(kGLCapBlend);
    dispatch.Enable(kGLCapBlend);
    EXPECT_EQ(GL_CALLS(glEnable), enables + 1);
    EXPECT_TRUE(IsEnabledInGL(GL_BLEND));
}

// State the device never set before the reset, left by other GL users of the
// context, is put back too.
TEST_F(GLESStateCache, ResetStateClearsSRGBWritesAndTheCopyAndIndirectBuffers)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    // The copy buffer binding queries below are errors on a context without copy buffers, so the
    // test cannot go on without them.
    ASSERT_TRUE(caps.hasCopyBuffer);
    GLuint buffer = 0;
    // These calls go straight to the entry points, past the cache, just as another user of the
    // context would make them. The cache therefore cannot know that anything is bound.
    dispatch.gl.glGenBuffers(1, &buffer);
    dispatch.gl.glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    dispatch.gl.glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    if (caps.hasDrawIndirect)
        dispatch.gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    if (caps.hasSRGBWriteControl)
        dispatch.gl.glEnable(GL_FRAMEBUFFER_SRGB_EXT);

    dispatch.ResetState();
    EXPECT_EQ(Integer(GL_COPY_READ_BUFFER_BINDING), 0);
    EXPECT_EQ(Integer(GL_COPY_WRITE_BUFFER_BINDING), 0);
    if (caps.hasDrawIndirect)
    {
        EXPECT_EQ(Integer(GL_DRAW_INDIRECT_BUFFER_BINDING), 0);
    }
    if (caps.hasSRGBWriteControl)
    {
        EXPECT_FALSE(IsEnabledInGL(GL_FRAMEBUFFER_SRGB_EXT));
    }
    // The reset may only touch what the context supports: sending an enum for a missing feature,
    // such as sRGB write control, would leave an error here.
    EXPECT_EQ(dispatch.gl.glGetError(), GLenum(GL_NO_ERROR));
    dispatch.DeleteBuffer(&buffer);
}

// A clear sets only the clear values its mask uses.
TEST_F(GLESStateCache, ClearsSetTheValuesOfTheBuffersTheyClearOnly)
{
    // The stencil value 7 and depth value 0.25 are passed to both clears, so it is the mask alone
    // that decides which of them are sent.
    const float red[4] = {1, 0, 0, 1};
    dispatch.Clear(GL_COLOR_BUFFER_BIT, red, 7, 0.25f);
    EXPECT_EQ(GL_CALLS(glClearColor), 1);
    EXPECT_EQ(GL_CALLS(glClearDepthf) + GL_CALLS(glClearStencil), 0);
    uint8_t pixel[4] = {};
    // Reading a pixel back shows that the clear itself took place, not just that its colour was
    // set.
    dispatch.gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);

    // The colour count must stay at 1 although red is passed again, because the mask has no colour
    // bit; glClear itself runs for the second time.
    dispatch.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, red, 7, 0.25f);
    EXPECT_EQ(GL_CALLS(glClearColor), 1);
    EXPECT_EQ(GL_CALLS(glClearDepthf), 1);
    EXPECT_EQ(GL_CALLS(glClearStencil), 1);
    EXPECT_EQ(GL_CALLS(glClear), 2);
    float depth = 0;
    // The depth clear value is read as a float: an integer query would scale it to the integer
    // range, and 0.25 could not be compared directly.
    reinterpret_cast<decltype(&glGetFloatv)>(GetGLProcAddress("glGetFloatv"))(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_FLOAT_EQ(depth, 0.25f);
    EXPECT_EQ(Integer(GL_STENCIL_CLEAR_VALUE), 7);
}

// On OpenGL ES the stencil bits are asked for; on desktop contexts, which no
// longer answer that query, they stay 0. Desktop contexts draw into a single
// buffer with glDrawBuffer and switch polygon modes; OpenGL ES has neither.
TEST_F(GLESStateCache, FramebufferBitsDrawBuffersAndWireframeFollowTheContextKind)
{
    const GLFramebufferBitsGLES bits = dispatch.ReadFramebufferBits();
    EXPECT_EQ(bits.red, Integer(GL_RED_BITS));
    EXPECT_EQ(bits.depth, Integer(GL_DEPTH_BITS));
    EXPECT_EQ(bits.stencil, Integer(GL_STENCIL_BITS));
    EXPECT_GT(bits.red, 0);
    const GLuint framebuffer = dispatch.GetFramebuffer(0);
    // GL accepts GL_BACK only for the default framebuffer and colour attachments only for
    // framebuffer objects, so the name the host draws to decides which one is valid.
    const GLenum first = framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    dispatch.DrawBuffers(1, &first);
    EXPECT_EQ(GL_CALLS(glDrawBuffers), 1);
    const int callsBefore = g_GLCallCount;
    dispatch.SetWireframe(true);
    EXPECT_EQ(g_GLCallCount, callsBefore) << "no polygon mode on OpenGL ES";

    // The recorders below must convert to plain function pointers and so cannot capture; a static
    // list can be used without capturing. It is cleared because it outlives one run of the test.
    static std::vector<std::string> calls;
    calls.clear();
    GLDispatchGLES desktop;
    // Loads the table for a desktop level while the context is OpenGL ES. The slots that the
    // checked methods use are then replaced, so their desktop calls are logged instead of reaching
    // the driver.
    desktop.LoadEntryPoints(kGLLevelGL32);
    // Answers 8 to every query, so a stencil size of 0 below can only mean that the stencil bits
    // were never asked for.
    desktop.gl.glGetIntegerv = [](GLenum query, GLint* value) {
        calls.push_back("GetIntegerv " + std::to_string(query));
        *value = 8;
    };
    desktop.gl.glDrawBuffer = [](GLenum) { calls.push_back("DrawBuffer"); };
    desktop.gl.glDrawBuffers = [](GLsizei count, const GLenum*) {
        calls.push_back("DrawBuffers " + std::to_string(count));
    };
    desktop.gl.glPolygonMode = [](GLenum, GLenum mode) { calls.push_back("PolygonMode " + std::to_string(mode)); };
    desktop.gl.glEnable = [](GLenum capability) { calls.push_back("Enable " + std::to_string(capability)); };
    desktop.gl.glDisable = [](GLenum capability) { calls.push_back("Disable " + std::to_string(capability)); };
    // Multisampling and coverage samples are switched off so that ReadFramebufferBits has nothing
    // to ask beyond the five channel sizes; the capabilities come back when the test ends.
    ScopedCaps saved;
    GetGraphicsCaps().hasMultiSample = false;
    GetGraphicsCaps().gles.hasCoverageSample = false;
    EXPECT_EQ(desktop.ReadFramebufferBits().stencil, 0);
    EXPECT_EQ(calls.size(), 5u) << "red, green, blue, alpha and depth only";
    calls.clear();
    const GLenum two[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // One buffer has to go through glDrawBuffer and two through glDrawBuffers, although both calls
    // pass the same array.
    desktop.DrawBuffers(1, two);
    desktop.DrawBuffers(2, two);
    desktop.SetWireframe(true);
    desktop.SetWireframe(false);
    // The log also fixes the order: the capability is switched before the polygon mode, both when
    // wireframe goes on and when it goes off.
    EXPECT_EQ(calls, (std::vector<std::string>{"DrawBuffer", "DrawBuffers 2", "Enable 10754", "PolygonMode 6913",
                                               "Disable 10754", "PolygonMode 6914"}));
}

namespace
{
// The draw calls that reached GL, with the arguments that pick the draw.
struct RecordedDraw
{
    std::string call;
    GLenum mode;
    GLsizei count;
    // Calls without an instance count record 1 here, and calls without a base vertex record 0
    // below, so every row can be compared field by field.
    GLsizei instances;
    GLint baseVertex;
    bool operator==(const RecordedDraw&) const = default;
};
// These lists live outside the test because the recorders are lambdas without captures, the only
// kind that converts to a GL function pointer.
std::vector<RecordedDraw> gDraws;
std::vector<GLint> gPatchVertexCounts;

// Empties the lists and puts recorders into the draw slots. From then on no draw reaches the
// driver, so a test may use programs, indices and features the context does not have. The first
// vertex, index type and index offset are not recorded.
void InstallDrawRecorders(GLEntryPointsGLES& gl)
{
    gDraws.clear();
    gPatchVertexCounts.clear();
    gl.glDrawArrays = [](GLenum mode, GLint, GLsizei count) { gDraws.push_back({"arrays", mode, count, 1, 0}); };
    gl.glDrawArraysInstanced = [](GLenum mode, GLint, GLsizei count, GLsizei instances) {
        gDraws.push_back({"arrays instanced", mode, count, instances, 0});
    };
    gl.glDrawElements = [](GLenum mode, GLsizei count, GLenum, const void*) {
        gDraws.push_back({"elements", mode, count, 1, 0});
    };
    gl.glDrawElementsInstanced = [](GLenum mode, GLsizei count, GLenum, const void*, GLsizei instances) {
        gDraws.push_back({"elements instanced", mode, count, instances, 0});
    };
    gl.glDrawElementsBaseVertex = [](GLenum mode, GLsizei count, GLenum, const void*, GLint base) {
        gDraws.push_back({"elements base", mode, count, 1, base});
    };
    gl.glDrawElementsInstancedBaseVertex = [](GLenum mode, GLsizei count, GLenum, const void*, GLsizei instances,
                                              GLint base) {
        gDraws.push_back({"elements instanced base", mode, count, instances, base});
    };
    gl.glPatchParameteri = [](GLenum, GLint count) { gPatchVertexCounts.push_back(count); };
}
} // namespace

TEST_F(GLESStateCache, DrawsPickTheirCallByInstancesBaseVertexAndPatches)
{
    // A reference to the global capabilities, so the old values are kept in the two locals and
    // written back by hand at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool instancing = caps.hasInstancing;
    const bool baseVertex = caps.gles.hasBaseVertex;
    // Both features can be switched on whatever the driver offers, since the recorders fill the
    // slots that it might leave empty.
    caps.hasInstancing = caps.gles.hasBaseVertex = true;
    InstallDrawRecorders(dispatch.gl);

    dispatch.DrawArrays(kPrimitiveLineStrip, 2, 5, 1);
    dispatch.DrawArrays(kPrimitiveTriangles, 0, 3, 4);
    dispatch.DrawElements(kPrimitiveTriangleStrip, 0, 6, 0, 1);
    dispatch.DrawElements(kPrimitiveTriangles, 0, 6, 7, 1);
    dispatch.DrawElements(kPrimitiveTriangles, 0, 6, 7, 2);
    // Quads have no GL topology here: the lookup gives kGLInvalidEnum, and the draw is still
    // issued with it.
    dispatch.DrawElements(kPrimitiveQuads, 0, 8, 0, 1);
    // A program that draws as patches turns every topology into patches.
    dispatch.UseProgram(1, true);
    dispatch.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    dispatch.DrawElements(kPrimitiveLines, 0, 4, 0, 3);
    // Program 0 has to end the patch mode as well; the draw after it is expected as GL_POINTS, not
    // GL_PATCHES.
    dispatch.UseProgram(0);
    caps.gles.hasBaseVertex = false;
    caps.hasInstancing = false;
    // With both features off, the base vertex 9 and the 5 instances cannot be expressed, so a
    // single plain glDrawElements is expected, recorded with 1 instance and base vertex 0.
    dispatch.DrawElements(kPrimitivePoints, 0, 2, 9, 5);

    const std::vector<RecordedDraw> expected = {
        {"arrays", GL_LINE_STRIP, 5, 1, 0},
        {"arrays instanced", GL_TRIANGLES, 3, 4, 0},
        {"elements", GL_TRIANGLE_STRIP, 6, 1, 0},
        {"elements base", GL_TRIANGLES, 6, 1, 7},
        {"elements instanced base", GL_TRIANGLES, 6, 2, 7},
        {"elements", kGLInvalidEnum, 8, 1, 0},
        {"arrays", GL_PATCHES, 3, 1, 0},
        {"elements instanced", GL_PATCHES, 4, 3, 0},
        {"elements", GL_POINTS, 2, 1, 0},
    };
    EXPECT_EQ(gDraws, expected);

    // The patch size is cached like other state: 3, 3, 4 must reach GL as 3, 4.
    dispatch.SetPatchVertices(3);
    dispatch.SetPatchVertices(3);
    dispatch.SetPatchVertices(4);
    EXPECT_EQ(gPatchVertexCounts, (std::vector<GLint>{3, 4}));
    caps.hasInstancing = instancing;
    caps.gles.hasBaseVertex = baseVertex;
    // Program 1 was never made: the error it left must not reach later tests.
    while (dispatch.gl.glGetError() != GL_NO_ERROR)
    {
    }
}

namespace
{
// One blit as it reached GL: the framebuffers bound for reading and drawing at that moment, the
// right edges of both rectangles and the filter. The blits in the test start at 0 and are square,
// so the right edge is enough to tell a scaled copy from a 1:1 one.
struct RecordedBlit
{
    GLuint read;
    GLuint draw;
    GLint sourceEnd;
    GLint destinationEnd;
    GLenum filter;
    bool operator==(const RecordedBlit&) const = default;
};
std::vector<RecordedBlit> gBlits;
// Lets the recorder, which cannot capture, ask the dispatch for its current bindings. It points at
// the fixture's member and is valid only while that test runs.
const GLDispatchGLES* gBlitDispatch = nullptr;

// Makes a framebuffer with one 8 x 8 colour renderbuffer of the given sample count. The attachment
// goes to the draw target, so the new framebuffer is bound there for the moment and the previous
// one is bound again before returning.
GLuint MakeFramebuffer(GLDispatchGLES& dispatch, int samples)
{
    GLuint framebuffer = 0;
    dispatch.gl.glGenFramebuffers(1, &framebuffer);
    const GLuint renderbuffer = dispatch.CreateRenderbuffer(samples, GL_RGBA8, 8, 8);
    const GLuint previous = dispatch.GetFramebuffer(0);
    dispatch.BindFramebuffer(0, framebuffer);
    dispatch.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    dispatch.BindFramebuffer(0, previous);
    return framebuffer;
}
} // namespace

TEST_F(GLESStateCache, BlitsResolveScaledMultisampledSourcesThroughTheIntermediateWhereNeeded)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // A full copy, while caps is a reference to the live values; writing it back at the end undoes
    // every change at once.
    const GraphicsCaps saved = caps;
    caps.hasMultiSample = caps.gles.hasFramebufferBlit = true;
    const GLuint multisampled = MakeFramebuffer(dispatch, 4);
    const GLuint intermediate = MakeFramebuffer(dispatch, 1);
    const GLuint destination = MakeFramebuffer(dispatch, 1);
    // Remembered so that the end of the test can show that the blits put both bindings back.
    const GLuint draw = dispatch.GetFramebuffer(0);
    const GLuint read = dispatch.GetFramebuffer(1);
    gBlits.clear();
    gBlitDispatch = &dispatch;
    dispatch.gl.glBlitFramebuffer = [](GLint, GLint, GLint sourceX1, GLint, GLint, GLint, GLint destinationX1, GLint,
                                       GLbitfield, GLenum filter) {
        // The bindings are read from the cache at the time of the blit, because glBlitFramebuffer
        // does not name its framebuffers.
        gBlits.push_back(
            {gBlitDispatch->GetFramebuffer(1), gBlitDispatch->GetFramebuffer(0), sourceX1, destinationX1, filter});
    };

    dispatch.ResolveBlit(multisampled, 3, destination, 8, 8, 0);
    caps.gles.hasScaledMultisampleBlit = false;
    // A scaled copy of a multisampled source without driver support needs two blits: an 8 to 8
    // resolve into the intermediate with GL_NEAREST, then 8 to 4 from there into the destination
    // with GL_LINEAR.
    dispatch.BlitFramebuffer(multisampled, 3, destination, intermediate, 0, 0, 8, 8, 0, 0, 4, 4, 0);
    caps.gles.hasScaledMultisampleBlit = true;
    // The same request with driver support becomes one direct 8 to 4 blit with its own filter, and
    // the intermediate is left out.
    dispatch.BlitFramebuffer(multisampled, 3, destination, intermediate, 0, 0, 8, 8, 0, 0, 4, 4, 0);
    // A source with one sample can be scaled directly, so 0 is enough as the intermediate.
    dispatch.BlitFramebuffer(destination, 3, intermediate, 0, 0, 0, 8, 8, 0, 0, 4, 4, 0);
    caps.gles.hasFramebufferBlit = false;
    // Without framebuffer blits nothing may be issued, which is why the list below ends with the
    // fifth blit.
    dispatch.ResolveBlit(multisampled, 3, destination, 8, 8, 0);

    const std::vector<RecordedBlit> expected = {
        {multisampled, destination, 8, 8, GL_NEAREST}, {multisampled, intermediate, 8, 8, GL_NEAREST},
        {intermediate, destination, 8, 4, GL_LINEAR},  {multisampled, destination, 8, 4, 0x90BB},
        {destination, intermediate, 8, 4, GL_LINEAR},
    };
    EXPECT_EQ(gBlits, expected);
    // Checks the cache first and then the driver's own draw binding, since the two could disagree
    // after a blit that restored only one of them.
    EXPECT_EQ(dispatch.GetFramebuffer(0), draw);
    EXPECT_EQ(dispatch.GetFramebuffer(1), read);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<int>(draw));
    // The read buffer belongs to the framebuffer bound for reading, so the multisampled one has to
    // be bound before it can be asked.
    dispatch.BindFramebuffer(1, multisampled);
    EXPECT_EQ(Integer(GL_READ_BUFFER), GL_COLOR_ATTACHMENT0);
    dispatch.BindFramebuffer(1, read);
    // The loop variable is a copy on purpose: DeleteFramebuffer overwrites the name it is given
    // with kGLInvalidName.
    for (GLuint framebuffer : {multisampled, intermediate, destination})
        dispatch.DeleteFramebuffer(&framebuffer);
    caps = saved;
    EXPECT_EQ(dispatch.gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLESStateCache, FramebufferBindingsAndDeletion)
{
    GLuint framebuffer = 0;
    dispatch.gl.glGenFramebuffers(1, &framebuffer);
    // BindFramebuffer returns whether the binding changed. Target 0 is drawing and 1 is reading,
    // and they are cached apart, so binding the same framebuffer for reading still counts as a
    // change.
    EXPECT_TRUE(dispatch.BindFramebuffer(0, framebuffer));
    EXPECT_FALSE(dispatch.BindFramebuffer(0, framebuffer));
    EXPECT_TRUE(dispatch.BindFramebuffer(1, framebuffer));
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<int>(framebuffer));
    EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<int>(framebuffer));

    // Deletion has to clear both cached targets. GL falls back to 0 for a deleted framebuffer and
    // may hand the name out again, so a stale entry would suppress a bind that is needed.
    dispatch.DeleteFramebuffer(&framebuffer);
    EXPECT_EQ(framebuffer, kGLInvalidName);
    EXPECT_EQ(dispatch.GetFramebuffer(0), 0u);
    EXPECT_EQ(dispatch.GetFramebuffer(1), 0u);
    const int deletes = GL_CALLS(glDeleteFramebuffers);
    // The name is kGLInvalidName by now, and deleting that must not reach GL.
    dispatch.DeleteFramebuffer(&framebuffer);
    EXPECT_EQ(GL_CALLS(glDeleteFramebuffers), deletes);
}

TEST_F(GLESStateCache, OpenGLES2HasOneFramebufferTarget)
{
    // Replaces the OpenGL ES 3 context from SetUp with an OpenGL ES 2 one and initialises the
    // dispatch again for it.
    InitOn(kHostGLESApi2);
    GLuint framebuffer = 0;
    dispatch.gl.glGenFramebuffers(1, &framebuffer);
    // With a single target, binding for reading also changes the cached draw framebuffer, so
    // binding the same name for drawing afterwards is no change.
    EXPECT_TRUE(dispatch.BindFramebuffer(1, framebuffer));
    EXPECT_EQ(dispatch.GetFramebuffer(0), framebuffer);
    EXPECT_FALSE(dispatch.BindFramebuffer(0, framebuffer));
    dispatch.DeleteFramebuffer(&framebuffer);
}

TEST_F(GLESStateCache, TextureBindingsAndDeletion)
{
    GLuint texture = dispatch.CreateTexture(kGLTexDim2D);
    dispatch.BindTextureAtUnit(0, texture, kGLTexDim2D);
    dispatch.BindTextureAtUnit(5, texture, kGLTexDim2D);
    // Leaves a third unit active, so that every later access to unit 0 or 5 has to switch units
    // and the switch can be observed.
    dispatch.SetActiveTextureUnit(3);

    g_GLCallCount = 0;
    // Unit 5 already holds the texture, so the bind itself is dropped, but the unit still becomes
    // active: callers may rely on that for the calls that follow.
    dispatch.BindTextureAtUnit(5, texture, kGLTexDim2D);
    EXPECT_EQ(g_GLCallCount, 1) << "only the unit switch";
    dispatch.SetActiveTextureUnit(3);
    g_GLCallCount = 0;
    // The first value past the last unit, a negative unit and the first value past the last
    // capability: each must be turned away before it is used as an index into the cache.
    dispatch.BindTextureAtUnit(kGLMaxTextureUnits, texture, kGLTexDim2D);
    dispatch.BindSampler(-1, 0);
    dispatch.Enable(kGLCapCount);
    EXPECT_EQ(g_GLCallCount, 0) << "units and capabilities out of range are ignored";

    // The texture is bound on units 0 and 5. Both entries must be cleared, while unit 3 has to be
    // the active one again in the cache and in the driver.
    dispatch.DeleteTexture(&texture);
    EXPECT_EQ(texture, kGLInvalidName);
    EXPECT_EQ(dispatch.GetBoundTexture(0), 0u);
    EXPECT_EQ(dispatch.GetBoundTexture(5), 0u);
    EXPECT_EQ(dispatch.GetActiveTextureUnit(), 3);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    // GL reports the 2D binding of the active unit only, so unit 5 is made active before the
    // driver is asked about it.
    dispatch.SetActiveTextureUnit(5);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
}

TEST_F(GLESStateCache, DeletingABufferClearsEveryBindingThatHoldsIt)
{
    GLuint buffer = 0;
    dispatch.gl.glGenBuffers(1, &buffer);
    // Uses 63, the highest point that is accepted, so a loop that stops one short when clearing
    // would be caught. The indexed bind also sets the general uniform binding, which the check
    // below relies on.
    dispatch.BindBufferBase(kGLBufferUniform, 63, buffer);
    dispatch.BindArrayBuffer(buffer);
    dispatch.BindElementArrayBuffer(buffer);
    ASSERT_EQ(dispatch.GetBoundBuffer(kGLBufferUniform), buffer);

    // Exactly one more glBindBufferBase is expected during the deletion: the one that empties
    // point 63.
    const int baseBinds = GL_CALLS(glBindBufferBase);
    dispatch.DeleteBuffer(&buffer);
    EXPECT_EQ(buffer, kGLInvalidName);
    EXPECT_EQ(GL_CALLS(glBindBufferBase), baseBinds + 1);
    EXPECT_EQ(dispatch.GetBoundBuffer(kGLBufferArray), 0u);
    EXPECT_EQ(dispatch.GetBoundBuffer(kGLBufferElementArray), 0u);
    EXPECT_EQ(dispatch.GetBoundBuffer(kGLBufferUniform), 0u);
    GLint point = -1;
    // Asks the driver for the indexed binding, which the general uniform binding says nothing
    // about.
    CountingSlot<&GLEntryPointsGLES::glGetIntegeri_v>::real(GL_UNIFORM_BUFFER_BINDING, 63, &point);
    EXPECT_EQ(point, 0);
    // Points out of range are ignored rather than written past the cache.
    dispatch.BindBufferBase(kGLBufferUniform, 64, 0);
    dispatch.BindBufferBase(kGLBufferAtomicCounter, -1, 0);
}

TEST_F(GLESStateCache, IdenticalVertexAttributesReachGLOnce)
{
    GLuint buffer = 0;
    dispatch.gl.glGenBuffers(1, &buffer);
    g_GLCallCount = 0;
    // Attribute 2 with four normalised components of type index 2, which the query below shows as
    // GL_UNSIGNED_BYTE, a stride of 16 and an offset of 12.
    dispatch.SetVertexAttribute(2, buffer, kGLAttribNormalized, 4, 2, 16, 12);
    EXPECT_EQ(g_GLCallCount, 3) << "enable, bind the buffer, set the pointer";
    dispatch.SetVertexAttribute(2, buffer, kGLAttribNormalized, 4, 2, 16, 12);
    EXPECT_EQ(g_GLCallCount, 3);

    GLint value = -1;
    CountingSlot<&GLEntryPointsGLES::glGetVertexAttribiv>::real(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
    EXPECT_EQ(value, 1);
    CountingSlot<&GLEntryPointsGLES::glGetVertexAttribiv>::real(2, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_UNSIGNED_BYTE);

    // Only the offset moves, from 12 to 16. The pointer has to be set again, but the attribute is
    // already enabled, so the enable count stays at 1 up to the end of the test.
    dispatch.SetVertexAttribute(2, buffer, kGLAttribNormalized, 4, 2, 16, 16);
    EXPECT_EQ(GL_CALLS(glVertexAttribPointer), 2) << "a new offset sets the pointer again";
    dispatch.DisableVertexAttribute(2);
    dispatch.DisableVertexAttribute(2);
    EXPECT_EQ(GL_CALLS(glDisableVertexAttribArray), 1);
    // One past the last attribute: it must be ignored, as the unchanged enable count shows.
    dispatch.SetVertexAttribute(kGLMaxVertexAttributes, buffer, kGLAttribFloat, 4, 0, 16, 0);
    EXPECT_EQ(GL_CALLS(glEnableVertexAttribArray), 1);
    dispatch.DeleteBuffer(&buffer);
}

TEST_F(GLESStateCache, SamplersAndRenderbuffers)
{
    using GetSamplerParameter = void (*)(GLuint, GLenum, GLint*);
    // Looked up by name, and checked for null before its first use.
    const auto getSamplerParameter = reinterpret_cast<GetSamplerParameter>(GetGLProcAddress("glGetSamplerParameteriv"));
    ASSERT_NE(getSamplerParameter, nullptr);
    GLuint sampler = dispatch.CreateSampler(2, 1, 4);
    GLint value = 0;
    getSamplerParameter(sampler, GL_TEXTURE_MIN_FILTER, &value);
    // A mipmapping filter on a texture with no mipmaps would make it incomplete, so filter 2 has
    // to fall back to GL_LINEAR for minification.
    EXPECT_EQ(value, GL_LINEAR) << "trilinear without mipmaps";
    getSamplerParameter(sampler, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);

    dispatch.BindSampler(3, sampler);
    const GLuint name = sampler;
    dispatch.DeleteSampler(&sampler);
    EXPECT_EQ(sampler, kGLInvalidName);
    // The driver may reuse the deleted name. If the cache still held it for unit 3, the bind below
    // would be taken for a repeat and skipped, leaving the unit without a sampler.
    GLuint reused = dispatch.CreateSampler(0, 0, 0);
    const int binds = GL_CALLS(glBindSampler);
    dispatch.BindSampler(3, reused);
    EXPECT_EQ(GL_CALLS(glBindSampler), binds + 1) << "name " << name << " may come back; the unit holds none now";
    dispatch.DeleteSampler(&reused);

    GLuint renderbuffer = dispatch.CreateRenderbuffer(4, GL_RGBA8, 16, 8);
    dispatch.gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    using GetRenderbufferParameter = void (*)(GLenum, GLenum, GLint*);
    const auto getRenderbufferParameter =
        reinterpret_cast<GetRenderbufferParameter>(GetGLProcAddress("glGetRenderbufferParameteriv"));
    getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &value);
    // GL may give more samples than asked for, but never fewer, so the test must not expect
    // exactly 4.
    EXPECT_GE(value, 4);
    getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &value);
    EXPECT_EQ(value, 16);
    // The renderbuffer is still bound here, so its deletion must also leave the driver's binding
    // at 0.
    dispatch.DeleteRenderbuffer(&renderbuffer);
    EXPECT_EQ(renderbuffer, kGLInvalidName);
    EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), 0);
}

TEST_F(GLESStateCache, BufferCopiesAndTextureUpdatesKeepTheBindings)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GLuint source = dispatch.CreateBuffer(kGLBufferArray, sizeof(bytes), bytes, GL_STATIC_DRAW);
    GLuint destination = dispatch.CreateBuffer(kGLBufferArray, sizeof(bytes), nullptr, GL_STATIC_DRAW);
    // Copies 4 bytes from offset 2 of the source to offset 0 of the destination, so 1 to 8 arrive
    // as 3, 4, 5, 6.
    dispatch.CopyBuffer(source, destination, 2, 0, 4);
    // BindBuffer returns the GL target it bound to, which the map and unmap calls need.
    const GLenum target = dispatch.BindBuffer(destination, kGLBufferCopyWrite);
    const auto* mapped =
        static_cast<const uint8_t*>(dispatch.gl.glMapBufferRange(target, 0, sizeof(bytes), GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
    dispatch.gl.glUnmapBuffer(target);
    dispatch.DeleteBuffer(&source);
    dispatch.DeleteBuffer(&destination);

    // Updating a texture that is not bound leaves the unit's binding alone.
    GLuint bound = dispatch.CreateTexture(kGLTexDim2D);
    GLuint updated = dispatch.CreateTexture(kGLTexDim2D);
    dispatch.BindTextureAtUnit(2, bound, kGLTexDim2D);
    // TextureImage defines the texture bound on the active unit, so the second texture takes the
    // place of the first for its 2 x 2 image, and the first is bound again afterwards.
    dispatch.BindTexture(updated, kGLTexDim2D);
    const GLTextureFormatGLES& rgba = dispatch.formats.Texture(kTexFormatRGBA32);
    dispatch.TextureImage(GL_TEXTURE_2D, kGLTexDim2D, rgba, false, false, 0, 2, 2, 1, nullptr, 16);
    dispatch.BindTexture(bound, kGLTexDim2D);
    const uint8_t texel[4] = {9, 9, 9, 9};
    // Writes the single texel at (1, 1). Both this and the mipmap generation name a texture that
    // is not bound, so they have to bind it for a moment and then restore the other one.
    dispatch.TextureSubImage(updated, kGLTexDim2D, 0, 1, 1, 1, 1, rgba, false, texel, sizeof(texel));
    dispatch.GenerateMipmaps(updated, kGLTexDim2D);
    // Asked of the driver and of the cache: restoring only one of them would make a later bind go
    // wrong.
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(bound));
    EXPECT_EQ(dispatch.GetBoundTexture(2), bound);
    EXPECT_EQ(dispatch.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    dispatch.DeleteTexture(&bound);
    dispatch.DeleteTexture(&updated);
}

TEST_F(GLESStateCache, DrawsPickTheirEntryPointByInstancesAndBaseVertex)
{
    ASSERT_TRUE(GetGraphicsCaps().hasInstancing);
    // Depends on the driver, so the expected entry points below are chosen by it. The capabilities
    // are left as found because these draws do reach GL.
    const bool baseVertex = GetGraphicsCaps().gles.hasBaseVertex;
    const uint16_t indices[3] = {0, 1, 2};
    GLuint buffer = dispatch.CreateBuffer(kGLBufferElementArray, sizeof(indices), indices, GL_STATIC_DRAW);
    dispatch.BindElementArrayBuffer(buffer);
    // References to the live counters: each case can point at the one it expects, and the loop can
    // tell them apart by address.
    int& plain = GL_CALLS(glDrawElements);
    int& instanced = GL_CALLS(glDrawElementsInstanced);
    int& based = GL_CALLS(glDrawElementsBaseVertex);
    int& instancedBased = GL_CALLS(glDrawElementsInstancedBaseVertex);
    // (instances, base vertex) -> the one entry point that draws.
    const struct
    {
        // An instance count of 0 is expected to draw through the plain call, just like 1.
        int instances;
        int baseVertex;
        int* expected;
    } cases[] = {
        {1, 0, &plain},
        {0, 0, &plain},
        {3, 0, &instanced},
        {1, 4, baseVertex ? &based : &plain},
        {3, 4, baseVertex ? &instancedBased : &instanced},
    };
    for (const auto& c : cases)
    {
        // The counters keep running from case to case, so each draw is judged by the difference it
        // makes: 1 for the expected entry point and 0 for the other three.
        const int before[4] = {plain, instanced, based, instancedBased};
        dispatch.DrawElements(0, 0, 3, c.baseVertex, c.instances);
        const int* counters[4] = {&plain, &instanced, &based, &instancedBased};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*counters[i] - before[i], counters[i] == c.expected ? 1 : 0)
                << c.instances << " instances, base vertex " << c.baseVertex << ", entry point " << i;
    }
    dispatch.DrawArrays(5, 0, 3, 1);
    dispatch.DrawArrays(5, 0, 3, 2);
    EXPECT_EQ(GL_CALLS(glDrawArrays), 1);
    EXPECT_EQ(GL_CALLS(glDrawArraysInstanced), 1);
    dispatch.DeleteBuffer(&buffer);
}

namespace
{
// The named calls of a context with direct state access, which the test
// contexts lack: each records its call, with the object named, in order.
struct NamedCalls
{
    // Static, because GL entry points are plain functions without an object to write to; every
    // test that installs them shares it.
    static inline std::vector<std::string> log;
    static void Add(const char* call, GLuint name) { log.push_back(std::string(call) + " " + std::to_string(name)); }
    // Creation functions hand out fixed names, 70 for textures, 80 for buffers and 90 for
    // renderbuffers, so later log entries show which kind of object was passed on. The creation
    // itself is logged with 0, as it is given no name.
    static void GL_APIENTRY CreateTextures(GLenum target, GLsizei, GLuint* names)
    {
        *names = 70;
        Add(target == GL_TEXTURE_3D ? "CreateTextures3D" : "CreateTextures", 0);
    }
    static void GL_APIENTRY TextureStorage2D(GLuint name, GLsizei levels, GLenum, GLsizei, GLsizei)
    {
        Add(("TextureStorage2D levels=" + std::to_string(levels)).c_str(), name);
    }
    static void GL_APIENTRY TextureStorage3D(GLuint name, GLsizei, GLenum, GLsizei, GLsizei, GLsizei)
    {
        Add("TextureStorage3D", name);
    }
    static void GL_APIENTRY TextureParameteri(GLuint name, GLenum parameter, GLint value)
    {
        // Other parameters are left out of the log, so the tests depend on the minification filter
        // only and not on which further parameters are set.
        if (parameter == GL_TEXTURE_MIN_FILTER)
            Add(value == GL_NEAREST_MIPMAP_NEAREST ? "MinFilterMipmapped" : "MinFilter", name);
    }
    static void GL_APIENTRY GenerateTextureMipmap(GLuint name) { Add("GenerateTextureMipmap", name); }
    static void GL_APIENTRY CreateBuffers(GLsizei, GLuint* names)
    {
        *names = 80;
        Add("CreateBuffers", 0);
    }
    static void GL_APIENTRY BufferData(GLuint name, GLsizeiptr, const void*, GLenum) { Add("BufferData", name); }
    static void GL_APIENTRY BufferSubData(GLuint name, GLintptr, GLsizeiptr, const void*)
    {
        Add("BufferSubData", name);
    }
    // Returns null because there is no memory behind the name; the caller here must not use the
    // pointer.
    static void* GL_APIENTRY MapRange(GLuint name, GLintptr, GLsizeiptr, GLbitfield)
    {
        Add("MapRange", name);
        return nullptr;
    }
    static GLboolean GL_APIENTRY Unmap(GLuint name)
    {
        Add("Unmap", name);
        return GL_TRUE;
    }
    static void GL_APIENTRY FlushRange(GLuint name, GLintptr, GLsizeiptr) { Add("FlushRange", name); }
    static void GL_APIENTRY CreateRenderbuffers(GLsizei, GLuint* names)
    {
        *names = 90;
        Add("CreateRenderbuffers", 0);
    }
    static void GL_APIENTRY RenderbufferStorage(GLuint name, GLenum, GLsizei, GLsizei) { Add("Storage", name); }
    static void GL_APIENTRY RenderbufferStorageMultisample(GLuint name, GLsizei samples, GLenum, GLsizei, GLsizei)
    {
        Add(("StorageMultisample samples=" + std::to_string(samples)).c_str(), name);
    }

    // Empties the log and overwrites the slots. It has to run after the dispatch is initialised,
    // which would otherwise fill them with what the driver exports.
    static void Install(GLEntryPointsGLES& gl)
    {
        log.clear();
        gl.glCreateTextures = &CreateTextures;
        gl.glTextureStorage2D = &TextureStorage2D;
        gl.glTextureStorage3D = &TextureStorage3D;
        gl.glTextureParameteri = &TextureParameteri;
        gl.glGenerateTextureMipmap = &GenerateTextureMipmap;
        gl.glCreateBuffers = &CreateBuffers;
        gl.glNamedBufferData = &BufferData;
        gl.glNamedBufferSubData = &BufferSubData;
        gl.glMapNamedBufferRange = &MapRange;
        gl.glUnmapNamedBuffer = &Unmap;
        gl.glFlushMappedNamedBufferRange = &FlushRange;
        gl.glCreateRenderbuffers = &CreateRenderbuffers;
        gl.glNamedRenderbufferStorage = &RenderbufferStorage;
        gl.glNamedRenderbufferStorageMultisample = &RenderbufferStorageMultisample;
    }
};

class GLESDirectStateAccess : public GLESStateCache
{
protected:
    // Calls the SetUp of GLESDispatchTest directly, passing over the one of GLESStateCache, so
    // that the named calls are in the table before the counters are laid over it and the counters
    // go in only once.
    void SetUp() override
    {
        GLESDispatchTest::SetUp();
        if (IsSkipped())
            return;
        NamedCalls::Install(dispatch.gl);
        InstallCountingEntryPoints(dispatch.gl);
        // Allows the sample counts of 4 and 2 in the tests to arrive at the multisampled storage
        // call.
        GetGraphicsCaps().hasMultiSample = true;
    }
    // Made with the fixture object, before SetUp runs, so it also takes back the capabilities that
    // SetUp and the tests change.
    ScopedCaps caps;
};
} // namespace

// The core form creates objects by name and never binds them.
TEST_F(GLESDirectStateAccess, AtTheCoreLevelObjectsAreCreatedAndFilledByNameWithoutBinding)
{
    // Level 2 selects the core form and level 1, in the next test, the extension form.
    GetGraphicsCaps().gles.directStateAccess = 2;
    EXPECT_EQ(dispatch.CreateTexture(kGLTexDim3D), 70u);
    // Three levels with generation asked for must log a mipmapped filter and a generation; the
    // single level after it must log a plain filter and no generation.
    dispatch.AllocateTextureLevels(70, kGLTexDim2D, 3, kTexFormatRGBA32, false, 8, 8, 1, true);
    dispatch.AllocateTextureLevels(70, kGLTexDim2D, 1, kTexFormatRGBAFloat, false, 3, 4, 1, false);
    GLuint buffer = dispatch.CreateBuffer(kGLBufferArray, 16, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(buffer, 80u);
    dispatch.BufferSubData(buffer, kGLBufferArray, 0, 4, "abc");
    dispatch.MapBufferRange(buffer, kGLBufferArray, 0, 4, GL_MAP_WRITE_BIT);
    dispatch.FlushMappedBufferRange(buffer, kGLBufferArray, 0, 4);
    dispatch.UnmapBuffer(buffer, kGLBufferArray);
    // One sample has to use the plain storage call and four the multisampled one.
    EXPECT_EQ(dispatch.CreateRenderbuffer(1, GL_RGBA8, 4, 4), 90u);
    EXPECT_EQ(dispatch.CreateRenderbuffer(4, GL_RGBA8, 4, 4), 90u);

    EXPECT_EQ(NamedCalls::log,
              (std::vector<std::string>{"CreateTextures3D 0", "TextureStorage2D levels=3 70", "MinFilterMipmapped 70",
                                        "GenerateTextureMipmap 70", "TextureStorage2D levels=1 70", "MinFilter 70",
                                        "CreateBuffers 0", "BufferData 80", "BufferSubData 80", "MapRange 80",
                                        "FlushRange 80", "Unmap 80", "CreateRenderbuffers 0", "Storage 90",
                                        "CreateRenderbuffers 0", "StorageMultisample samples=4 90"}));
    // The other half of the rule: no classic generation, binding or storage call may run beside
    // the named ones.
    EXPECT_EQ(GL_CALLS(glGenTextures) + GL_CALLS(glGenBuffers) + GL_CALLS(glGenRenderbuffers), 0);
    EXPECT_EQ(GL_CALLS(glBindTexture) + GL_CALLS(glBindBuffer) + GL_CALLS(glBindRenderbuffer), 0);
    EXPECT_EQ(GL_CALLS(glTexStorage2D) + GL_CALLS(glBufferData) + GL_CALLS(glRenderbufferStorage), 0);
}

// The extension's form names objects made the classic way, after a bind that
// creates them; updates are by name alone.
TEST_F(GLESDirectStateAccess, AtTheExtensionLevelObjectsAreBoundOnceThenFilledByName)
{
    GetGraphicsCaps().gles.directStateAccess = 1;
    GLuint buffer = dispatch.CreateBuffer(kGLBufferArray, 16, nullptr, GL_STATIC_DRAW);
    // A name other than 80 shows that the buffer came from glGenBuffers and not from the named
    // creation call.
    EXPECT_NE(buffer, 80u);
    EXPECT_EQ(GL_CALLS(glGenBuffers), 1);
    EXPECT_EQ(GL_CALLS(glBindBuffer), 1);
    // The bind count must still be 1 after these two calls, since the buffer has existed since its
    // first bind and can be addressed by name.
    dispatch.BufferSubData(buffer, kGLBufferArray, 0, 4, "abc");
    dispatch.UnmapBuffer(buffer, kGLBufferArray);
    EXPECT_EQ(GL_CALLS(glBindBuffer), 1);
    EXPECT_EQ(GL_CALLS(glBufferData) + GL_CALLS(glBufferSubData) + GL_CALLS(glUnmapBuffer), 0);

    GLuint renderbuffer = dispatch.CreateRenderbuffer(2, GL_RGBA8, 4, 4);
    EXPECT_EQ(GL_CALLS(glGenRenderbuffers), 1);
    EXPECT_EQ(GL_CALLS(glBindRenderbuffer), 2);
    // Only the object is made the classic way; its storage has to come from the named call, which
    // the log shows.
    EXPECT_EQ(GL_CALLS(glRenderbufferStorageMultisample), 0);
    const std::string name = std::to_string(buffer);
    EXPECT_EQ(NamedCalls::log,
              (std::vector<std::string>{"BufferData " + name, "BufferSubData " + name, "Unmap " + name,
                                        "StorageMultisample samples=2 " + std::to_string(renderbuffer)}));
    // Textures have no extension path: they are made the classic way.
    GLuint texture = dispatch.CreateTexture(kGLTexDim2D);
    EXPECT_EQ(GL_CALLS(glGenTextures), 1);
    dispatch.DeleteTexture(&texture);
    dispatch.gl.glDeleteBuffers(1, &buffer);
    dispatch.gl.glDeleteRenderbuffers(1, &renderbuffer);
}

// Without direct state access the levels are defined on the active unit,
// whose binding is put back.
TEST_F(GLESStateCache, AllocatedTextureLevelsKeepTheActiveUnitsBinding)
{
    ScopedCaps caps;
    GLuint bound = dispatch.CreateTexture(kGLTexDim2D);
    dispatch.BindTextureAtUnit(3, bound, kGLTexDim2D);
    // Runs both ways of defining levels: one glTexStorage2D call for all three, or one
    // glTexImage2D call for each.
    for (bool storage : {true, false})
    {
        GetGraphicsCaps().gles.hasTextureStorage = storage;
        GLuint texture = dispatch.CreateTexture(kGLTexDim2D);
        // Zeroed on every pass, so that the counts of one way do not carry over to the other.
        GL_CALLS(glTexStorage2D) = GL_CALLS(glTexImage2D) = 0;
        // Starting from 8 x 4, the three levels are 8 x 4, 4 x 2 and 2 x 1.
        dispatch.AllocateTextureLevels(texture, kGLTexDim2D, 3, kTexFormatRGBA32, false, 8, 4, 1, false);
        EXPECT_EQ(GL_CALLS(glTexStorage2D), storage ? 1 : 0);
        EXPECT_EQ(GL_CALLS(glTexImage2D), storage ? 0 : 3);
        EXPECT_EQ(dispatch.GetActiveTextureUnit(), 3);
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(bound));
        // The third level (2 x 1) is there and complete: a framebuffer can
        // draw into it.
        GLuint framebuffer = 0;
        dispatch.gl.glGenFramebuffers(1, &framebuffer);
        dispatch.BindFramebuffer(0, framebuffer);
        dispatch.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 2);
        EXPECT_EQ(dispatch.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Unbound before its deletion, so that the next pass starts from the default framebuffer.
        dispatch.BindFramebuffer(0, 0);
        dispatch.DeleteFramebuffer(&framebuffer);
        EXPECT_EQ(dispatch.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        dispatch.DeleteTexture(&texture);
    }
    dispatch.DeleteTexture(&bound);
}

// A context without 3D textures may lack the 3D upload call altogether.
TEST_F(GLESStateCache, WithoutThreeDimensionalTexturesA3DSubImageIsSkipped)
{
    ScopedCaps caps;
    GetGraphicsCaps().has3DTexture = false;
    const uint8_t texel[4] = {1, 2, 3, 4};
    // The method has to return on the capability alone, before it reaches a slot that may be
    // empty; no texture is needed for that, so 0 is passed.
    dispatch.TextureSubImage(0, kGLTexDim3D, 0, 0, 0, 1, 1, dispatch.formats.Texture(kTexFormatRGBA32), false, texel,
                             sizeof(texel));
    EXPECT_EQ(GL_CALLS(glTexSubImage3D), 0);
}
