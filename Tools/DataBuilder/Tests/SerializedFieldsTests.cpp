/*
 * Checks how lines of text set the serialized fields of real engine objects. SerializedFields is
 * built on an object, Set takes one line with a field's path and its value, and Apply then brings
 * the result to the object, where the tests read it through the ordinary getters. References go
 * through an ObjectReferenceResolver that the caller supplies, so the tests decide what a
 * reference finds. The remaining tests cover the exact refusal messages, the match between an
 * object and a reference type, and the printed layout.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/DataBuilder/SerializedFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A resolver that refuses every reference.
const ObjectReferenceResolver kNoReferences = [](const ObjectReferenceText&, std::string_view, InstanceID&,
                                                 std::string& error) {
    // Set passes this message on unchanged; the refusal of "m_TargetTexture ref Screen" below
    // relies on it.
    error = "no references here";
    return false;
};

// Sets each line on the object and reads the values back into it.
template<class T>
void SetFields(T& object, std::initializer_list<const char*> lines,
               const ObjectReferenceResolver& resolver = kNoReferences)
{
    SerializedFields fields(object);
    // A failed ASSERT leaves only this helper, and the calling test goes on. A bad line, by
    // contrast, is merely an EXPECT, so the lines after it are still tried.
    ASSERT_TRUE(fields.IsReadable());
    for (const char* line : lines)
    {
        std::string error;
        EXPECT_TRUE(fields.Set(line, resolver, error)) << line << ": " << error;
    }
    // Comes after the last Set, and before the caller reads any getter.
    fields.Apply();
}

TEST(SerializedFields, SetsNumbersStructuresColoursAndFieldsNamedWithBlanks)
{
    ScopedObject<Camera> camera;
    camera->Reset();
    // Field names may contain blanks, and "orthographic" is also the start of "orthographic size",
    // so a name cannot simply end at the first blank. The lines take effect in order: the colour
    // text sets all four channels, then the last line replaces green alone.
    SetFields(*camera, {"m_Depth -2.5", "orthographic true", "orthographic size 7", "field of view 45",
                        "m_NormalizedViewPortRect 0 0.5 1 0.5", "m_BackGroundColor #FF800040", "m_ClearFlags 2",
                        "m_CullingMask.m_Bits 32", "m_BackGroundColor.g 0.25"});
    EXPECT_EQ(camera->GetDepth(), -2.5f);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 7.0f);
    EXPECT_EQ(camera->GetFov(), 45.0f);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0.5f, 1, 0.5f));
    const ColorRGBAf color = camera->GetBackgroundColor();
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.25f);
    EXPECT_EQ(color.b, 0.0f);
    // The last two digits of #FF800040 are the alpha, and hexadecimal 40 is 64, hence 64 / 255.
    EXPECT_NEAR(color.a, 64 / 255.0f, 1e-7f);
    EXPECT_EQ(camera->GetClearFlags(), 2u);
    EXPECT_EQ(camera->GetCullingMask(), 32u);
}

TEST(SerializedFields, GivesARotationByEulerAnglesInDegrees)
{
    ScopedObject<Transform> transform;
    transform->Reset();
    SetFields(*transform, {"m_LocalPosition 1 2 3", "m_LocalRotation euler 0 90 0", "m_LocalScale 2 2 2"});
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 2, 3));
    const Quaternionf q = transform->GetLocalRotation();
    // A turn by 90 degrees about y has the half angle 45, so y is its sine and w its cosine, both
    // sqrt(0.5), or about 0.7071. The tolerance absorbs rounding in the conversion.
    EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(2, 2, 2));
}

// An element past the end grows the array with null references; [] empties it.
TEST(SerializedFields, GrowsArraysByIndexAndEmptiesThem)
{
    ScopedObject<SpriteRenderer> renderer;
    renderer->Reset();
    ScopedObject<Material> material;
    std::vector<std::string> asked;
    // Answers every reference with the same material and notes what it was asked: the number of
    // the reference's form, its name and the field's type.
    const ObjectReferenceResolver resolver = [&](const ObjectReferenceText& reference, std::string_view type,
                                                 InstanceID& target, std::string&) {
        asked.push_back(std::to_string(reference.form) + " " + reference.name + " " + std::string(type));
        target = material->GetInstanceID();
        return true;
    };
    SetFields(*renderer,
              {"m_Materials[2] asset Materials/Red.mat", "m_SortingOrder -3", "m_Enabled false", "m_Color #00FF00"},
              resolver);
    // Only the element named in the line is resolved. Elements 0 and 1, created to reach index 2,
    // stay null without a question to the resolver.
    EXPECT_EQ(asked, std::vector<std::string>{"2 Materials/Red.mat PPtr<Material>"});
    ASSERT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterialID(1), 0);
    EXPECT_EQ(renderer->GetMaterialID(2), material->GetInstanceID());
    EXPECT_EQ(renderer->GetSortingOrder(), -3);
    EXPECT_FALSE(renderer->GetEnabled());
    // Six digits give no alpha, and the colour comes out opaque.
    EXPECT_EQ(renderer->GetColor(), ColorRGBAf(0, 1, 0, 1));
    // The default resolver refuses everything, so this passes only because "none" is settled
    // without asking it.
    SetFields(*renderer, {"m_Materials []", "m_Sprite none"});
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
}

TEST(SerializedFields, TakesATextWholeOrQuoted)
{
    ScopedObject<TextAsset> asset;
    // Unquoted, a text takes the rest of the line, with "#1" as part of the name and not a
    // comment. Quotes keep the leading blanks and allow escapes: inside the raw string, \n reaches
    // Set as two characters and is stored as one line break.
    SetFields(*asset, {"m_Name Main Camera #1", R"(m_Script "  two\nlines, \"quoted\"")"});
    EXPECT_STREQ(asset->GetName(), "Main Camera #1");
    EXPECT_EQ(std::string(asset->GetScript().data(), asset->GetScript().size()), "  two\nlines, \"quoted\"");
}

TEST(SerializedFields, RefusesValuesThatDoNotFitTheField)
{
    struct Case
    {
        const char* line;
        const char* error;
    };
    // The messages are compared whole, so a change in wording, or in the list of Camera's fields,
    // must be repeated here. #FFFF is refused even for a colour, since it has neither six nor
    // eight digits.
    const Case cases[] = {
        {"m_Nothing 1", "no field 'm_Nothing' in Camera (its fields: m_GameObject, m_Enabled, m_ClearFlags, "
                        "m_BackGroundColor, m_NormalizedViewPortRect, near clip plane, far clip plane, field of "
                        "view, orthographic, orthographic size, m_Depth, m_CullingMask, m_RenderingPath, "
                        "m_TargetTexture, m_TargetDisplay, m_TargetEye, m_HDR, m_OcclusionCulling, "
                        "m_StereoConvergence, m_StereoSeparation, m_StereoMirrorMode)"},
        {"m_NormalizedViewPortRect 0 0 1", "'m_NormalizedViewPortRect' (Rectf) takes 4 numbers, not 3"},
        {"m_Depth deep", "'deep' is not a value of m_Depth (float)"},
        {"orthographic 2", "'2' is not a value of orthographic (bool)"},
        {"m_ClearFlags -1", "'-1' is not a value of m_ClearFlags (unsigned int)"},
        {"m_Depth #FFFFFF", "#RRGGBB or #RRGGBBAA gives a colour, and this is a float"},
        {"m_BackGroundColor #FFFF", "#RRGGBB or #RRGGBBAA gives a colour, and this is a ColorRGBA"},
        {"m_Depth []", "[] empties an array, and this is a float"},
        {"m_Depth[0] 1", "'m_Depth' is not an array, or [0] is not an index"},
        {"m_TargetTexture some texture",
         "a reference is none, ref <object path>, asset <asset path> or builtin <name>"},
        {"m_TargetTexture ref Screen", "no references here"},
        {"m_BackGroundColor.q 1", "no field 'q' in ColorRGBA (its fields: r, g, b, a)"},
        {"m_Depth", "the field m_Depth needs a value"},
    };
    ScopedObject<Camera> camera;
    camera->Reset();
    // One instance serves all the cases, and Apply is not called: the refusal has to come from Set
    // itself.
    SerializedFields fields(*camera);
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(fields.Set(c.line, kNoReferences, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

TEST(SerializedFields, AReferenceFitsItsClassItsBaseClassesAndItsScriptTwinsName)
{
    ScopedObject<Transform> transform;
    struct Case
    {
        const char* type;
        bool fits;
    };
    // With or without the $, the object's own class and its base classes fit. A Transform does not
    // fit PPtr<RectTransform>, and Vector3f is no reference type, so no object fits it.
    const Case cases[] = {{"PPtr<Transform>", true},      {"PPtr<Component>", true},  {"PPtr<Object>", true},
                          {"PPtr<$Transform>", true},     {"PPtr<$Component>", true}, {"PPtr<GameObject>", false},
                          {"PPtr<RectTransform>", false}, {"PPtr<$Image>", false},    {"Vector3f", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ObjectFitsReferenceType(*transform, c.type), c.fits) << c.type;
}

TEST(SerializedFields, DescribesTheLayoutWithTheValues)
{
    ScopedObject<SpriteRenderer> renderer;
    renderer->Reset();
    // Gives the array one element to print; nothing is assigned to it, so it must read "none".
    renderer->SetMaterialCount(1);
    const std::string text = SerializedFields(*renderer).Describe();
    // The fragments include the line breaks and the two blanks of indentation, which fixes the
    // nesting as well as the values. The closing break also keeps "= 1" from matching a longer
    // number.
    EXPECT_NE(text.find("m_Materials vector [1]\n  [0] PPtr<Material> = none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m_Color ColorRGBA\n  r float = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m_SortingOrder SInt16 = 0\n"), std::string::npos) << text;
}
} // namespace
