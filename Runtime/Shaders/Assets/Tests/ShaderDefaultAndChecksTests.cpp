/*
 * Checks the default shader that stands in for ones that cannot run, and the checks put off until
 * after a frame. The fixture serves an error shader through the built-in object finder.
 * Unsupported shaders share its run-time shader by pointer, so the tests compare pointers to see
 * who is on the default. Shaders suspected during drawing are queued for a re-check or a demotion,
 * and ProcessPendingShaderChecks acts on both queues later. Device capabilities are global, so
 * tests that change them put them back.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lumacode::ShaderText;

// The finder is a plain function pointer and cannot carry the fixture with it, so the shader it
// serves is held here.
Shader* gBuiltinErrorShader = nullptr;

Object* FindTestErrorShader(int classID, const char* name)
{
    // Both the class and the exact name must match; any other request gets null, as if the object
    // did not exist.
    return classID == Shader::kClassID && std::string(name) == "Internal-ErrorShader.shader" ? gBuiltinErrorShader
                                                                                             : nullptr;
}

// The error shader served as the built-in one; the shared default is released
// with the fixture.
class DefaultShaderTest : public ShaderAssetTest
{
protected:
    DefaultShaderTest()
    {
        // The base fixture is complete by now, so the name map and the device exist while this
        // shader is built. It must be set before the finder can be asked for it.
        gBuiltinErrorShader = &MakeShader(ShaderText("Hidden/InternalErrorShader", RunnableSubShader()));
        SetBuiltinObjectFinder(&FindTestErrorShader);
    }
    ~DefaultShaderTest() override
    {
        // This has to run before the base destructor deletes the shaders, as the error shader is
        // one of them. Removing the finder and clearing the pointer keeps later tests from being
        // handed a deleted shader.
        Shader::DeleteDefaultShader();
        SetBuiltinObjectFinder(nullptr);
        gBuiltinErrorShader = nullptr;
    }
};

// An OpenGL ES device keeping the "gles " sub-programs, so that a variant it
// cannot run fails when it is first drawn rather than while it is built.
class FailingVariantDevice : public ShaderTestDevice
{
public:
    FailingVariantDevice() : ShaderTestDevice(kGfxRendererOpenGLES20)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The first keyword and the count are saved because the capabilities are shared by the
        // whole process. The count of 1 makes "gles " the sole platform in effect, and the
        // destructor restores both.
        m_SavedKeyword = caps.shaderPlatformKeywords[0];
        m_SavedCount = caps.shaderPlatformKeywordCount;
        caps.shaderPlatformKeywords[0] = "gles ";
        caps.shaderPlatformKeywordCount = 1;
    }
    ~FailingVariantDevice() override
    {
        GetGraphicsCaps().shaderPlatformKeywords[0] = m_SavedKeyword;
        GetGraphicsCaps().shaderPlatformKeywordCount = m_SavedCount;
    }

private:
    const char* m_SavedKeyword;
    int32_t m_SavedCount;
};

TEST_F(DefaultShaderTest, APassLeftWithoutProgramsDrawsWithTheErrorShadersAndIsDemotedAfterTheFrame)
{
    const Shader* error = Shader::GetDefault();
    const Lumacode::PassState& errorPass = error->GetShaderInstance()->GetSubShader(0).GetPass(0).GetState();
    // The error shader's program is fetched before the failing device is created, so the later
    // comparison is with the one built on the fixture's device.
    const GpuProgram* errorVertex = errorPass.GetProgram(kShaderVertex)->GetSubProgram(0)->GetGpuProgram();
    ASSERT_NE(errorVertex, nullptr);

    FailingVariantDevice gles;
    // The FOG_EXP2 vertex variant fails on the device; excluding it leaves
    // the fragment program with nothing.
    Shader& failing = MakeShader(ShaderText("Failing", R"(SubShader { Pass {
        Program "vp" {
            SubProgram "gles " { Keywords { "FOG_LINEAR" } "!!GLES vp" }
            SubProgram "gles " { Keywords { "FOG_EXP2" } "!!GLES BROKEN" }
        }
        Program "fp" { SubProgram "gles " { Keywords { "FOG_EXP2" } "!!GLES fp" } }
    } })"));
    ASSERT_TRUE(failing.IsSupported());
    Material* material = Material::CreateMaterial(failing, 0);
    // FOG_EXP2 picks the vertex variant that fails. The fragment program has no variant but
    // FOG_EXP2, so dropping that set leaves nothing to fall back on within the pass.
    material->SetShaderKeywords("FOG_EXP2");

    material->SetPass(0, *Lumacode::GetGlobalShaderState(), 0);
    EXPECT_EQ(gles.boundVertex, errorVertex);
    EXPECT_TRUE(failing.IsSupported()) << "checked after the frame, not during the draw";
    // Drawing has already used the error shader's program, but the shader itself changes over only
    // here. That keeps its run-time shader in place while a draw may still be using it.
    ProcessPendingShaderChecks();
    EXPECT_FALSE(failing.IsSupported());
    EXPECT_EQ(failing.GetShaderInstance(), error->GetShaderInstance());
    // This fixture keeps shaders but not materials, so the material is deleted by hand.
    DeleteObject(material);
}

TEST_F(DefaultShaderTest, UnsupportedShadersUseTheErrorShadersRunTimeShader)
{
    Shader* error = Shader::GetDefault();
    ASSERT_EQ(error, gBuiltinErrorShader);
    EXPECT_FALSE(error->IsSupported()) << "it holds the shared default itself";

    LogCapture log;
    Shader& bad = MakeShader("nonsense");
    EXPECT_EQ(bad.GetShaderInstance(), error->GetShaderInstance());
    EXPECT_GT(bad.GetPassCount(), 0);
    Shader& fresh = MakeShader();
    EXPECT_EQ(fresh.GetShaderInstance(), error->GetShaderInstance()) << "a new shader starts on the default";

    // Deleting the default clears the pointer in each shader that shares it, so none is left
    // pointing at freed memory.
    Shader::DeleteDefaultShader();
    EXPECT_EQ(error->GetShaderInstance(), nullptr);
    EXPECT_EQ(bad.GetShaderInstance(), nullptr);
    EXPECT_EQ(Lumacode::GetShaderNameBeingLoaded(), "") << "the parser's current name goes with the graphics";
}

TEST_F(DefaultShaderTest, WithoutTheBuiltinErrorShaderUnsupportedShadersHaveNoRunTimeShader)
{
    SetBuiltinObjectFinder(nullptr);
    EXPECT_EQ(Shader::GetDefault(), nullptr);
    LogCapture log;
    Shader& bad = MakeShader("nonsense");
    EXPECT_EQ(bad.GetShaderInstance(), nullptr);
    // Loading must cope with having no run-time shader at all, and the pass count is then 0.
    bad.PostLoad();
    EXPECT_EQ(bad.GetPassCount(), 0);
}

TEST_F(DefaultShaderTest, ReloadRebuildsEveryShaderButTheErrorShader)
{
    Shader* error = Shader::GetDefault();
    const Lumacode::ShaderInstance* shared = error->GetShaderInstance();
    Shader& good = MakeShader(ShaderText("Good", RunnableSubShader()));
    // Capturing starts before the bad shader is made, so its first warning is counted along with
    // the one from the reload, which makes two.
    LogCapture log;
    Shader& bad = MakeShader("nonsense");

    Shader::ReloadAllShaders();
    EXPECT_EQ(error->GetShaderInstance(), shared);
    EXPECT_TRUE(good.IsSupported());
    EXPECT_NE(good.GetShaderInstance(), nullptr);
    EXPECT_EQ(bad.GetShaderInstance(), shared);
    EXPECT_EQ(log.Count("Setting to default shader."), 2) << "the bad shader was built twice";
}

TEST_F(DefaultShaderTest, QueuedShadersAreDemotedOnceAndVanishedOnesSkipped)
{
    const Lumacode::ShaderInstance* shared = Shader::GetDefault()->GetShaderInstance();
    Shader& both = MakeShader(ShaderText("Both", RunnableSubShader()));
    Shader& recheckOnly = MakeShader(ShaderText("Fine", RunnableSubShader()));
    Shader& gone = MakeShader(ShaderText("Gone", RunnableSubShader()));
    Shader::AddToRecheckList(&both);
    // The same shader sits in both queues to show that being demoted by one does no harm when the
    // other is handled.
    Shader::AddToDemoteList(&both);
    Shader::AddToRecheckList(&recheckOnly);
    Shader::AddToDemoteList(&gone);
    Shader::AddToDemoteList(nullptr);
    // Destroyed while still queued, this shader must be skipped when the queue is worked through,
    // as must the null entry above.
    Destroy(gone);

    ProcessPendingShaderChecks();
    EXPECT_EQ(both.GetShaderInstance(), shared);
    EXPECT_TRUE(recheckOnly.IsSupported()) << "its subshader still runs";
    // A second run finds the demoted shader unchanged on the default.
    ProcessPendingShaderChecks();
    EXPECT_EQ(both.GetShaderInstance(), shared);
}
TEST_F(DefaultShaderTest, RecheckedShaderLeftWithoutSubShadersIsDemoted)
{
    const Lumacode::ShaderInstance* shared = Shader::GetDefault()->GetShaderInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The whole set of capabilities is copied, and put back before the final checks, so a failed
    // check cannot leave the altered values behind.
    const GraphicsCaps saved = caps;
    // These settings let a subshader made of a lone GrabPass build; taking hasGrabPass away
    // afterwards is what makes the re-check drop it.
    caps.hasRenderToTexture = true;
    caps.npotRT = 2;
    caps.hasGrabPass = true;
    Shader& grab = MakeShader(ShaderText("Grab", "SubShader { GrabPass { } }"));
    Shader& other = MakeShader(ShaderText("Other", RunnableSubShader()));
    ASSERT_TRUE(grab.IsSupported());

    // The device turns out unable to grab: the re-check removes the only
    // subshader, and the shader goes to the default in the same call.
    caps.hasGrabPass = false;
    Shader::AddToRecheckList(&grab);
    Shader::AddToRecheckList(&other);
    ProcessPendingShaderChecks();
    caps = saved;
    EXPECT_EQ(grab.GetShaderInstance(), shared);
    // The shadow caster pass belonged to the removed subshader's shader state, so it is expected
    // to be null after the change to the default.
    EXPECT_EQ(grab.GetShadowCasterPass(), nullptr);
    EXPECT_TRUE(other.IsSupported());
}
} // namespace
