/*
 * Checks what the GLES dispatch layer reports when GL refuses something: incomplete framebuffers,
 * shaders that fail to compile, programs that fail to link and messages from the driver's debug
 * output. Each test provokes a failure or feeds in a message, then searches the captured log for
 * the expected text. Call counters and fake entry points show which route to GL was taken. The
 * checks also cover state left behind, such as restored bindings, invalidated names and a
 * forgotten current program.
 */
#include "Runtime/GfxDevice/GLES/GLDebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"

#include <string>
#include <vector>

namespace
{
// A valid vertex stage that outputs nothing but uv. It serves as the shader that compiles, and as
// the half of a program whose fragment stage asks for an input it does not provide.
const char* const kVertexSource = "#version 300 es\n"
                                  "out vec2 uv;\n"
                                  "void main() { uv = vec2(0.0); gl_Position = vec4(0.0); }\n";
} // namespace

using GLESDiagnostics = GLESDispatchTest;

TEST_F(GLESDiagnostics, FramebufferWithoutAttachmentsReportsMissingAttachment)
{
    GLuint framebuffer = 0;
    dispatch.gl.glGenFramebuffers(1, &framebuffer);
    // The status check has to bind the framebuffer to examine it, so the earlier binding is noted
    // here to compare with afterwards.
    const GLuint previous = dispatch.GetFramebuffer(0);
    {
        LogCapture log;
        EXPECT_FALSE(dispatch.CheckFramebufferStatus(framebuffer, 0));
        EXPECT_TRUE(log.Lines().empty()) << "without bit 0 a failure is silent";
    }
    LogCapture log;
    EXPECT_FALSE(dispatch.CheckFramebufferStatus(framebuffer, 1));
    EXPECT_TRUE(log.Contains("OPENGL ERROR, framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT"));
    EXPECT_TRUE(log.Contains("Detailed description:"));
    // With nothing attached, the description has no attachment to list.
    EXPECT_FALSE(log.Contains("GL_COLOR_ATTACHMENT"));
    EXPECT_EQ(dispatch.GetFramebuffer(0), previous) << "the previous framebuffer is bound again";
    EXPECT_TRUE(dispatch.CheckFramebufferStatus(HostGetSystemFramebuffer(), 1));
    dispatch.DeleteFramebuffer(&framebuffer);
}

TEST_F(GLESDiagnostics, FailingFramebufferDescribesOnlyItsAttachments)
{
    GLuint framebuffer = 0, texture = 0;
    dispatch.gl.glGenFramebuffers(1, &framebuffer);
    dispatch.gl.glGenTextures(1, &texture);
    dispatch.BindTextureAtUnit(0, texture, kGLTexDim2D);
    dispatch.BindFramebuffer(0, framebuffer);
    // A texture without images is an incomplete attachment.
    dispatch.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Attachment 1 is left empty between 0 and 2, so a description that stopped at the first gap
    // would miss this one.
    dispatch.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, texture, 0);
    // The failing framebuffer is unbound again, so the check has to find it by the name it is
    // given.
    dispatch.BindFramebuffer(0, HostGetSystemFramebuffer());

    LogCapture log;
    EXPECT_FALSE(dispatch.CheckFramebufferStatus(framebuffer, 1));
    const std::string name = std::to_string(texture);
    EXPECT_TRUE(log.Contains("OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT"));
    EXPECT_TRUE(log.Contains("GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" + name));
    EXPECT_TRUE(log.Contains("GL_COLOR_ATTACHMENT2 Type:GL_TEXTURE Value:" + name));
    EXPECT_FALSE(log.Contains("GL_COLOR_ATTACHMENT1"));
    EXPECT_FALSE(log.Contains("GL_DEPTH_ATTACHMENT"));
    dispatch.DeleteFramebuffer(&framebuffer);
    dispatch.DeleteTexture(&texture);
}

TEST_F(GLESDiagnostics, CompileFailurePrintsSourceStageAndLog)
{
    // Three characters and 2497 more make a line of 2500, which must come out in pieces of 1023,
    // 1023 and 454.
    const std::string longComment = "// " + std::string(2497, 'x');
    const std::string source = "#version 300 es\n" + longComment + "\nvoid main() { undeclared = 1.0; }\n";
    LogCapture log;
    GLuint shader = dispatch.CompileShader(4, source.c_str());
    EXPECT_FALSE(dispatch.CheckShader(&shader));
    // The check takes the shader by pointer because it overwrites a failed name with the invalid
    // one.
    EXPECT_EQ(shader, kGLInvalidName);

    const std::vector<std::string> lines = log.Lines();
    std::vector<size_t> lengths;
    // A trailing newline is left out of the length, so the pieces can be compared by their text
    // alone.
    for (const std::string& line : lines)
        lengths.push_back(line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0));
    EXPECT_TRUE(log.Contains("-------- Shader compilation failed"));
    EXPECT_TRUE(log.Contains("-------- failed compiling:"));
    EXPECT_TRUE(log.Contains("fragment evaluation shader"));
    EXPECT_TRUE(log.Contains("-------- GLSL error:"));
    EXPECT_TRUE(log.Contains("undeclared"));
    // The 2500-character line is printed in pieces of at most 1023.
    bool split = false;
    // Writing i + 2 on the left avoids size() - 2, which would wrap around to a huge number for
    // fewer than two lines.
    for (size_t i = 0; i + 2 < lengths.size(); ++i)
        split |= lengths[i] == 1023 && lengths[i + 1] == 1023 && lengths[i + 2] == 454;
    EXPECT_TRUE(split);

    GLuint good = dispatch.CompileShader(0, kVertexSource);
    EXPECT_TRUE(dispatch.CheckShader(&good));
    dispatch.DeleteShader(&good);
}

TEST_F(GLESDiagnostics, LinkFailureDeletesTheCurrentProgram)
{
    InstallCountingEntryPoints(dispatch.gl);
    GLuint vertex = dispatch.CompileShader(0, kVertexSource);
    // The fragment stage reads a varying the vertex stage never writes.
    GLuint fragment = dispatch.CompileShader(4, "#version 300 es\nprecision mediump float;\nin vec3 missing;\n"
                                                "out vec4 color;\nvoid main() { color = vec4(missing, 1.0); }\n");
    ASSERT_TRUE(dispatch.CheckShader(&vertex));
    ASSERT_TRUE(dispatch.CheckShader(&fragment));
    // The three zeros stand for the stages between vertex and fragment that this program does not
    // have.
    GLuint program = dispatch.CreateProgram(vertex, 0, 0, 0, fragment);
    // CheckProgram overwrites program on failure, so the name is kept for the check at the end.
    const GLuint programName = program;
    dispatch.UseProgram(program);
    dispatch.LinkProgram(program);

    LogCapture log;
    EXPECT_FALSE(dispatch.CheckProgram(&program));
    EXPECT_EQ(program, kGLInvalidName);
    EXPECT_TRUE(log.Contains("-------- GLSL link error: "));
    EXPECT_EQ(dispatch.GetProgram(), 0u);

    // Using the old name again must reach GL. If the dispatch still took the deleted program for
    // the current one, it would skip the call and the count would not move.
    const int uses = GL_CALLS(glUseProgram);
    dispatch.UseProgram(programName);
    EXPECT_EQ(GL_CALLS(glUseProgram), uses + 1);
    dispatch.UseProgram(0);
    dispatch.DeleteShader(&vertex);
    dispatch.DeleteShader(&fragment);
}

namespace
{
// Named framebuffer queries of a context with direct state access: the
// framebuffer asked about, and one texture at colour attachment 1.
struct NamedFramebufferQueries
{
    // The name given to the latest query, so a test can tell that its framebuffer was asked about
    // directly.
    static inline GLuint asked = 0;
    static GLenum GL_APIENTRY CheckStatus(GLuint framebuffer, GLenum)
    {
        asked = framebuffer;
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    static void GL_APIENTRY Attachment(GLuint framebuffer, GLenum attachment, GLenum parameter, GLint* value)
    {
        asked = framebuffer;
        // An absent attachment answers 0, which is GL_NONE as an object type. The present one
        // answers GL_TEXTURE for its type and 7 for other parameters, the value the log must show.
        const bool present = attachment == GL_COLOR_ATTACHMENT1;
        *value = !present ? 0 : parameter == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ? GL_TEXTURE : 7;
    }
};
} // namespace

TEST_F(GLESDiagnostics, WithDirectStateAccessTheFramebufferIsCheckedByNameWithoutBinding)
{
    ScopedCaps caps;
    GetGraphicsCaps().gles.directStateAccess = 1;
    GetGraphicsCaps().maxMRTs = 4;
    dispatch.gl.glCheckNamedFramebufferStatus = &NamedFramebufferQueries::CheckStatus;
    dispatch.gl.glGetNamedFramebufferAttachmentParameteriv = &NamedFramebufferQueries::Attachment;
    // Installed after the two fakes, because the counters forward to whatever functions the table
    // holds at that moment.
    InstallCountingEntryPoints(dispatch.gl);

    LogCapture log;
    // No framebuffer 55 was generated; the answers about it come from the fakes.
    EXPECT_FALSE(dispatch.CheckFramebufferStatus(55, 1));
    EXPECT_EQ(NamedFramebufferQueries::asked, 55u);
    EXPECT_EQ(GL_CALLS(glBindFramebuffer), 0);
    EXPECT_EQ(GL_CALLS(glCheckFramebufferStatus), 0);
    EXPECT_TRUE(log.Contains("OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT"));
    EXPECT_TRUE(log.Contains("GL_COLOR_ATTACHMENT1 Type:GL_TEXTURE Value:7"));
    EXPECT_FALSE(log.Contains("GL_DEPTH_ATTACHMENT"));
}

namespace
{
// Debug output installed on the test's context for one test, and taken down
// again so that later tests print nothing of the driver's.
class GLESDebugOutput : public GLESDiagnostics
{
protected:
    void SetUp() override
    {
        GLESDiagnostics::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested for
        // here before the context is used.
        if (IsSkipped())
            return;
        // Both are tested, since a loader may return a function pointer for an entry point the
        // context does not support.
        if (!dispatch.gl.glDebugMessageCallback || !dispatch.HasExtension("GL_KHR_debug"))
            ORVEX_SKIP_WITHOUT_GLES() << "the context has no debug output";
        GetGraphicsCaps().gles.hasDebugOutput = true;
        GetGraphicsCaps().gles.hasKHRDebug = true;
    }
    // This also runs after a skipped SetUp, hence the test for the callback function. The
    // capabilities are disabled through the dispatch, so that its cached state stays in step with
    // GL.
    void TearDown() override
    {
        if (dispatch.gl.glDebugMessageCallback)
            dispatch.gl.glDebugMessageCallback(nullptr, nullptr);
        dispatch.Disable(kGLCapDebugOutput);
        dispatch.Disable(kGLCapDebugOutputSynchronous);
    }
    ScopedCaps caps;
};
} // namespace

TEST_F(GLESDebugOutput, ADriverMessageIsPrintedWithTheRecordedCallSite)
{
    dispatch.GetDebugOutput().Install();
    EXPECT_TRUE(dispatch.IsEnabledCached(kGLCapDebugOutput));
    EXPECT_TRUE(dispatch.IsEnabledCached(kGLCapDebugOutputSynchronous));
    // The call site is filled in by hand, and the message must repeat all three of its parts.
    dispatch.GetDebugOutput().GetCallSite() = {"glBindTexture", "Draw.cpp", 42};
    LogCapture log;
    // 0x1234 is not a texture target, so GL raises an error. With synchronous output the message
    // arrives before the call returns, so the log can be checked straight away.
    dispatch.gl.glBindTexture(0x1234, 0);
    // The error raised on purpose is cleared, so that later checks do not find it.
    while (dispatch.gl.glGetError() != GL_NO_ERROR)
    {
    }
    ASSERT_EQ(log.Count("OPENGL DEBUG: OpenGL: error(high) "), 1) << log.Text();
    EXPECT_TRUE(log.Contains(" (Draw.cpp:42, glBindTexture)"));
}

TEST_F(GLESDebugOutput, OnlyTheClearMessageOfTheQuirkIsDropped)
{
    struct Case
    {
        bool quirk;
        GLuint id;
        const char* function;
        bool printed;
    };
    // Only the first row meets all the conditions for dropping: the quirk, the ID and glClear.
    // Each other row changes one of them and must be printed; the last also covers a call site
    // without a function name.
    const Case cases[] = {
        {true, 131222, "glClear", false}, {false, 131222, "glClear", true}, {true, 131222, "glDrawArrays", true},
        {true, 131223, "glClear", true},  {true, 131222, nullptr, true},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gles.hasClearDebugMessageQuirk = c.quirk;
        const GLDebugOutputGLES::CallSite site{c.function, nullptr, 0};
        LogCapture log;
        // The handler is called directly, so the driver need not produce these messages. The call
        // site travels as the user pointer, and its null strings are printed as empty text, giving
        // "(:0, glClear)".
        GLDebugOutputGLES::OnMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PERFORMANCE, c.id, GL_DEBUG_SEVERITY_MEDIUM, 4,
                                     "slow", &site);
        const std::string expected = "OPENGL DEBUG: OpenGL: performance(medium) " + std::to_string(c.id) +
                                     ": slow (:0, " + (c.function ? c.function : "") + ")";
        EXPECT_EQ(log.Count(expected), c.printed ? 1 : 0) << c.id << " " << (c.function ? c.function : "null");
    }
}

TEST_F(GLESDebugOutput, InstallAndInsertFollowTheDebugFlags)
{
    InstallCountingEntryPoints(dispatch.gl);
    dispatch.GetDebugOutput().Install();
    EXPECT_EQ(GL_CALLS(glDebugMessageControl), 5) << "with notifications three more types are silenced";
    dispatch.GetDebugOutput().Insert("marker");
    EXPECT_EQ(GL_CALLS(glDebugMessageInsert), 1);

    // Switches off what the first Install enabled, so that the cached state checked below reflects
    // the second Install alone.
    TearDown();
    GetGraphicsCaps().gles.hasKHRDebug = false;
    dispatch.GetDebugOutput().Install();
    // The counter keeps running across both installs: five calls from the first and two from the
    // second, which has no notifications to silence.
    EXPECT_EQ(GL_CALLS(glDebugMessageControl), 5 + 2);
    EXPECT_FALSE(dispatch.IsEnabledCached(kGLCapDebugOutput));

    GetGraphicsCaps().gles.hasDebugOutput = false;
    dispatch.GetDebugOutput().Insert("marker");
    EXPECT_EQ(GL_CALLS(glDebugMessageInsert), 1) << "nothing is inserted without debug output";
}
