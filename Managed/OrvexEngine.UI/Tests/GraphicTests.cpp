// The graphic base: its dirty protocol and rebuild, the default quad,
// cross-fades and the per-canvas registry.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

namespace UITests
{
namespace
{
using OrvexEngine::Color;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Graphic;
using OrvexEngine::UI::GraphicRegistry;
using OrvexEngine::UI::Image;

using Graphics = GraphicTest;

// Setters compare before they mark anything dirty. The test follows one image from the full
// rebuild after creation to a rebuild of its vertices alone, then checks the mesh that rebuild
// left in the shared helper.
TEST_F(Graphics, OnlyAChangedColourQueuesOneVertexRebuildOfTheDefaultQuad)
{
    Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{100.0f, 50.0f});
    EXPECT_TRUE(Queued(image));
    EXPECT_TRUE(image->m_VertsDirty && image->m_MaterialDirty);
    Update();
    EXPECT_FALSE(image->m_VertsDirty || image->m_MaterialDirty);

    // White is the colour the image starts with, so nothing is queued.
    image->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(Queued(image));
    // The colour is stored in the vertices, so a new alpha needs a new mesh but no new material.
    image->set_color(Color{1.0f, 1.0f, 1.0f, 0.5f});
    EXPECT_TRUE(Queued(image));
    EXPECT_TRUE(image->m_VertsDirty);
    EXPECT_FALSE(image->m_MaterialDirty);
    Update();

    // A 100 x 50 rect about its centre reaches 50 to each side and 25 up and down. The corners run
    // clockwise from the bottom left, and the UVs below follow the same order.
    const std::vector<Point> quad{{-50, -25}, {-50, 25}, {50, 25}, {50, -25}};
    EXPECT_EQ(Positions(LastMesh()), quad);
    const std::vector<Point> uvs{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_EQ(UVs(LastMesh()), uvs);
    // 0.5 * 255 is 127.5, and the conversion to a byte drops the fraction.
    EXPECT_EQ((*LastMesh().m_Colors)[0].a, 127);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(std::vector<int32_t>(LastMesh().m_Indices->begin(), LastMesh().m_Indices->end()),
              (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Graphics, ADisabledGraphicIgnoresDirtyCallsAndEnablingMarksEverythingDirty)
{
    Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{10.0f, 10.0f});
    // Clears the flags and the queue left by creation, so that whatever is set later comes from
    // the calls under test.
    Update();
    image->set_enabled(false);
    image->set_color(Color{1.0f, 0.0f, 0.0f, 1.0f});
    image->SetMaterialDirty();
    EXPECT_FALSE(Queued(image));
    EXPECT_FALSE(image->m_VertsDirty || image->m_MaterialDirty);
    // Changes made while disabled left no flag behind, so enabling has to mark everything dirty
    // for them to be drawn.
    image->set_enabled(true);
    EXPECT_TRUE(Queued(image));
    EXPECT_TRUE(image->m_VertsDirty && image->m_MaterialDirty);
}

TEST_F(Graphics, ACulledGraphicKeepsItsDirtyFlagsUntilItIsShownAgain)
{
    Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{10.0f, 10.0f});
    // The update still runs, but the rebuild passes over a culled graphic and leaves both flags
    // set.
    image->get_canvasRenderer()->set_cull(true);
    Update();
    EXPECT_TRUE(image->m_VertsDirty && image->m_MaterialDirty);
    image->get_canvasRenderer()->set_cull(false);
    // Puts the graphic in the queue again. Only the vertices are marked here, yet the material
    // flag is cleared too, because it was kept from the skipped rebuild.
    image->SetVerticesDirty();
    Update();
    EXPECT_FALSE(image->m_VertsDirty || image->m_MaterialDirty);
}

// Added to an object with a plain transform, a graphic brings the rect
// transform it lays out in and the canvas renderer it draws through.
TEST_F(Graphics, AGraphicBringsItsRectTransformAndCanvasRenderer)
{
    ::GameObject* bare = CreateGameObject("Bare", "Transform", nullptr);
    bare->GetTransform()->SetParent(static_cast<::Transform*>(MakeCanvas()->GetCachedPtr()), 0);
    auto* gameObject =
        Moxtar::As<OrvexEngine::GameObject>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(bare)));
    // Only the image is asked for; the other two components the checks find come with it.
    Image* image = gameObject->AddComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetComponent<RectTransform>(), nullptr);
    ASSERT_NE(image->get_canvasRenderer(), nullptr);
    // The three are the rect transform, the canvas renderer and the image. A plain transform left
    // in place would make four.
    EXPECT_EQ(bare->GetComponentCount(), 3) << "the rect transform took the plain one's place";
    EXPECT_TRUE(Queued(image));
    Update();
    EXPECT_FALSE(image->m_VertsDirty || image->m_MaterialDirty);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Graphics, CrossFadeAlphaTweensOnlyTheRenderersAlpha)
{
    Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{10.0f, 10.0f});
    image->set_color(Color{0.2f, 0.4f, 0.6f, 1.0f});
    // White on the renderer and another colour on the graphic keep the two apart, so the checks
    // can tell which one the fade changed.
    image->get_canvasRenderer()->SetColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    image->CrossFadeAlpha(0.5f, 0.2f, false);
    // 15 frames of 0.02 s make 0.3 s, enough for the 0.2 s fade to finish.
    for (int i = 0; i < 15; ++i)
        Frame(0.02);
    const Color faded = image->get_canvasRenderer()->GetColor();
    EXPECT_EQ(faded.r, 1.0f);
    EXPECT_EQ(faded.g, 1.0f);
    EXPECT_FLOAT_EQ(faded.a, 0.5f);
    const Color kept = image->get_color();
    EXPECT_EQ(kept.g, 0.4f);
    EXPECT_EQ(kept.a, 1.0f);

    // Fading to the colour the renderer already has starts nothing.
    image->m_ColorTweenRunner->m_Tween = nullptr;
    // The runner's tween was cleared just before, so a tween found afterwards could only come from
    // this call.
    image->CrossFadeColor(faded, 0.2f, false, true);
    EXPECT_EQ(image->m_ColorTweenRunner->m_Tween, nullptr);
}

TEST_F(Graphics, TheRegistryListsAGraphicUnderItsCanvasAndMovesItWithIt)
{
    RectTransform* first = MakeCanvas("First");
    RectTransform* second = MakeCanvas("Second");
    Image* image = MakeGraphic<Image>("Image", first, Vector2{10.0f, 10.0f});
    auto* firstCanvas = first->GetComponent<OrvexEngine::Canvas>();
    auto* secondCanvas = second->GetComponent<OrvexEngine::Canvas>();
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(firstCanvas)->get_Count(), 1);
    // A canvas without graphics gives an empty list, not null.
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(secondCanvas)->get_Count(), 0);

    // The move shows in both lists at once, without a canvas update.
    image->get_transform()->SetParent(second, false);
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(firstCanvas)->get_Count(), 0);
    ASSERT_EQ(GraphicRegistry::GetGraphicsForCanvas(secondCanvas)->get_Count(), 1);
    EXPECT_EQ((*GraphicRegistry::GetGraphicsForCanvas(secondCanvas))[0], image);

    // Out of every canvas, it stays listed under the last one it had.
    image->get_transform()->SetParent(MakeRect("Loose"), false);
    ASSERT_EQ(GraphicRegistry::GetGraphicsForCanvas(secondCanvas)->get_Count(), 1);
    EXPECT_EQ(image->get_canvas(), secondCanvas);

    // Disabling takes the image off the list of the canvas it still remembers, although it no
    // longer lies under it.
    image->set_enabled(false);
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(secondCanvas)->get_Count(), 0);
    EXPECT_FALSE(Queued(image));
}
} // namespace
} // namespace UITests
