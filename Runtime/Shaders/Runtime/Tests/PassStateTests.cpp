/*
 * Checks how passes turn shader text, properties and device abilities into state, textures and
 * chosen variants. The fixture tests build a one-pass shader from text against a test device and
 * read the resulting state blocks, or what the device was given. The other tests set up their own
 * device and cover grab passes, light mode tags, variant selection and state hashes. Several of
 * them change process-wide settings such as the stencil switch, the graphics caps or the grab
 * camera, and put the settings that later tests rely on back before they end.
 */
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace Lumacode
{
namespace
{
// The members are destroyed in reverse order, so the shader goes first, while the device that has
// to destroy its programs still exists.
class PassStateTest : public ::testing::Test
{
protected:
    // The first pass of a one-pass shader with the properties and pass head.
    Pass& BuildPass(const std::string& properties, const std::string& head)
    {
        // Replaces the shader of an earlier call, so references taken from that one must not be
        // used any more.
        m_Shader = m_Library.Build(
            ShaderText("State", "Properties { " + properties + " } SubShader { " + ProgramPass(head) + " }"), m_Errors);
        EXPECT_NE(m_Shader, nullptr) << head;
        return m_Shader->GetSubShader(0).GetPass(0);
    }

    ShaderTestDevice m_Device;
    ShaderTextLibrary m_Library;
    ShaderErrors m_Errors;
    std::unique_ptr<ShaderInstance> m_Shader;
};
} // namespace

TEST_F(PassStateTest, PassWithoutStateGetsTheParserDefaults)
{
    // A built shader already holds one state block, which the tests read through front().
    const PassState::StateBlock& block = BuildPass("", "").GetState().GetStateBlocks().front();
    EXPECT_EQ(block.depth->sourceState.depthFunc, 4);
    EXPECT_EQ(block.depth->sourceState.depthWrite, 1);
    EXPECT_EQ(block.raster->sourceState.cullMode, 2);
    EXPECT_EQ(block.raster->sourceState.depthBias, 0);
    const GfxBlendState& blend = block.blend->sourceState;
    // Comparing the values as one vector makes a failure print all eight of them together.
    EXPECT_EQ(std::vector<int>({blend.srcBlend, blend.dstBlend, blend.srcBlendAlpha, blend.dstBlendAlpha, blend.blendOp,
                                blend.blendOpAlpha, blend.renderTargetWriteMask, blend.alphaToMask}),
              std::vector<int>({1, 0, 1, 0, 0, 0, 15, 0}));
    const GfxStencilState& stencil = block.stencil->sourceState;
    EXPECT_EQ(stencil.stencilEnable, 0);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 255);
}

TEST_F(PassStateTest, StateNotYetConvertedIsLiteralZeroButTheStencilMasksAndComparisons)
{
    PassState state;
    // No shader is parsed here, so the block shows the bare starting values: a write mask of 0
    // where the parser's default is 15, and a cull mode of 0 instead of 2.
    const PassState::StateBlock& block = state.GetOrCreateStateBlock(0, nullptr);
    const GfxBlendState& blend = block.blend->sourceState;
    EXPECT_EQ(std::vector<int>({blend.srcBlend, blend.dstBlend, blend.srcBlendAlpha, blend.renderTargetWriteMask}),
              std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(block.depth->sourceState.depthFunc, 0);
    EXPECT_EQ(block.depth->sourceState.depthWrite, 0);
    EXPECT_EQ(block.raster->sourceState.cullMode, 0);
    const GfxStencilState& stencil = block.stencil->sourceState;
    EXPECT_EQ(stencil.stencilEnable, 0);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 255);
}

TEST_F(PassStateTest, StencilReferenceEntersTheCreationRecordOnlyWhenItNamesAProperty)
{
    const GpuProgramUsedNames& literal = BuildPass("", "Stencil { Ref 3 }").GetCreationRecord();
    // Checked before the next BuildPass, which destroys the shader this record belongs to.
    EXPECT_TRUE(literal.names.empty());
    EXPECT_EQ(literal.valueSize, 0u);

    const GpuProgramUsedNames& named = BuildPass("", "Stencil { Ref [_TestStencilRef] }").GetCreationRecord();
    // A reference given as a number needs no property at draw time, while a named one adds its
    // property and 4 bytes of value.
    EXPECT_EQ(named.names, std::vector<int32_t>{PropertyName("_TestStencilRef").index});
    EXPECT_EQ(named.valueSize, 4u);
}

TEST_F(PassStateTest, BlendFactorFromPropertyIsTruncatedAndClamped)
{
    Pass& pass = BuildPass("_Src (\"Src\", Float) = 1", "Blend [_Src] Zero");
    PropertySheet* local = m_Shader->CreatePropertySheet(kMemShader);
    // 5.7 loses its fraction and becomes 5, 12 is held to the upper limit 10, and -3 is raised to
    // 0.
    const std::pair<float, int> cases[] = {{5.7f, 5}, {12, 10}, {-3, 0}};
    uint32_t hash = 100;
    for (const auto& [value, expected] : cases)
    {
        local->SetFloat(PropertyName("_Src"), value);
        // The hash goes from 101 to 103, a new one for each value, so that no round is answered
        // with the block of the one before.
        EXPECT_EQ(pass.GetState().GetOrCreateStateBlock(++hash, local).blend->sourceState.srcBlend, expected) << value;
    }
    // CreatePropertySheet gave the test its own reference, so the test has to release it.
    local->Release(kMemShader);
}

TEST_F(PassStateTest, ShadowCasterDropsOnlyTheUnitOffset)
{
    struct Case
    {
        const char* head;
        float slope;
        int bias;
    };
    // The offset 1, 1 is dropped for a shadow caster but kept for an ordinary pass. The third case
    // shows that a caster keeps an offset as soon as one of the two numbers differs from 1.
    const Case cases[] = {
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1", 0, 0},
        {"Offset 1, 1", 1, 1},
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 2", 1, 2},
    };
    for (const Case& c : cases)
    {
        const GfxRasterState& raster = BuildPass("", c.head).GetState().GetStateBlocks().front().raster->sourceState;
        EXPECT_EQ(raster.slopeScaledDepthBias, c.slope) << c.head;
        EXPECT_EQ(raster.depthBias, c.bias) << c.head;
    }
}

TEST_F(PassStateTest, BothFacesStencilBlockServesTheFaceCullingKeeps)
{
    const GfxStencilState& stencil =
        BuildPass("", "Cull Back Stencil { Comp Equal }").GetState().GetStateBlocks().front().stencil->sourceState;
    EXPECT_EQ(stencil.stencilEnable, 1);
    // With back faces culled, the comparison lands on the front side alone, and the back keeps the
    // function that lets everything through.
    EXPECT_EQ(stencil.stencilFuncFront, kFuncEqual);
    EXPECT_EQ(stencil.stencilFuncBack, kFuncAlways);
}

TEST_F(PassStateTest, UndeclaredGlobalPropertyBuildsNewStateWhenItChanges)
{
    // The shader does not declare the property, so its value can come only from the global sheet.
    Pass& pass = BuildPass("", "ZWrite [_TestGlobalZWrite]");
    ASSERT_TRUE(pass.GetState().UsesUndeclaredProperties());
    EXPECT_EQ(m_Shader->GetStateProperties(), std::vector<int32_t>{PropertyName("_TestGlobalZWrite").index});
    PropertySheet& global = *GetGlobalShaderState()->sheet;
    for (float value : {0.f, 1.f})
    {
        global.SetFloat(PropertyName("_TestGlobalZWrite"), value);
        // The hash is 0 and the local sheet null in both rounds, so nothing but the global value
        // can cause a new block.
        pass.ApplyPass(0, nullptr, {});
        EXPECT_EQ(m_Device.depth->sourceState.depthWrite, value != 0);
    }
    // One block from building the shader and one for each of the two values.
    EXPECT_EQ(pass.GetState().GetStateBlocks().size(), 3u);
}

TEST_F(PassStateTest, WithTheStencilSwitchOffOnlyTheReferenceReachesTheDevice)
{
    Pass& pass = BuildPass("_Ref (\"Ref\", Float) = 1", "Stencil { Ref [_Ref] Comp Equal }");
    PropertySheet* local = m_Shader->CreatePropertySheet(kMemShader);
    // Overrides the declared default of 1; the fraction is cut off, so 6 is expected below.
    local->SetFloat(PropertyName("_Ref"), 6.8f);
    for (const bool enabled : {true, false})
    {
        // Clears what the previous round left on the device, which could otherwise satisfy the
        // checks of this one.
        m_Device.stencil = nullptr;
        m_Device.SetStencilRefBits(0);
        SetAllowPassStencilState(enabled);
        pass.ApplyPass(0, local, {});
        EXPECT_EQ(m_Device.stencil != nullptr, enabled);
        // With the switch on, the reference arrives together with the stencil state; with it off,
        // it arrives through the device's separate reference bits.
        EXPECT_EQ(enabled ? m_Device.stencilRef : m_Device.GetStencilRefBits(), 6) << enabled;
    }
    // The switch outlives the test, so it has to be on again for the tests that follow.
    SetAllowPassStencilState(true);
    local->Release(kMemShader);
}

// Stands in for a rendering camera with a view of 64 by 32 pixels, so a grab has a source without
// a scene.
class GrabPassTestCamera final : public GrabPassCameraSource
{
public:
    bool GetRenderingCamera(GrabPassCamera& camera) override
    {
        camera.pixelRect = Rectf(0, 0, 64, 32);
        camera.grabRect = RectInt{0, 0, 64, 32};
        return true;
    }
};

TEST(PassGrabTest, AGrabPassPublishesItsTextureUnderItsNameOrTheDefault)
{
    RecordingDeviceScope device;
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().npotRT = 2;
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
              std::end(GetGraphicsCaps().supportsRenderTextureFormat), true);
    // Remembers whether the pool and the global shader state existed before, so that the end of
    // the test destroys only what it created itself.
    const bool hadPool = GetRenderBufferManager() != nullptr;
    CreateRenderBufferManager();
    const bool hadGlobals = GetGlobalShaderState() != nullptr;
    CreateGlobalShaderState();
    GrabPassTestCamera camera;
    SetGrabPassCameraSource(&camera);

    FastPropertyName named;
    named.Init("_GrabPassTestTexture");
    FastPropertyName unnamed;
    unnamed.Init("_GrabTexture");
    for (const FastPropertyName expected : {unnamed, named})
    {
        Pass* pass = new Pass(Pass::kGrab);
        // In the unnamed round the pass keeps the name -1, which makes it publish under the
        // default name.
        if (expected == named)
            pass->SetGrabTextureName(named.index);
        // A grab pass binds no vertex program and so has no channel bindings to return.
        EXPECT_EQ(pass->ApplyPass(0, nullptr, ShaderKeywordSet()), nullptr);
        const PropertySheet& global = *GetGlobalShaderState()->sheet;
        const int offset = global.FindTexture(expected);
        ASSERT_GE(offset, 0);
        // The sheet stores the texture's ID, not a pointer, so the texture has to be looked up.
        const Texture* published = Texture::FindTextureByID(global.GetTextureEntry(offset).assignedTexture);
        ASSERT_NE(published, nullptr);
        EXPECT_STREQ(published->GetName(), "GrabPass Temp");
        pass->Release();
    }

    // The grabbed textures are released before the pool is cleaned up, and the camera source is
    // reset because the camera is a local object of this test.
    ReleaseGrabTextures();
    SetGrabPassCameraSource(nullptr);
    GetRenderBufferManager()->Cleanup();
    if (!hadPool)
        DestroyRenderBufferManager();
    if (!hadGlobals)
        DestroyGlobalShaderState();
}

// A GrabPass needs render textures, which the build settings may switch
// off, non-power-of-two render textures and the device's grab capability.
TEST(PassGrabTest, AGrabPassIsSupportedOnlyWhereItCanGrab)
{
    RecordingDeviceScope device;
    GraphicsCaps& caps = GetGraphicsCaps();
    const struct
    {
        const char* what;
        bool buildAllows;
        int npotRT;
        bool hasGrabPass;
        bool supported;
    } cases[] = {
        {"all present", true, 1, true, true},
        {"render textures off in the build", false, 2, true, false},
        {"no non-power-of-two render textures", true, 0, true, false},
        {"no grab capability", true, 2, false, false},
    };
    // One pass serves all rows, since IsSupported reads the caps anew on each call and stores no
    // result.
    Pass* pass = new Pass(Pass::kGrab);
    for (const auto& c : cases)
    {
        caps.hasRenderToTexture = true;
        caps.npotRT = c.npotRT;
        caps.hasGrabPass = c.hasGrabPass;
        RenderTexture::SetBuildAllowsRenderTextures(c.buildAllows);
        EXPECT_EQ(pass->IsSupported(), c.supported) << c.what;
    }
    RenderTexture::SetBuildAllowsRenderTextures(true);
    caps.hasGrabPass = true;
    pass->Release();
}

TEST(PassLightModeTest, TagValuesMapToLightModes)
{
    const std::pair<const char*, int> cases[] = {
        {"forwardbase", kLightModeForwardBase},
        {"ForwardAdd", kLightModeForwardAdd},
        {"Meta", kLightModeMeta},
        {"Sideways", kLightModeAlways},
    };
    for (const auto& [value, expected] : cases)
    {
        LogCapture log;
        // Parsing the tags needs no programs, so a bare grab pass will do.
        Pass* pass = new Pass(Pass::kGrab);
        pass->GetTags()[kTagLightMode] = GetTagID(value);
        pass->GetTags()[kTagRequireOptions] = GetTagID("softvegetation");
        pass->ParseLightModeTag();
        EXPECT_EQ(pass->GetLightMode(), expected) << value;
        EXPECT_TRUE(pass->RequiresSoftVegetation());
        // "Sideways" is the one value here that ends as ALWAYS, so the error is expected for it
        // and must be absent for the others.
        EXPECT_EQ(log.Contains(std::string("Invalid lightMode: ") + value), expected == kLightModeAlways);
        pass->Release();
    }
}

TEST(PassProgramTest, VariantFailingOnTheDeviceIsDroppedFromEveryProgramOfThePass)
{
    ShaderTestDevice device(kGfxRendererOpenGLES20);
    ShaderTextLibrary library({kGfxRendererOpenGLES20, {"gles "}, true});
    ShaderErrors errors;
    const auto shader = library.Build(ShaderText("Variants", R"(SubShader { Pass {
        Program "vp" {
            SubProgram "gles " { Keywords { "FOG_LINEAR" } "!!GLES vp" }
            SubProgram "gles " { Keywords { "FOG_EXP2" } "!!GLES vp" }
        }
        Program "fp" {
            SubProgram "gles " { Keywords { "FOG_LINEAR" } "!!GLES fp" }
            SubProgram "gles " { Keywords { "FOG_EXP2" } "!!GLES BROKEN" }
        }
    } })"),
                                      errors);
    ASSERT_NE(shader, nullptr);
    Pass& pass = shader->GetSubShader(0).GetPass(0);
    const ShaderKeywordSet exp2 = ShaderKeywordSet::FromString("FOG_EXP2");
    // Both stages first choose FOG_EXP2, which scores 1 against -16 for FOG_LINEAR. The fragment
    // text then fails on the device, the set is dropped from both programs, and FOG_LINEAR is
    // chosen although it shares no keyword with the request.
    EXPECT_NE(pass.ApplyPass(0, nullptr, exp2), nullptr);
    EXPECT_NE(device.boundVertex, nullptr);
    for (int stage : {kShaderVertex, kShaderFragment})
    {
        const Program& program = *pass.GetState().GetProgram(stage);
        ASSERT_EQ(program.GetSubProgramCount(), 1) << stage;
        EXPECT_EQ(program.GetSubProgram(0)->GetKeywords(), ShaderKeywordSet::FromString("FOG_LINEAR"));
    }
    // The vertex stage draws with the variant that survived, not the one an
    // earlier choice of the same request had found.
    EXPECT_EQ(device.boundVertex, pass.GetState().GetProgram(kShaderVertex)->GetSubProgram(0)->GetGpuProgram());
    // The same request again is answered from the selection cache.
    const int created = device.createdPrograms;
    pass.ApplyPass(0, nullptr, exp2);
    EXPECT_EQ(device.createdPrograms, created);
}

TEST(PassProgramTest, StateHashFollowsProgramValuesAndKeywords)
{
    ShaderTestDevice device;
    ShaderTextLibrary library;
    ShaderErrors errors;
    const auto shader = library.Build(ShaderText("Hash", R"(SubShader { Pass {
        Program "vp" { SubProgram "gles " { Vector 0 [_HashedColor] "!!GLES vp" } }
        Program "fp" { SubProgram "gles " { "!!GLES fp" } }
    } })"),
                                      errors);
    ASSERT_NE(shader, nullptr);
    Pass& pass = shader->GetSubShader(0).GetPass(0);
    PropertySheet* local = shader->CreatePropertySheet(kMemShader);
    local->SetVector(PropertyName("_HashedColor"), {1, 0, 0, 1});
    const uint32_t first = pass.ComputeStateHash({}, local);
    EXPECT_EQ(pass.ComputeStateHash({}, local), first);
    // The fragment and vertex programs have a single variant without keywords, so the same ones
    // are chosen; the hash changes because the requested keywords are hashed themselves.
    EXPECT_NE(pass.ComputeStateHash(ShaderKeywordSet::FromString("FOG_LINEAR"), local), first);
    local->SetVector(PropertyName("_HashedColor"), {0, 1, 0, 1});
    // The pass and keywords are as in the first hash, so the difference comes from the colour the
    // vertex program reads.
    EXPECT_NE(pass.ComputeStateHash({}, local), first);
    local->Release(kMemShader);
}
} // namespace Lumacode
