/*
 * Checks how a material takes properties, queue and passes from its shader, and how its own
 * overrides behave through copying, drawing, shader changes, release and storage. Each test builds
 * a shader from the shared test text and hangs one or more materials on it. Two sets of values are
 * in play: the saved properties, which are stored and enter the checksum, and the run-time sheet,
 * which can be dropped and is built again on need. Drawing goes through the global shader state
 * and the test device, so results are read from their keywords, counters and bound state. Tests of
 * the shared default materials delete them and then clear the cached pointers.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Assets/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>

namespace
{
TEST_F(MaterialTest, CreatedMaterialLearnsTheShadersPropertiesAndQueue)
{
    Shader& shader = MaterialShader();
    ASSERT_TRUE(shader.IsSupported());
    Material& material = MakeMaterial(shader);

    EXPECT_STREQ(material.GetName(), "Test/Material");
    // Creation leaves the material's own queue at -1, so the actual queue falls through to the
    // shader's, which is 3000 from its "Transparent" tag.
    EXPECT_EQ(material.GetCustomRenderQueue(), -1);
    EXPECT_EQ(material.GetActualRenderQueue(), 3000);
    EXPECT_EQ(material.GetPassCount(), 2);
    ASSERT_NE(material.GetProperties(), nullptr);
    const OrvexPropertySheet& saved = material.GetSavedProperties();
    // The three floats are _Exposure, _Glossiness and _SrcBlend. The four colours are _Color,
    // _Tint, _CasterColor and _Wind, since a vector is saved among the colours. _MainTex is the
    // one texture.
    EXPECT_EQ(saved.GetFloatsMap().size(), 3u);
    EXPECT_EQ(saved.GetColorsMap().size(), 4u);
    EXPECT_EQ(saved.GetTexEnvsMap().size(), 1u);

    // Each kind of override is changed away from what the shader gives, so a copy that started
    // afresh from the shader would fail the checks below.
    material.SetCustomRenderQueue(2500);
    material.SetShaderKeywords("FOG_LINEAR");
    material.SetTag(Lumacode::kTagQueue, Lumacode::GetTagID("Overlay"));
    material.SetFloat(PropertyName("_Glossiness"), 0.25f);
    Material& copy = Keep(Material::CreateMaterial(material, 0));
    EXPECT_EQ(copy.GetActualRenderQueue(), 2500);
    EXPECT_EQ(copy.GetShaderKeywordSet(), material.GetShaderKeywordSet());
    EXPECT_EQ(copy.GetTag(Lumacode::kTagQueue), Lumacode::GetTagID("Overlay"));
    EXPECT_FLOAT_EQ(copy.GetFloat(PropertyName("_Glossiness")), 0.25f);
    EXPECT_EQ(copy.ComputeCRC(), material.ComputeCRC());
}

TEST_F(MaterialTest, ReleasingAllPropertiesDropsEveryRunTimeSheetUntilNextNeeded)
{
    Material& first = MakeMaterial(MaterialShader());
    Material& second = Keep(Material::CreateMaterial(first, 0));
    ASSERT_NE(first.GetProperties(), nullptr);
    ASSERT_NE(second.GetProperties(), nullptr);

    // The release covers both materials though it is called on neither. GetProperties does not
    // rebuild a dropped sheet, so it answers null until a write such as SetFloat makes a new one.
    // Callers that keep the pointer across a release must fetch it again.
    Material::ReleaseAllProperties();
    EXPECT_EQ(first.GetProperties(), nullptr);
    EXPECT_EQ(second.GetProperties(), nullptr);
    first.SetFloat(PropertyName("_Glossiness"), 0.5f);
    EXPECT_NE(first.GetProperties(), nullptr);
}

TEST_F(MaterialTest, SettingAShaderTakesItsQueueWhileClearingItKeepsTheSheet)
{
    Shader& shader = MaterialShader();
    Material& material = MakeMaterial(shader);
    // The queue becomes 2500, which differs from the shader's 3000, so the check after clearing
    // the shader can tell a kept value from a reset one.
    material.SetCustomRenderQueue(3000 - 500);
    const Lumacode::PropertySheet* sheet = material.GetProperties();

    material.SetShader(nullptr);
    EXPECT_EQ(material.GetProperties(), sheet);
    EXPECT_EQ(material.GetCustomRenderQueue(), 2500);

    // Moving the queue to 2000 first means the 3000 read afterwards can come from nowhere but
    // SetShader, which overwrites a custom queue.
    material.SetCustomRenderQueue(2000);
    material.SetShader(&shader);
    EXPECT_EQ(material.GetCustomRenderQueue(), 3000);
    EXPECT_NE(material.GetProperties(), nullptr);
}

TEST_F(MaterialTest, SetPassDrawsWithTheMaterialsKeywordsAndRestoresTheCallers)
{
    Shader& shader = MaterialShader();
    Material& material = MakeMaterial(shader);
    material.SetShaderKeywords("FOG_LINEAR SHADOWS_OFF");
    Lumacode::GlobalShaderState& state = State();
    // The global state outlives this test, so its keywords are saved here and put back on the last
    // line.
    const ShaderKeywordSet before = state.keywords;
    // The caller's set and the material's share FOG_LINEAR but differ in DIRECTIONAL and
    // SHADOWS_OFF. If SetPass left its own set behind, or merged the two, the comparison after the
    // call would fail.
    state.keywords = ShaderKeywordSet::FromString("FOG_LINEAR DIRECTIONAL");
    const ShaderKeywordSet callers = state.keywords;
    // Both counters are running totals, so the test compares against their values just before the
    // call and expects each to grow by one.
    const int setPassCalls = GetGfxDevice().GetFrameStats().counters.setPassCalls;
    const int bound = device.setShadersCalls;

    material.SetPass(0, state, 0);

    EXPECT_EQ(state.keywords, callers);
    EXPECT_EQ(GetGfxDevice().GetFrameStats().counters.setPassCalls, setPassCalls + 1);
    EXPECT_EQ(device.setShadersCalls, bound + 1);
    EXPECT_NE(device.blend, nullptr);
    state.keywords = before;
}

TEST_F(MaterialTest, TagsAnswerOnlyWhatTheMaterialOverrides)
{
    Material& material = MakeMaterial(MaterialShader());
    // The shader's second pass carries a LightMode tag, yet the material answers -1: its tags hold
    // overrides and do not look into the shader.
    EXPECT_EQ(material.GetTag(Lumacode::kTagLightMode), -1);
    material.SetTag(Lumacode::kTagLightMode, Lumacode::kTagVertex);
    EXPECT_EQ(material.GetTag(Lumacode::kTagLightMode), int(Lumacode::kTagVertex));
}

TEST_F(MaterialTest, ChecksumCoversShaderKeywordsAndSavedValuesOnly)
{
    Shader& shader = MaterialShader();
    Material& a = MakeMaterial(shader);
    Material& b = MakeMaterial(shader);
    // Run-time-only values, the queue and the tags are not covered.
    b.SetFloat(PropertyName("_NotDeclared"), 5);
    b.SetCustomRenderQueue(1000);
    b.SetTag(Lumacode::kTagQueue, Lumacode::kTagTrue);
    EXPECT_EQ(a.ComputeCRC(), b.ComputeCRC());

    const uint32_t equal = a.ComputeCRC();
    b.SetShaderKeywords("FOG_LINEAR");
    EXPECT_NE(b.ComputeCRC(), equal);
    // Clearing the keywords removes that difference again, so the next inequality is due to the
    // texture scale alone. Giving the first material the same scale then makes the checksums meet.
    b.SetShaderKeywords("");
    b.SetTextureScale(PropertyName("_MainTex"), 2, 2);
    EXPECT_NE(b.ComputeCRC(), equal);
    a.SetTextureScale(PropertyName("_MainTex"), 2, 2);
    EXPECT_EQ(a.ComputeCRC(), b.ComputeCRC());
}

TEST_F(MaterialTest, HashesFollowOnlyRenderStateAndShadowCasterProperties)
{
    Material& material = MakeMaterial(MaterialShader());
    const uint32_t stateHash = material.GetStateKeyHash();
    const uint32_t casterHash = material.GetShadowCasterHash();
    EXPECT_NE(casterHash, 0u);

    struct Case
    {
        const char* name;
        bool color;
        bool dirties;
    };
    // _Tint is read by the base pass's program and _Glossiness by neither program nor state, so
    // neither touches a hash. _SrcBlend feeds the blend state and _CasterColor the shadow caster's
    // program, so both mark the hashes dirty.
    const Case cases[] = {{"_Tint", true, false},
                          {"_Glossiness", false, false},
                          {"_SrcBlend", false, true},
                          {"_CasterColor", true, true}};
    for (const Case& c : cases)
    {
        if (c.color)
            material.SetColor(PropertyName(c.name), ColorRGBAf(0.75f, 0, 0, 1));
        else
            material.SetFloat(PropertyName(c.name), 0.75f);
        EXPECT_EQ(material.AreHashesDirty(), c.dirties) << c.name;
        // Refreshing after each case clears the dirty flag, so one case cannot make the next look
        // dirty.
        material.UpdateCachedHashes();
    }
    // Of the values set, _SrcBlend went from 1 to 0.75, which moves the state hash, and
    // _CasterColor from all zeros to (0.75, 0, 0, 1), which moves the caster hash.
    EXPECT_NE(material.GetStateKeyHash(), stateHash);
    EXPECT_NE(material.GetShadowCasterHash(), casterHash);
}

TEST_F(MaterialTest, ReloadingShadersReArmsTheHashesOfEveryMaterial)
{
    Material& material = MakeMaterial(MaterialShader());
    ASSERT_FALSE(material.AreHashesDirty());
    // The reload only marks the hashes as out of date. SetPass works them out again when the
    // material is next drawn, which clears the flag.
    Shader::ReloadAllShaders();
    EXPECT_TRUE(material.AreHashesDirty());
    material.SetPass(0, State(), 0);
    EXPECT_FALSE(material.AreHashesDirty());
}

TEST_F(MaterialTest, WithoutAnyShaderNothingIsBuiltOrDrawn)
{
    // The tests have no built-in error shader.
    ASSERT_EQ(Shader::GetDefault(), nullptr);
    // With no shader the material still exists and is shared between calls. It has no sheet and no
    // passes, answers a queue of 2000, and SetPass returns null instead of drawing.
    Material* material = Material::GetDefaultMaterial();
    EXPECT_EQ(Material::GetDefaultMaterial(), material);
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(material->GetShader(), nullptr);
    EXPECT_EQ(material->GetProperties(), nullptr);
    EXPECT_EQ(material->GetPassCount(), 0);
    EXPECT_EQ(material->GetActualRenderQueue(), 2000);
    EXPECT_EQ(material->SetPass(0, State(), 0), nullptr);
    // The fixture does not keep this material, so the test deletes it. Forgetting the cached
    // pointers must follow, or the next request would hand out a deleted object.
    DeleteObject(material);
    Material::ForgetDefaultMaterials();
}

TEST_F(MaterialTest, StandardMaterialIsMadeOnceOnTheShaderOfThatName)
{
    // The shader has to be in the name map before the first request, because the material is built
    // on the shader found there by name.
    Shader& standard = AddNamedShader(Lumacode::ShaderText("Standard", RunnableSubShader()));
    Material* material = Material::GetStandardMaterial();
    EXPECT_EQ(Material::GetStandardMaterial(), material);
    EXPECT_EQ(material->GetShader(), &standard);
    EXPECT_STREQ(material->GetName(), "Standard");
    EXPECT_EQ(material->GetHideFlags(), 61);
    DeleteObject(material);
    Material::ForgetDefaultMaterials();
}

TEST_F(MaterialTest, WrittenMaterialReadsBackWithTagsAsTextAndEveryDeclaredProperty)
{
    Shader& shader = MaterialShader();
    ScopedObject<Material> material;
    material->SetName("Written");
    material->SetShader(&shader);
    // Dropping the sheet and clearing the saved values leaves one float set by hand. Writing then
    // has to supply the other two declared floats, which gives the three counted after the write.
    material->ReleaseProperties();
    material->GetSavedProperties().Clear();
    material->GetSavedProperties().GetFloatsMap()[PropertyName("_Glossiness")] = 0.125f;
    // The spaces are deliberate: the text is kept exactly as given, while the keyword set parsed
    // from it holds the single keyword _EMISSION.
    material->SetShaderKeywords("  _EMISSION  ");
    material->SetLightmapFlags(2);
    material->SetTag(Lumacode::GetTagID("LightMode"), Lumacode::GetTagID("Always"));

    const std::vector<uint8_t> bytes = WriteObjectToBytes(*material);
    EXPECT_EQ(material->GetSavedProperties().GetFloatsMap().size(), 3u) << "writing adds the declared properties";
    const std::string text(bytes.begin(), bytes.end());
    // Tags are stored by name and in upper case, so the mixed-case spelling must not occur
    // anywhere in the bytes.
    EXPECT_NE(text.find("LIGHTMODE"), std::string::npos);
    EXPECT_EQ(text.find("LightMode"), std::string::npos);

    ScopedObject<Material> read;
    EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    read->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_STREQ(read->GetName(), "Written");
    EXPECT_EQ(read->GetShader(), &shader);
    EXPECT_EQ(read->GetCustomRenderQueue(), 3000);
    EXPECT_EQ(read->GetLightmapFlags(), 2u);
    EXPECT_EQ(read->GetShaderKeywordSet(), ShaderKeywordSet::FromString("_EMISSION"));
    EXPECT_EQ(read->GetShaderKeywordSet().Count(), 1);
    EXPECT_EQ(read->GetTag(Lumacode::kTagLightMode), Lumacode::GetTagID("Always"));
    EXPECT_FLOAT_EQ(read->GetFloat(PropertyName("_Glossiness")), 0.125f);
    EXPECT_EQ(read->ComputeCRC(), material->ComputeCRC());

    // The same bytes are read a second time by matching fields against a type tree, which has to
    // convert the tag names and keep the keyword text just as the direct read does.
    TypeTree tree;
    BuildObjectTypeTree(*material.object, sizeof(Material), tree);
    ScopedObject<Material> converted;
    ReadObjectMatching(tree, bytes, *converted);
    EXPECT_EQ(converted->GetTag(Lumacode::kTagLightMode), Lumacode::GetTagID("Always"));
    EXPECT_EQ(converted->GetSavedProperties().GetFloatsMap().size(), 3u);
    EXPECT_EQ(converted->GetShaderKeywords(), "  _EMISSION  ");
}
} // namespace
