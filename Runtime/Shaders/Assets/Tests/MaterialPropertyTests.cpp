/*
 * Tests how property values move between a material's setters, its saved property maps and its
 * run-time sheet. With a usable shader, a declared colour reaches both the map and the sheet,
 * while an undeclared one lives only in the sheet. In linear colour space the sheet holds
 * converted values for gamma properties and the getters convert them back. The last test checks
 * which of a material's references the unused-object walk follows.
 */
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"
#include "Runtime/Shaders/Assets/Tests/MaterialTestSupport.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/LogCapture.h"

namespace
{
struct LinearMaterialTest : MaterialTest
{
    LinearMaterialTest()
    {
        colorSpace.playerSettingsColorSpace = 1;
        colorSpace.graphicsCapsAllow = true;
    }
    // Reads the sheet directly, without the conversion that GetColor does on the way back. The
    // name must be in the sheet, since the found index is used unchecked.
    Vector4f RuntimeVector(const Material& material, const char* name)
    {
        const Lumacode::PropertySheet& sheet = *material.GetProperties();
        return sheet.GetVector(sheet.FindVector(PropertyName(name)));
    }

    FakeColorSpaceSettings colorSpace;
};

TEST_F(LinearMaterialTest, GammaColoursAreStoredLinearAndReadBackInGamma)
{
    Material& material = MakeMaterial(MaterialShader());
    material.SetColor(PropertyName("_Color"), ColorRGBAf(1, 0.5f, 0, 0.5f));

    // By the sRGB curve 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.21404. 0 and 1 map to
    // themselves, and alpha is not converted.
    const Vector4f stored = RuntimeVector(material, "_Color");
    EXPECT_FLOAT_EQ(stored.x, 1);
    EXPECT_FLOAT_EQ(stored.y, 0.21404114f);
    EXPECT_FLOAT_EQ(stored.z, 0);
    EXPECT_FLOAT_EQ(stored.w, 0.5f);
    // The saved map keeps the colour as it was given, whatever the sheet holds.
    const ColorRGBAf saved = material.GetSavedProperties().GetColorsMap().at(PropertyName("_Color"));
    EXPECT_EQ(saved.g, 0.5f);
    const ColorRGBAf read = material.GetColor(PropertyName("_Color"));
    // Red and green allow a tolerance because they went to linear and back; zero and the
    // unconverted alpha must match exactly.
    EXPECT_NEAR(read.r, 1, 1e-5);
    EXPECT_NEAR(read.g, 0.5f, 1e-5);
    EXPECT_EQ(read.b, 0);
    EXPECT_EQ(read.a, 0.5f);

    // This float is converted like a colour channel: 0.5 is held as about 0.21404 and read back as
    // 0.5.
    material.SetFloat(PropertyName("_Exposure"), 0.5f);
    EXPECT_NEAR(material.GetFloat(PropertyName("_Exposure")), 0.5f, 1e-5);
    const Lumacode::PropertySheet& sheet = *material.GetProperties();
    EXPECT_FLOAT_EQ(sheet.GetFloat(sheet.FindFloat(PropertyName("_Exposure"))), 0.21404114f);
}

TEST_F(LinearMaterialTest, VectorsWithoutTheGammaFlagAreNeverConverted)
{
    Material& material = MakeMaterial(MaterialShader());
    // The colour space changes under a living material. A conversion would show as about 0.214 in
    // the sheet instead of 0.5.
    for (int colorSpaceNumber : {1, 0})
    {
        colorSpace.playerSettingsColorSpace = colorSpaceNumber;
        for (const char* name : {"_Wind", "_Undeclared"})
        {
            material.SetColor(PropertyName(name), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            EXPECT_EQ(RuntimeVector(material, name).x, 0.5f) << name;
            EXPECT_EQ(material.GetColor(PropertyName(name)).r, 0.5f) << name;
        }
    }
    EXPECT_EQ(material.GetSavedProperties().GetColorsMap().count(PropertyName("_Undeclared")), 0u);
}

TEST_F(MaterialTest, UndeclaredValuesLiveUntilTheSheetIsRebuilt)
{
    Material& material = MakeMaterial(MaterialShader());
    // An unknown name reads as zero, so HasProperty is what tells an absent value from a zero one.
    EXPECT_FALSE(material.HasProperty(PropertyName("_Extra")));
    EXPECT_EQ(material.GetFloat(PropertyName("_Extra")), 0);
    const ColorRGBAf absent = material.GetColor(PropertyName("_Extra"));
    EXPECT_EQ(absent.r + absent.g + absent.b + absent.a, 0);

    material.SetFloat(PropertyName("_Extra"), 4);
    EXPECT_TRUE(material.HasProperty(PropertyName("_Extra")));
    EXPECT_EQ(material.GetFloat(PropertyName("_Extra")), 4);
    EXPECT_TRUE(material.HasProperty(PropertyName("_MainTex_ST")));

    material.BuildProperties();
    EXPECT_FALSE(material.HasProperty(PropertyName("_Extra")));
}

TEST_F(MaterialTest, TexturesAnswerFromTheSavedSlot)
{
    Material& material = MakeMaterial(MaterialShader());
    ScopedObject<Cubemap> cube;
    LogCapture log;

    // The texture's dimension does not fit the slot. The sheet complains, yet the saved slot takes
    // the cubemap and GetTexture answers from there.
    material.SetTexture(PropertyName("_MainTex"), cube.object);
    material.SetTextureOffset(PropertyName("_MainTex"), 0.5f, 0.25f);

    EXPECT_FALSE(log.Text().empty()) << "the sheet reports the dimension mismatch";
    EXPECT_EQ(material.GetTexture(PropertyName("_MainTex")), cube.object);
    const OrvexTexEnv& slot = material.GetSavedProperties().GetTexEnvsMap().at(PropertyName("_MainTex"));
    EXPECT_EQ(slot.m_Offset, Vector2f(0.5f, 0.25f));
    EXPECT_EQ(material.GetTexture(PropertyName("_Other")), nullptr);
}

TEST_F(MaterialTest, WithoutAUsableShaderOnlyTheSavedSlotChanges)
{
    Material& material = MakeMaterial(MaterialShader());
    ScopedObject<Texture2D> texture;
    material.SetShader(nullptr);
    // Fetched after SetShader, so the entry watched is the one in use when the texture is set.
    const Lumacode::PropertySheet& sheet = *material.GetProperties();
    const Lumacode::TexEnvEntry& entry = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_MainTex")));

    material.SetTexture(PropertyName("_MainTex"), texture.object);

    EXPECT_EQ(material.GetTexture(PropertyName("_MainTex")), texture.object);
    // Zero means that the texture never reached the sheet's entry.
    EXPECT_EQ(entry.assignedTexture, 0u);
}
// Unloading unused assets follows a material to its shader and the textures
// of its saved slots, and to nothing else.
TEST_F(MaterialTest, TheUnusedObjectWalkMarksTheShaderAndTheSavedTextures)
{
    Shader& shader = MaterialShader();
    Material& material = MakeMaterial(shader);
    // The flag keeps the material itself marked, which gives the walk a starting point from which
    // it reaches the shader and the saved texture.
    material.SetHideFlags(kHideFlagsDontUnloadUnusedAsset);
    ScopedObject<Texture2D> saved;
    ScopedObject<Texture2D> unused;
    material.SetTexture(PropertyName("_MainTex"), saved.object);
    // A name the shader does not declare has no saved slot.
    material.SetTexture(PropertyName("_Undeclared"), unused.object);

    GarbageCollectorState state(false);
    MarkUnusedObjects(state);
    // Finds the entry by the object's address. An object missing from the table fails the test, so
    // the final check for an unmarked texture cannot pass merely because the texture was not
    // listed.
    auto marked = [&](const Object& object) {
        for (const CollectorEntry& entry : state.GetObjects())
        {
            if (entry.object == &object)
                return entry.IsMarked();
        }
        ADD_FAILURE() << object.GetName() << " is not in the table";
        return false;
    };
    EXPECT_TRUE(marked(material));
    EXPECT_TRUE(marked(shader));
    EXPECT_TRUE(marked(*saved.object));
    EXPECT_FALSE(marked(*unused.object));
}
} // namespace
