/*
 * Checks the two bindings through which animation curves drive a renderer: one swaps the material
 * in a slot, the other writes single floats or colour components of a material property. A
 * property path is parsed into a GenericBinding, bound to the renderer as a BoundCurve, and then
 * read or written through the binding. Property writes go to the renderer's own property block and
 * leave shared materials alone. The fixture takes both bindings from the fake animation module, so
 * the renderer class has to be initialised while that module is installed.
 */
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/FakeAnimationModule.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using Binding = RendererMaterialAnimationBinding;

// Records the emission colours the renderers hand to the GI runtime.
class EmissionRecordingGIRuntime final : public IEnlighten
{
public:
    // Installs itself for as long as it lives, so a test only has to declare it and the global
    // pointer is gone when the scope ends.
    EmissionRecordingGIRuntime() { SetEnlightenRuntimeManager(this); }
    ~EmissionRecordingGIRuntime() { SetEnlightenRuntimeManager(nullptr); }
    void LoadSceneGIData(int) override {}
    void UpdateGIData(const char*) override {}
    bool UpdateRendererMaterials(InstanceID) override { return false; }
    void UpdateAllMaterials() override {}
    bool SetRendererEmissive(Renderer& renderer, const ColorRGBAf& color) override
    {
        // The colour is copied at the moment of the call, so later curve writes do not alter what
        // was recorded.
        emissions.push_back({&renderer, color});
        return true;
    }

    struct Emission
    {
        Renderer* renderer;
        ColorRGBAf color;
    };
    std::vector<Emission> emissions;
};

// A renderer with two material slots, and the two bindings the renderer
// class registers with the animation module.
class RendererAnimationBindingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Slots() and Properties() index these two registrations, so the test stops here if class
        // initialisation did not deliver both.
        ASSERT_EQ(m_Module.registrations.size(), 2u);
        m_Renderer = &MakeRenderer("Animated");
        m_Renderer->SetMaterialCount(2);
        m_Renderer->SetMaterial(m_First->GetInstanceID(), 0);
        m_Renderer->SetMaterial(m_Second->GetInstanceID(), 1);
    }
    void TearDown() override
    {
        // Initialising the class again keeps bindings that already exist. They are released here
        // so that the next test's module can receive its own registrations.
        Renderer::CleanupClass();
        RendererTest::TearDown();
    }

    const IAnimationBinding& Slots() const { return *m_Module.registrations[0].binding; }
    const IAnimationBinding& Properties() const { return *m_Module.registrations[1].binding; }

    // The curve the binding makes of the property path on the renderer.
    BoundCurve Bind(const IAnimationBinding& binding, const char* path, bool objectReference)
    {
        GenericBinding parsed;
        EXPECT_TRUE(binding.ParseAttribute(path, objectReference, parsed)) << path;
        BoundCurve bound;
        bound.kind = parsed.customType;
        bound.target = m_Renderer;
        // BoundCurve takes a non-const pointer while the accessors hand out const references. The
        // curve carries its binding and its target with it.
        bound.binding = const_cast<IAnimationBinding*>(&binding);
        // The returned type tells what the curve delivers: the Material class ID for a slot, which
        // holds an object reference, or a plain float for a property.
        const int32_t type = binding.BindValue(*m_Renderer, parsed, bound);
        EXPECT_EQ(type, objectReference ? int32_t(Material::kClassID) : kBoundValueFloat) << path;
        return bound;
    }

    FakeAnimationModule m_Module;
    // As members, the materials are destroyed after TearDown has run, so they outlast the renderer
    // that refers to them.
    ScopedObject<Material> m_First;
    ScopedObject<Material> m_Second;
    TestRenderer* m_Renderer = nullptr;
};

TEST_F(RendererAnimationBindingTest, TheRendererClassRegistersBothBindingsOnceAndOnlyWithTheModule)
{
    EXPECT_EQ(m_Module.registrations[0].classID, Renderer::kClassID);
    EXPECT_EQ(m_Module.registrations[0].customBindingType, 21);
    EXPECT_EQ(m_Module.registrations[1].classID, Renderer::kClassID);
    EXPECT_EQ(m_Module.registrations[1].customBindingType, 22);
    Renderer::InitializeClass();
    EXPECT_EQ(m_Module.registrations.size(), 2u) << "a second class initialisation keeps the bindings it made";

    // Without this clean-up the next InitializeClass would keep the old bindings and prove nothing
    // about a missing module.
    Renderer::CleanupClass();
    SetMotrixAnimation(nullptr);
    Renderer::InitializeClass();
    // Put back only after the initialisation, so a count still at 2 shows that nothing was
    // registered without a module.
    SetMotrixAnimation(&m_Module);
    EXPECT_EQ(m_Module.registrations.size(), 2u) << "no module, no bindings";
}

TEST(RendererAnimationBinding, PropertyPathsParseIntoAttributes)
{
    const RendererAnimationBinding slots;
    const RendererMaterialAnimationBinding properties;
    const uint32_t color = FastPropertyName::HashName("_Color");
    const struct
    {
        const IAnimationBinding* binding;
        const char* path;
        bool objectReference;
        bool parses;
        // Compared only for paths that parse. A slot path yields the slot number, and a number
        // that cannot be read, as in data[x], yields 0. A property path yields the packed kind,
        // component and name hash: .a is colour component 3, while .z is vector component 2. Slot
        // paths need an object reference curve and property paths a float curve, so the same path
        // with the other flag is refused.
        uint32_t attribute;
    } cases[] = {
        {&slots, "m_Materials.Array.data[2]", true, true, 2},
        {&slots, "m_Materials.Array.data[x]", true, true, 0},
        {&slots, "m_Materials.Array.data[2]", false, false, 0},
        {&slots, "m_Materials.Array.data[-1]", true, false, 0},
        {&slots, "m_Materials.Array.data[-5]", true, false, 0},
        {&slots, "m_Materials.Array.data[2", true, false, 0},
        {&slots, "m_Sprite", true, false, 0},
        {&properties, "material._Color.r", false, true, Binding::MakeAttribute(Binding::kColorComponent, 0, color)},
        {&properties, "material._Color.a", false, true, Binding::MakeAttribute(Binding::kColorComponent, 3, color)},
        {&properties, "material._Color.z", false, true, Binding::MakeAttribute(Binding::kVectorComponent, 2, color)},
        {&properties, "material._Glossiness", false, true,
         Binding::MakeAttribute(Binding::kFloatProperty, 0, FastPropertyName::HashName("_Glossiness"))},
        {&properties, "material.", false, true,
         Binding::MakeAttribute(Binding::kFloatProperty, 0, FastPropertyName::HashName(""))},
        {&properties, "material._Color.r", true, false, 0},
        {&properties, "material._MainTex_ST.zw", false, false, 0},
        {&properties, "material._Color.q", false, false, 0},
        {&properties, "material._Color.", false, false, 0},
        {&properties, "m_Color", false, false, 0},
    };
    for (const auto& test : cases)
    {
        GenericBinding parsed;
        ASSERT_EQ(test.binding->ParseAttribute(test.path, test.objectReference, parsed), test.parses) << test.path;
        if (!test.parses)
            continue;
        EXPECT_EQ(parsed.attribute, test.attribute) << test.path;
        EXPECT_EQ(parsed.classID, Renderer::kClassID) << test.path;
        EXPECT_EQ(parsed.customType, test.binding == &slots ? 21 : 22) << test.path;
        EXPECT_EQ(parsed.isPPtrCurve, test.objectReference ? 1 : 0) << test.path;
    }
}

// The property name is registered before its component is checked.
TEST(RendererAnimationBinding, AMaterialPathFailingOnItsComponentStillRegistersItsName)
{
    const RendererMaterialAnimationBinding properties;
    // The mask keeps the low 28 bits of the hash, the part by which the name is looked up below.
    // The name is used nowhere else here, so a hit must come from the failed parse.
    const uint32_t hash = FastPropertyName::HashName("_BindingRegistersBeforeComponent") & 0x0FFFFFFFu;
    GenericBinding parsed;
    EXPECT_FALSE(properties.ParseAttribute("material._BindingRegistersBeforeComponent.zw", false, parsed));
    EXPECT_GE(FastPropertyName::FindByHash(hash), 0);
}

TEST_F(RendererAnimationBindingTest, MaterialSlotCurvesSwapTheMaterialOfSlotsTheRendererHas)
{
    ScopedObject<Material> swapped;
    const BoundCurve second = Bind(Slots(), "m_Materials.Array.data[1]", true);
    Slots().SetObjectReferenceValue(second, swapped->GetInstanceID());
    EXPECT_EQ(m_Renderer->GetMaterialID(1), swapped->GetInstanceID());
    EXPECT_EQ(Slots().GetObjectReferenceValue(second), swapped->GetInstanceID());

    // Slot 2 does not exist on a renderer with two materials. Binding still succeeds; the write is
    // dropped, the read gives 0 and the material count does not grow.
    const BoundCurve third = Bind(Slots(), "m_Materials.Array.data[2]", true);
    Slots().SetObjectReferenceValue(third, swapped->GetInstanceID());
    EXPECT_EQ(Slots().GetObjectReferenceValue(third), 0);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 2);
    // A stored slot number that reads as negative is no slot either.
    BoundCurve stored = third;
    // The curve stores the slot number itself in its pointer field. 0xFFFFFFFE read as a signed
    // 32-bit number is -2, so a check against the upper bound alone would let it through.
    stored.value = reinterpret_cast<void*>(uintptr_t(0xFFFFFFFEu));
    Slots().SetObjectReferenceValue(stored, swapped->GetInstanceID());
    EXPECT_EQ(Slots().GetObjectReferenceValue(stored), 0);
}

TEST_F(RendererAnimationBindingTest, PropertyCurvesReadTheBlockThenTheFirstMaterialAndWriteOnlyTheBlock)
{
    // The second material's shader has the property; the first has no shader.
    ShaderTestDevice device;
    ScopedObject<Shader> shader;
    shader->SetScript(MaterialTestShaderText());
    m_Second->SetShader(shader.object);
    const FastPropertyName glossiness = PropertyName("_Glossiness");
    m_Second->SetFloat(glossiness, 0.75f);
    ASSERT_FALSE(m_First->HasProperty(glossiness));
    const BoundCurve curve = Bind(Properties(), "material._Glossiness", false);
    EXPECT_EQ(Properties().GetFloatValue(curve), 0.75f) << "the second material is the first that has it";
    // With neither a block value nor a material that has the property, the read falls back to 0.
    EXPECT_EQ(Properties().GetFloatValue(Bind(Properties(), "material._Unknown", false)), 0.0f);

    const uint32_t emptyHash = ShaderPropertyBlock::GetEmptyHash();
    // The first write gives the renderer a property block. From then on the block's 0.25 hides the
    // material's 0.75 for reads.
    Properties().SetFloatValue(curve, 0.25f);
    ASSERT_NE(m_Renderer->GetCustomProperties(), nullptr);
    EXPECT_EQ(*m_Renderer->GetCustomProperties()->FindFloat(glossiness), 0.25f);
    EXPECT_NE(m_Renderer->GetCustomProperties()->GetHash(), emptyHash) << "the block's hash follows its values";
    EXPECT_EQ(Properties().GetFloatValue(curve), 0.25f);
    EXPECT_EQ(m_Second->GetFloat(glossiness), 0.75f) << "the shared material is untouched";
    // The material belongs to the fixture and outlives the local shader, so it has to let go of
    // the shader before that is destroyed.
    m_Second->SetShader(nullptr);
    Shader::ClearPendingLists();
}

TEST_F(RendererAnimationBindingTest, ColourComponentsAreGivenInGammaAndAlphaIsNeverConverted)
{
    FakeColorSpaceSettings linear;
    // Linear rendering needs both the player setting and the graphics capability; without it the
    // red value would not be converted.
    linear.playerSettingsColorSpace = 1;
    linear.graphicsCapsAllow = true;
    const FastPropertyName color = PropertyName("_Color");
    const BoundCurve red = Bind(Properties(), "material._Color.r", false);
    const BoundCurve alpha = Bind(Properties(), "material._Color.a", false);
    // Uses the same float as blue, index 2, but is addressed as a vector component, so it skips
    // the colour conversion.
    const BoundCurve z = Bind(Properties(), "material._Color.z", false);
    Properties().SetFloatValue(red, 0.5f);
    Properties().SetFloatValue(alpha, 0.5f);
    Properties().SetFloatValue(z, 0.5f);
    const float* stored = m_Renderer->GetCustomProperties()->FindVector(color);
    ASSERT_NE(stored, nullptr);
    // Gamma 0.5 is ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214, in linear space.
    EXPECT_FLOAT_EQ(stored[0], 0.21404114f) << "stored linear";
    EXPECT_EQ(stored[2], 0.5f) << "a vector component is stored as it is";
    EXPECT_EQ(stored[3], 0.5f);
    // Reading red converts it back to gamma, and the round trip may lose a little precision. Alpha
    // is never converted and must match exactly.
    EXPECT_NEAR(Properties().GetFloatValue(red), 0.5f, 1e-5f);
    EXPECT_EQ(Properties().GetFloatValue(alpha), 0.5f);
}

TEST_F(RendererAnimationBindingTest, AnAnimatedEmissionReachesTheGIRuntimeOnceItsBlueIsWritten)
{
    EmissionRecordingGIRuntime gi;
    const BoundCurve r = Bind(Properties(), "material._EmissionColor.r", false);
    const BoundCurve g = Bind(Properties(), "material._EmissionColor.g", false);
    const BoundCurve b = Bind(Properties(), "material._EmissionColor.b", false);
    // The blue of another property, to show that both the component and the property name decide
    // whether the GI runtime is told.
    const BoundCurve otherBlue = Bind(Properties(), "material._Color.b", false);
    // A real index puts the renderer into real-time GI; the marker 0xFFFE further down takes it
    // out again.
    m_Renderer->SetDynamicLightmapIndex(3);
    Properties().SetFloatValue(r, 0.25f);
    Properties().SetFloatValue(g, 0.5f);
    Properties().SetFloatValue(otherBlue, 1.0f);
    EXPECT_TRUE(gi.emissions.empty());
    // Blue acts as the end of the colour: one call passes on red and green as written before it,
    // so those curves have to be applied first.
    Properties().SetFloatValue(b, 0.75f);
    ASSERT_EQ(gi.emissions.size(), 1u);
    EXPECT_EQ(gi.emissions[0].renderer, m_Renderer);
    EXPECT_EQ(gi.emissions[0].color.r, 0.25f);
    EXPECT_EQ(gi.emissions[0].color.g, 0.5f);
    EXPECT_EQ(gi.emissions[0].color.b, 0.75f);

    m_Renderer->SetDynamicLightmapIndex(0xFFFE);
    Properties().SetFloatValue(b, 1.0f);
    EXPECT_EQ(gi.emissions.size(), 1u) << "a renderer outside real-time GI";
}
} // namespace
