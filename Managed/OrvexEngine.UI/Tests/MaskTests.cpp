// Stencil masks: the material copies that masks and the graphics below
// them draw with, and the cache that shares them.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterial.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <tuple>

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::UI::ColorWriteMask;
using OrvexEngine::UI::CompareFunction;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Mask;
using OrvexEngine::UI::StencilMaterial;
using OrvexEngine::UI::StencilOp;

// Stencil id, operation, comparison, read mask, write mask, colour mask.
using Stencil = std::tuple<int, int, int, int, int, int>;

// Reads the six stencil settings back from the native material, in the order the alias above lists
// them. The native side keeps them as floats, so each is cast to int for exact comparison. The
// material must exist, since its native pointer is used at once.
Stencil StencilOf(OrvexEngine::Material* material)
{
    auto* native = static_cast<::Material*>(material->GetCachedPtr());
    auto read = [native](const char* name) {
        FastPropertyName property;
        property.Init(name);
        return int(native->GetFloat(property));
    };
    return Stencil{read("_StencilId"),       read("_StencilOperation"), read("_StencilCompare"),
                   read("_StencilReadMask"), read("_StencilWriteMask"), read("_ColorWriteMask")};
}

class Masks : public GraphicTest
{
protected:
    // An image drawn with the UI material, a mask when asked.
    Image* MaskedImage(const char* name, RectTransform* parent, bool mask)
    {
        Image* image = MakeGraphic<Image>(name, parent, Vector2{100.0f, 100.0f});
        image->set_material(UIMaterial());
        if (mask)
            image->get_gameObject()->AddComponent<Mask>();
        return image;
    }
    static RectTransform* RectOf(Image* image) { return image->Graphic::get_rectTransform(); }
    static OrvexEngine::Material* Rendered(Image* image) { return image->get_materialForRendering(); }
};

TEST_F(Masks, OneMaskWritesBitOneAndItsChildTestsIt)
{
    // The child hangs below the mask's own rect, because a graphic looks for masks among its
    // ancestors. The materials are read only after the update has rebuilt both graphics.
    Image* maskImage = MaskedImage("Mask", MakeCanvas(), true);
    Image* child = MaskedImage("Child", RectOf(maskImage), false);
    Update();
    auto* mask = maskImage->GetComponent<Mask>();
    EXPECT_EQ(StencilOf(mask->m_MaskMaterial), (Stencil{1, 2, 8, 255, 255, 15}));
    // The unmask material differs from the mask's in its operation, 1 instead of 2, and in a
    // colour mask of 0, so the pass that undoes the mask draws no colour.
    EXPECT_EQ(StencilOf(mask->m_UnmaskMaterial), (Stencil{1, 1, 8, 255, 255, 0}));
    // The child reads bit 1 and expects it set. Its write mask of 0 keeps it from changing the
    // bits its siblings still have to test.
    EXPECT_EQ(StencilOf(child->m_MaskMaterial), (Stencil{1, 0, 3, 1, 0, 15}));
    // The graphic with its own mask takes no stencil test.
    EXPECT_EQ(maskImage->m_MaskMaterial, nullptr);

    mask->set_showMaskGraphic(false);
    Update();
    // Hiding the mask's graphic turns off only its colour. The material is fetched from the mask
    // again, as the changed setting may be served by another copy.
    EXPECT_EQ(std::get<5>(StencilOf(mask->m_MaskMaterial)), 0);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Masks, NestedMasksTakeOneBitPerLevel)
{
    Image* outer = MaskedImage("Outer", MakeCanvas(), true);
    Image* inner = MaskedImage("Inner", RectOf(outer), true);
    Image* child = MaskedImage("Child", RectOf(inner), false);
    Image* unmaskable = MaskedImage("Unmaskable", RectOf(inner), false);
    unmaskable->set_maskable(false);
    Update();
    auto* innerMask = inner->GetComponent<Mask>();
    // The inner mask's id is the outer bit 1 plus its own bit 2, so 3. The read mask of 1 tests
    // only the outer bit (3 & 1 = 1), while the write mask of 3 lets it set both. It therefore
    // marks only pixels already inside the outer mask.
    EXPECT_EQ(StencilOf(innerMask->m_MaskMaterial), (Stencil{3, 2, 3, 1, 3, 15}));
    // Writing id 1 through write mask 3 leaves bit 1 set and clears bit 2, so the outer mask still
    // holds for graphics drawn after the inner one is undone.
    EXPECT_EQ(StencilOf(innerMask->m_UnmaskMaterial), (Stencil{1, 2, 3, 1, 3, 0}));
    // A graphic under both masks reads bits 1 and 2 and needs both: at a depth of n masks the id
    // and the read mask are 2^n - 1, here 3.
    EXPECT_EQ(StencilOf(child->m_MaskMaterial), (Stencil{3, 0, 3, 3, 0, 15}));
    EXPECT_EQ(Rendered(unmaskable), UIMaterial());
}

TEST_F(Masks, GraphicsShareOneCopyThatGoesWithItsLastUser)
{
    Image* maskImage = MaskedImage("Mask", MakeCanvas(), true);
    Image* first = MaskedImage("First", RectOf(maskImage), false);
    Image* second = MaskedImage("Second", RectOf(maskImage), false);
    Update();
    // The pointer is kept here because the graphic lets go of its copy when it is disabled, and
    // the later checks need to look the same copy up.
    OrvexEngine::Material* copy = first->m_MaskMaterial;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(second->m_MaskMaterial, copy);
    // The list is fetched once and read again after each change, so the test relies on the cache
    // changing this list in place.
    auto* entries = StencilMaterial::get_list();
    // Finds the entry by its copy, not by its base material. A result of 0 means that no entry
    // holds the copy any more.
    auto countOf = [entries](OrvexEngine::Material* material) {
        for (int32_t i = 0; i < entries->get_Count(); ++i)
            if ((*entries)[i]->customMat == material)
                return (*entries)[i]->count;
        return 0;
    };
    EXPECT_EQ(countOf(copy), 2);

    // Disabling releases the graphic's use at once, with no update in between: the count goes from
    // 2 to 1, and the entry is gone after the second release.
    first->set_enabled(false);
    EXPECT_EQ(countOf(copy), 1);
    second->set_enabled(false);
    EXPECT_EQ(countOf(copy), 0);
    // The copy is checked after a whole frame, which leaves room for a deferred destruction. The
    // pointer itself does not become null, so the engine's own conversion to bool has to tell.
    Frame();
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(copy));
}

TEST_F(Masks, TheCacheHandsBackTheBaseWhenNoCopyIsNeededOrPossible)
{
    OrvexEngine::Material* plain = PlainMaterial();
    m_Console.Clear();
    // The plain material has no stencil id property, so the cache returns it as it came, names the
    // property in the console and lists no entry.
    EXPECT_EQ(StencilMaterial::Add(plain, 1, StencilOp::Replace, CompareFunction::Always, ColorWriteMask::All), plain);
    EXPECT_NE(m_Console.Text().find("_StencilId"), std::string::npos) << m_Console.Text();
    EXPECT_EQ(StencilMaterial::get_list()->get_Count(), 0);

    OrvexEngine::Material* ui = UIMaterial();
    // Id 0 with Keep, Always and all colours would change nothing about the drawing, so no copy is
    // made.
    EXPECT_EQ(StencilMaterial::Add(ui, 0, StencilOp::Keep, CompareFunction::Always, ColorWriteMask::All), ui);
    EXPECT_EQ(StencilMaterial::Add(nullptr, 1, StencilOp::Keep, CompareFunction::Always, ColorWriteMask::All), nullptr);
    EXPECT_EQ(StencilMaterial::get_list()->get_Count(), 0);
    // Releasing what the cache never made changes nothing.
    StencilMaterial::Remove(ui);
    EXPECT_TRUE(OrvexEngine::Object::op_Implicit(ui));
}

TEST_F(Masks, AMaskUnderEightOthersDrawsUnmaskedWithAnError)
{
    RectTransform* parent = MakeCanvas();
    Image* deepest = nullptr;
    // Each new mask becomes the parent of the next, so the last of the nine has eight masks above
    // it.
    for (int level = 0; level < 9; ++level)
        parent = RectOf(deepest = MaskedImage("Mask", parent, true));
    Image* below = MaskedImage("Below", parent, false);
    Update();
    EXPECT_NE(m_Console.Text().find("at most 7"), std::string::npos) << m_Console.Text();
    // Exactly one line shows that the mask with seven others above it is still accepted and that
    // only the deepest one complains.
    EXPECT_EQ(m_Console.Lines().size(), 1u) << m_Console.Text();
    EXPECT_EQ(deepest->GetComponent<Mask>()->m_MaskMaterial, nullptr) << "it draws with its plain material";
    // The graphic below still tests the bits of all nine masks above it.
    EXPECT_EQ(std::get<0>(StencilOf(below->m_MaskMaterial)), 511);
    m_Console.Clear();
}
} // namespace
} // namespace UITests
