// Shadows, outlines and the position copied into the second UV channel, as
// a graphic's rebuild runs them over its quad.
#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/MeshEffects.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine/Mesh.h"

namespace UITests
{
namespace
{
using OrvexEngine::Color;
using OrvexEngine::UI::Graphic;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Outline;
using OrvexEngine::UI::PositionAsUV1;
using OrvexEngine::UI::Shadow;

// Each test starts from the same quad, whose corners lie at ±50 and ±25. An effect that copies the
// quad turns it into a plain triangle list, so the tests compare blocks of six points, one block
// per copy.
class MeshEffects : public GraphicTest
{
protected:
    // A 100 x 50 image at the canvas's centre with half its alpha.
    Image* HalfTransparentImage()
    {
        // The half alpha is what makes alpha scaling visible. With an opaque image the product
        // would be 127 x 255 / 255 = 127, the same as the shadow's own alpha, and the shadow test
        // could not tell the two modes apart.
        Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{100.0f, 50.0f});
        image->set_color(Color{1.0f, 1.0f, 1.0f, 0.5f});
        return image;
    }

    // The quad's corners as its two triangles list them.
    static std::vector<Point> Triangles(float dx, float dy)
    {
        std::vector<Point> points;
        // Corners 0, 1, 2 and then 2, 3, 0: the two corners on the shared diagonal appear twice,
        // which makes six points out of four.
        for (Point corner : std::vector<Point>{{-50, -25}, {-50, 25}, {50, 25}, {50, 25}, {50, -25}, {-50, -25}})
            points.emplace_back(corner.first + dx, corner.second + dy);
        return points;
    }

    // Returns one copy of the quad: block 1 is points 6 to 11. The range is not checked, so
    // callers assert the number of points first.
    static std::vector<Point> Slice(const std::vector<Point>& points, size_t block)
    {
        return std::vector<Point>(points.begin() + 6 * block, points.begin() + 6 * (block + 1));
    }
};

TEST_F(MeshEffects, AShadowDrawsAMovedCopyBeneathTheQuadWithAlphaScaledByTheVertices)
{
    Image* image = HalfTransparentImage();
    Shadow* shadow = image->get_gameObject()->AddComponent<Shadow>();
    Update();
    const std::vector<Point> points = Positions(LastMesh());
    // Two copies of six points. The assertion stops the test before the slices could read past the
    // end.
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(Slice(points, 0), Triangles(1, -1));
    EXPECT_EQ(Slice(points, 1), Triangles(0, 0));
    // 127 x 127 / 255 for the shadow; the graphic's own 127 after it.
    EXPECT_EQ((*LastMesh().m_Colors)[0].a, 63);
    EXPECT_EQ((*LastMesh().m_Colors)[0].r, 0);
    // Vertex 6 is the first of the second block, the quad itself, which keeps its own alpha.
    EXPECT_EQ((*LastMesh().m_Colors)[6].a, 127);

    // Without the graphic's alpha the shadow keeps the 127 of its own colour instead of the scaled
    // 63.
    shadow->set_useGraphicAlpha(false);
    Update();
    EXPECT_EQ((*LastMesh().m_Colors)[0].a, 127);

    // A disabled shadow leaves the quad alone.
    shadow->set_enabled(false);
    Update();
    // Four and not six: with no effect active the quad is not expanded into a triangle list.
    EXPECT_EQ(LastMesh().get_currentVertCount(), 4);
}

TEST_F(MeshEffects, AnOutlineDrawsFourDiagonalCopiesThenTheQuad)
{
    Image* image = HalfTransparentImage();
    image->get_gameObject()->AddComponent<Outline>();
    Update();
    const std::vector<Point> points = Positions(LastMesh());
    // Four copies and the quad make 5 x 6 points. The quad comes last in the list, so it is drawn
    // over the copies.
    ASSERT_EQ(points.size(), 30u);
    EXPECT_EQ(Slice(points, 0), Triangles(1, -1));
    EXPECT_EQ(Slice(points, 1), Triangles(1, 1));
    EXPECT_EQ(Slice(points, 2), Triangles(-1, -1));
    EXPECT_EQ(Slice(points, 3), Triangles(-1, 1));
    EXPECT_EQ(Slice(points, 4), Triangles(0, 0));
}

TEST_F(MeshEffects, TheDistanceIsClampedAndOnlyAChangedDistanceDirtiesTheGraphic)
{
    Image* image = HalfTransparentImage();
    Shadow* shadow = image->get_gameObject()->AddComponent<Shadow>();
    Update();
    // Each axis is clamped on its own to between -600 and 600, and the getter returns the clamped
    // value.
    shadow->set_effectDistance(Vector2{1000.0f, -1000.0f});
    EXPECT_EQ(shadow->get_effectDistance().x, 600.0f);
    EXPECT_EQ(shadow->get_effectDistance().y, -600.0f);
    EXPECT_TRUE(Queued(image));
    // The update empties the rebuild queue, so that the next check speaks only for the next setter
    // call.
    Update();

    // The value is clamped before it is compared: 700 becomes 600, which equals the stored
    // distance, so nothing is queued.
    shadow->set_effectDistance(Vector2{700.0f, -600.0f});
    EXPECT_FALSE(Queued(image));
    // Distances compare as vectors do: a difference below their tolerance is none.
    shadow->set_effectDistance(Vector2{1.0f, -1.0f});
    Update();
    // 1.000001f is a different float from 1.0f, so an exact comparison would have queued the
    // image. The setter returns before storing, which is why x still reads exactly 1.
    shadow->set_effectDistance(Vector2{1.000001f, -1.0f});
    EXPECT_FALSE(Queued(image));
    EXPECT_EQ(shadow->get_effectDistance().x, 1.0f);
    // The colour setter makes no such comparison: even writing back the same colour queues a
    // rebuild.
    shadow->set_effectColor(shadow->get_effectColor());
    EXPECT_TRUE(Queued(image));
}

TEST_F(MeshEffects, AShadowMakesRoomForTwiceTheListsCountBeforeItAppends)
{
    Shadow* shadow = HalfTransparentImage()->get_gameObject()->AddComponent<Shadow>();
    // A capacity of 7 tells the two ways of growing apart. Five vertices and their five copies
    // need 10; doubling would give 14.
    auto* verts = System::Collections::Generic::List<OrvexEngine::UIVertex>::New(7);
    for (int i = 0; i < 5; ++i)
        verts->Add(OrvexEngine::UIVertex::defaultVertex);
    shadow->ApplyShadowZeroAlloc(verts, OrvexEngine::Color32{0, 0, 0, 255}, 0, 5, 1.0f, 1.0f);
    EXPECT_EQ(verts->get_Count(), 10);
    EXPECT_EQ(verts->get_Capacity(), 10) << "raised once to twice the count, not grown by doubling";
}

// The mesh form builds its helper from the mesh and gives the helper's
// pooled lists back, so a legacy graphic's rebuilds keep no lists.
TEST_F(MeshEffects, OnTheLegacyPathAShadowRewritesTheWorkerMeshAndReturnsItsLists)
{
    Image* image = HalfTransparentImage();
    image->set_useLegacyMeshGeneration(true);
    image->get_gameObject()->AddComponent<Shadow>();
    Update();
    // The worker mesh holds the shadow's six vertices and the quad's six, as on the other path.
    EXPECT_EQ(Graphic::get_workerMesh()->get_vertices()->get_Length(), 12);
    // The count after the first rebuild is the baseline. A list that was not given back would
    // raise it during the second rebuild, which the dirty call below forces.
    const int32_t active = OrvexEngine::UI::ListPool<Vector3>::ThePool()->get_countActive();
    image->SetVerticesDirty();
    Update();
    EXPECT_EQ(Graphic::get_workerMesh()->get_vertices()->get_Length(), 12);
    EXPECT_EQ(OrvexEngine::UI::ListPool<Vector3>::ThePool()->get_countActive(), active);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(MeshEffects, PositionAsUV1WritesTheSecondChannelEvenWhenDisabled)
{
    Image* image = HalfTransparentImage();
    PositionAsUV1* effect = image->get_gameObject()->AddComponent<PositionAsUV1>();
    effect->set_enabled(false);
    Update();
    ASSERT_EQ(LastMesh().get_currentVertCount(), 4);
    // The third vertex is the corner at (50, 25), so its second UV must repeat exactly that
    // position. The disabled effect still ran, and it left the quad at four vertices.
    const Vector2 uv1 = (*LastMesh().m_Uv1S)[2];
    EXPECT_EQ(uv1.x, 50.0f);
    EXPECT_EQ(uv1.y, 25.0f);
}
} // namespace
} // namespace UITests
