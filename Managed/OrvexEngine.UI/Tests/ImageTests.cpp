// Images: their setters, the simple, sliced, tiled and filled meshes, the
// repair after loading, layout sizes; raw images.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"

#include <cmath>

namespace UITests
{
namespace
{
using OrvexEngine::Rect;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::RawImage;
using Type = Image::Type;
using FillMethod = Image::FillMethod;

class Images : public GraphicTest
{
protected:
    // An image whose rect runs from (0, 0) to the size, with the sprite.
    Image* MakeImage(OrvexEngine::Sprite* sprite, Type type, Vector2 size)
    {
        Image* image = MakeGraphic<Image>("Image", MakeCanvas(), size);
        image->Graphic::get_rectTransform()->set_pivot(Vector2{0.0f, 0.0f});
        image->set_sprite(sprite);
        image->set_type(type);
        return image;
    }
    // A 40 x 40 sprite with 10-pixel borders in the corner of a 64 x 64
    // texture: its inner UVs run from 10 / 64 to 30 / 64.
    OrvexEngine::Sprite* BorderedSprite()
    {
        return MakeSprite(Rectf(0, 0, 40, 40), Vector4f(10, 10, 10, 10), 100.0f, MakeTexture(64, 64));
    }
    static std::vector<Point> Mesh(Image* image)
    {
        OrvexEngine::UI::VertexHelper& vh = *OrvexEngine::UI::Graphic::get_vertexHelper();
        vh.Clear();
        image->OnPopulateMesh(&vh);
        return Positions(vh);
    }
    // The first UVs of the mesh the image builds.
    static std::vector<Point> MeshUVs(Image* image)
    {
        OrvexEngine::UI::VertexHelper& vh = *OrvexEngine::UI::Graphic::get_vertexHelper();
        vh.Clear();
        image->OnPopulateMesh(&vh);
        return UVs(vh);
    }
    static void ExpectNear(const std::vector<Point>& actual, const std::vector<Point>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR(actual[i].first, expected[i].first, 1e-3f) << "vertex " << i;
            EXPECT_NEAR(actual[i].second, expected[i].second, 1e-3f) << "vertex " << i;
        }
    }
};

TEST_F(Images, SettersClampTheFillAndANewMethodStartsFromOriginZero)
{
    Image* image = MakeImage(nullptr, Type::Filled, Vector2{10.0f, 10.0f});
    image->set_fillAmount(1.7f);
    EXPECT_EQ(image->get_fillAmount(), 1.0f);
    image->set_fillAmount(-0.2f);
    EXPECT_EQ(image->get_fillAmount(), 0.0f);
    image->set_fillOrigin(2);
    image->set_fillMethod(FillMethod::Radial360);
    EXPECT_EQ(image->get_fillOrigin(), 2);
    image->set_fillMethod(FillMethod::Radial90);
    EXPECT_EQ(image->get_fillOrigin(), 0);

    // Stored settings out of range are brought back after loading.
    image->m_FillMethod = FillMethod::Horizontal;
    image->m_FillOrigin = 2;
    image->m_FillAmount = 3.0f;
    image->OnAfterDeserialize();
    EXPECT_EQ(image->m_FillOrigin, 0);
    EXPECT_EQ(image->m_FillAmount, 1.0f);
    image->m_FillMethod = FillMethod::Radial180;
    image->m_FillOrigin = 3;
    image->OnAfterDeserialize();
    EXPECT_EQ(image->m_FillOrigin, 3);
}

TEST_F(Images, ASlicedImageKeepsItsBordersAndScalesThemIntoANarrowRect)
{
    Image* image = MakeImage(BorderedSprite(), Type::Sliced, Vector2{100.0f, 40.0f});
    std::vector<Point> mesh = Mesh(image);
    ASSERT_EQ(mesh.size(), 36u);
    // The centre column's bottom quad: from the left border to the right one.
    EXPECT_EQ(mesh[12], (Point{10, 0}));
    EXPECT_EQ(mesh[14], (Point{90, 10}));
    EXPECT_EQ(image->get_preferredWidth(), 20.0f);

    image->Graphic::get_rectTransform()->set_sizeDelta(Vector2{10.0f, 40.0f});
    mesh = Mesh(image);
    EXPECT_EQ(mesh[2], (Point{5, 10}));
    EXPECT_EQ(mesh[14], (Point{5, 10}));
    EXPECT_EQ(mesh[26], (Point{10, 10}));

    // Without borders: the simple quad, and no preferred size while sliced.
    image->set_sprite(MakeSprite(Rectf(0, 0, 40, 20), Vector4f(0, 0, 0, 0)));
    EXPECT_EQ(Mesh(image), (std::vector<Point>{{0, 0}, {0, 40}, {10, 40}, {10, 0}}));
    EXPECT_EQ(image->get_preferredWidth(), 0.0f);
    image->set_type(Type::Simple);
    EXPECT_EQ(image->get_preferredWidth(), 40.0f);
}

TEST_F(Images, TwoAndAHalfTilesWithBordersMakeFifteenQuads)
{
    Image* image = MakeImage(BorderedSprite(), Type::Tiled, Vector2{70.0f, 40.0f});
    OrvexEngine::UI::VertexHelper& vh = *OrvexEngine::UI::Graphic::get_vertexHelper();
    vh.Clear();
    image->OnPopulateMesh(&vh);
    ASSERT_EQ(vh.get_currentVertCount(), 60);
    const std::vector<Point> mesh = Positions(vh);
    EXPECT_EQ(mesh[0], (Point{10, 10}));
    EXPECT_EQ(mesh[4], (Point{30, 10}));
    EXPECT_EQ(mesh[8], (Point{50, 10}));
    EXPECT_EQ(mesh[10], (Point{60, 30}));
    // The last centre tile shows half its width of the inner UVs.
    EXPECT_EQ(UVs(vh)[10], (Point{20.0f / 64, 30.0f / 64}));
    // The last quad is the top-right corner.
    EXPECT_EQ(mesh[58], (Point{70, 40}));
}

TEST_F(Images, ATileTooSmallToAdvanceStopsAtTheMeshLimitAndTheRebuildFails)
{
    Image* image =
        MakeImage(MakeSprite(Rectf(0, 0, 20.001f, 20), Vector4f(10, 0, 10, 0)), Type::Tiled, Vector2{2.0e6f, 20.0f});
    Update();
    const int32_t count = LastMesh().get_currentVertCount();
    EXPECT_GE(count, OrvexEngine::UI::VertexHelper::kMaxVertexCount);
    EXPECT_LT(count, OrvexEngine::UI::VertexHelper::kMaxVertexCount + 100);
    EXPECT_NE(m_Console.Text().find("64999"), std::string::npos) << m_Console.Text();
    EXPECT_TRUE(image->m_VertsDirty);
}

TEST_F(Images, ASpriteThatRoundsToNothingIsDrawnWithoutPadding)
{
    Image* image =
        MakeImage(MakeSprite(Rectf(0, 0, 0.4f, 10), Vector4f(0, 0, 0, 0)), Type::Simple, Vector2{30.0f, 20.0f});
    EXPECT_EQ(Mesh(image), (std::vector<Point>{{0, 0}, {0, 20}, {30, 20}, {30, 0}}));
}

TEST_F(Images, FillsCutTheQuadTowardsTheirOrigin)
{
    Image* image =
        MakeImage(MakeSprite(Rectf(0, 0, 100, 100), Vector4f(0, 0, 0, 0)), Type::Filled, Vector2{100.0f, 100.0f});
    image->set_fillMethod(FillMethod::Radial90);
    image->set_fillAmount(0.25f);
    ExpectNear(Mesh(image), {{0, 0}, {0, 100}, {41.421f, 100}, {41.421f, 100}});
    image->set_fillClockwise(false);
    ExpectNear(Mesh(image), {{0, 0}, {100, 41.421f}, {100, 41.421f}, {100, 0}});
    // Origins past the corners wrap round them.
    for (int32_t origin : {7, -1})
    {
        image->set_fillOrigin(origin);
        image->set_fillOrigin(origin);
        std::vector<Point> wrapped = Mesh(image);
        image->set_fillOrigin(3);
        EXPECT_EQ(wrapped, Mesh(image)) << origin;
    }

    image->set_fillMethod(FillMethod::Radial360);
    image->set_fillClockwise(true);
    image->set_fillAmount(0.5f);
    ExpectNear(Mesh(image), {{0, 0}, {0, 50}, {50, 50}, {50, 0}, {0, 50}, {0, 100}, {50, 100}, {50, 50}});
    image->set_fillAmount(1.0f);
    EXPECT_EQ(Mesh(image).size(), 4u);
    image->set_fillAmount(0.0005f);
    EXPECT_TRUE(Mesh(image).empty());

    image->set_fillMethod(FillMethod::Horizontal);
    image->set_fillOrigin(1);
    image->set_fillAmount(0.3f);
    ExpectNear(Mesh(image), {{70, 0}, {70, 100}, {100, 100}, {100, 0}});
}

TEST_F(Images, AFillCutsItsUVsWithItsPositionsAndFillsOnlyTheVisibleSprite)
{
    // A 40 x 40 sprite in the corner of a 64 x 64 texture: its UVs run to 0.625.
    Image* image = MakeImage(MakeSprite(Rectf(0, 0, 40, 40), Vector4f(0, 0, 0, 0), 100.0f, MakeTexture(64, 64)),
                             Type::Filled, Vector2{100.0f, 100.0f});
    image->set_fillMethod(FillMethod::Horizontal);
    image->set_fillOrigin(1);
    image->set_fillAmount(0.3f);
    ExpectNear(Mesh(image), {{70, 0}, {70, 100}, {100, 100}, {100, 0}});
    ExpectNear(MeshUVs(image), {{0.4375f, 0}, {0.4375f, 0.625f}, {0.625f, 0.625f}, {0.625f, 0}});

    // Clockwise from the bottom's centre: the left half whole, then a
    // 22.5-degree wedge past the top of the right half.
    image->set_fillMethod(FillMethod::Radial180);
    image->set_fillAmount(0.625f);
    ExpectNear(Mesh(image), {{0, 0}, {0, 100}, {50, 100}, {50, 0}, {50, 0}, {50, 100}, {70.711f, 100}, {70.711f, 100}});
    ExpectNear(MeshUVs(image), {{0, 0},
                                {0, 0.625f},
                                {0.3125f, 0.625f},
                                {0.3125f, 0},
                                {0.3125f, 0},
                                {0.3125f, 0.625f},
                                {0.44194f, 0.625f},
                                {0.44194f, 0.625f}});

    // A 2:1 sprite kept in shape is 50 high in the square: half of it is 25.
    image->set_sprite(MakeSprite(Rectf(0, 0, 40, 20), Vector4f(0, 0, 0, 0), 100.0f, MakeTexture(64, 64)));
    image->set_preserveAspect(true);
    image->set_fillMethod(FillMethod::Vertical);
    image->set_fillAmount(0.5f);
    ExpectNear(Mesh(image), {{0, 0}, {0, 25}, {100, 25}, {100, 0}});
    ExpectNear(MeshUVs(image), {{0, 0}, {0, 0.15625f}, {0.625f, 0.15625f}, {0.625f, 0}});

    // Settings out of range, as a script may leave them, are drawn, not refused.
    image->set_preserveAspect(false);
    image->m_FillMethod = FillMethod(7);
    image->m_FillAmount = 0.5f;
    EXPECT_TRUE(Mesh(image).empty()) << "an unknown method";
    image->m_FillAmount = 1.5f;
    EXPECT_EQ(Mesh(image).size(), 4u) << "more than all of it";
    image->m_FillMethod = FillMethod::Horizontal;
    image->m_FillOrigin = 2;
    image->m_FillAmount = 0.5f;
    ExpectNear(Mesh(image), {{0, 0}, {0, 100}, {50, 100}, {50, 0}}); // from the left edge
}

TEST_F(Images, AnOverrideSpriteIsDrawnButTheSpriteGivesThePixelsPerUnit)
{
    Image* image = MakeImage(nullptr, Type::Simple, Vector2{10.0f, 10.0f});
    image->set_overrideSprite(MakeSprite(Rectf(0, 0, 40, 20), Vector4f(0, 0, 0, 0), 50.0f));
    EXPECT_EQ(image->get_pixelsPerUnit(), 1.0f);
    image->SetNativeSize();
    EXPECT_EQ(Mesh(image), (std::vector<Point>{{0, 0}, {0, 20}, {40, 20}, {40, 0}}));

    image->set_sprite(MakeSprite(Rectf(0, 0, 10, 10), Vector4f(0, 0, 0, 0), 200.0f));
    EXPECT_EQ(image->get_pixelsPerUnit(), 2.0f);
    image->SetNativeSize();
    EXPECT_EQ(Mesh(image), (std::vector<Point>{{0, 0}, {0, 10}, {20, 10}, {20, 0}}));
    EXPECT_EQ(image->get_preferredHeight(), 10.0f);
}

TEST_F(Images, ADestroyedSpriteCountsAsNoSprite)
{
    OrvexEngine::Texture2D* texture = MakeTexture(64, 64);
    Image* image = MakeImage(MakeSprite(Rectf(0, 0, 40, 20), Vector4f(0, 0, 0, 0), 100.0f, texture), Type::Simple,
                             Vector2{10.0f, 10.0f});
    OrvexEngine::Sprite* override = MakeSprite(Rectf(0, 0, 10, 10), Vector4f(0, 0, 0, 0));
    image->set_overrideSprite(override);
    DestroyAsset(override);
    // The sprite again: drawn, measured and textured as if no override were set.
    EXPECT_EQ(image->get_overrideSprite(), image->get_sprite());
    EXPECT_EQ(image->get_mainTexture(), texture);
    EXPECT_EQ(image->get_preferredWidth(), 40.0f);
    image->set_preserveAspect(true);
    EXPECT_EQ(Mesh(image), (std::vector<Point>{{0, 0}, {0, 5}, {10, 5}, {10, 0}}));

    // Without a live sprite: the plain quad, no size, every point a hit.
    DestroyAsset(image->get_sprite());
    image->set_eventAlphaThreshold(0.5f);
    EXPECT_EQ(Mesh(image).size(), 4u);
    EXPECT_EQ(image->get_preferredWidth(), 0.0f);
    EXPECT_FALSE(image->get_hasBorder());
    EXPECT_TRUE(image->IsRaycastLocationValid(Vector2{0.0f, 0.0f}, nullptr));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Images, ARawImageSizesItselfToItsTextureThroughTheUVRect)
{
    RawImage* raw = MakeGraphic<RawImage>("Raw", MakeCanvas(), Vector2{10.0f, 10.0f});
    OrvexEngine::Texture2D* texture = MakeTexture(256, 128);
    raw->set_texture(texture);
    raw->set_uvRect(Rect{0.5f, 0.0f, 0.5f, 1.0f});
    raw->SetNativeSize();
    const Vector2 size = raw->Graphic::get_rectTransform()->get_sizeDelta();
    EXPECT_EQ(size.x, 128.0f);
    EXPECT_EQ(size.y, 128.0f);

    Update();
    raw->set_texture(texture);
    EXPECT_FALSE(Queued(raw));
    EXPECT_EQ(UVs(LastMesh())[2], (Point{1.0f, 1.0f}));
    EXPECT_EQ(UVs(LastMesh())[0], (Point{0.5f, 0.0f}));

    // A negative width mirrors the texture: nothing clamps it.
    raw->set_uvRect(Rect{1.0f, 0.0f, -1.0f, 1.0f});
    Update();
    EXPECT_EQ(UVs(LastMesh())[0], (Point{1.0f, 0.0f}));
    EXPECT_EQ(UVs(LastMesh())[2], (Point{0.0f, 1.0f}));
}
} // namespace
} // namespace UITests
