// What a graphic asks before a pointer hit counts: the raycast filters on it
// and above it (masks among them), and an image's alpha test.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/SerializeTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Mask;

// A filter whose answer the test sets; counts how often it is asked.
class AnsweringFilter : public OrvexEngine::MoxtarBehaviour, public OrvexEngine::UI::ICanvasRaycastFilter
{
public:
    bool IsRaycastLocationValid(Vector2, OrvexEngine::Camera*) override
    {
        ++asked;
        return answer;
    }
    bool answer;
    int32_t asked;
};

const auto s_AnsweringFilter = Moxtar::ClassBuilder<AnsweringFilter>(kTestImage, kTestNamespace, "AnsweringFilter")
                                   .Parent<OrvexEngine::MoxtarBehaviour>()
                                   .Implements<OrvexEngine::UI::ICanvasRaycastFilter>();

using RaycastFilters = GraphicTest;

// The overlay canvas's centre on the 640 x 1136 screen.
constexpr float kCentreX = 320.0f;
constexpr float kCentreY = 568.0f;

TEST_F(RaycastFilters, AnyFilterFromTheGraphicUpThatAnswersFalseRefusesTheHit)
{
    RectTransform* canvas = MakeCanvas();
    RectTransform* parent = MakeRect("Parent", canvas);
    auto* filter = parent->get_gameObject()->AddComponent<AnsweringFilter>();
    Image* image = MakeGraphic<Image>("Image", parent, Vector2{40.0f, 40.0f});
    const Vector2 centre{kCentreX, kCentreY};
    EXPECT_FALSE(image->Raycast(centre, nullptr));
    filter->answer = true;
    EXPECT_TRUE(image->Raycast(centre, nullptr));
    EXPECT_EQ(filter->asked, 2);
    image->set_enabled(false);
    EXPECT_FALSE(image->Raycast(centre, nullptr));
}

// A group that ignores its parent groups hides the groups above it from the
// walk, but no other filter.
TEST_F(RaycastFilters, AGroupThatIgnoresParentGroupsHidesOnlyTheGroupsAboveIt)
{
    const Vector2 centre{kCentreX, kCentreY};
    struct Case
    {
        bool innerIgnoresParents;
        bool filterAboveAnswers;
        bool hit;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases)
    {
        RectTransform* top = MakeRect("Top", MakeCanvas());
        top->get_gameObject()->AddComponent<AnsweringFilter>()->answer = c.filterAboveAnswers;
        RectTransform* outer = MakeRect("Outer", top);
        AddCanvasGroup(outer, {.blocksRaycasts = false});
        RectTransform* inner = MakeRect("Inner", outer);
        AddCanvasGroup(inner, {.ignoreParentGroups = c.innerIgnoresParents});
        Image* image = MakeGraphic<Image>("Image", inner, Vector2{40.0f, 40.0f});
        EXPECT_EQ(image->Raycast(centre, nullptr), c.hit) << c.innerIgnoresParents << c.filterAboveAnswers;
    }
}

TEST_F(RaycastFilters, AMaskRefusesPointsOutsideItsRectForEverythingBelowIt)
{
    Image* maskImage = MakeGraphic<Image>("Mask", MakeCanvas(), Vector2{20.0f, 20.0f});
    auto* mask = maskImage->get_gameObject()->AddComponent<Mask>();
    Image* child = MakeGraphic<Image>("Child", maskImage->Graphic::get_rectTransform(), Vector2{100.0f, 100.0f});
    EXPECT_TRUE(child->Raycast(Vector2{kCentreX + 5, kCentreY}, nullptr));
    EXPECT_FALSE(child->Raycast(Vector2{kCentreX + 30, kCentreY}, nullptr));
    mask->set_enabled(false);
    EXPECT_TRUE(child->Raycast(Vector2{kCentreX + 30, kCentreY}, nullptr));
}

TEST_F(RaycastFilters, AnImageTakesPointsWhereItsSpriteIsOpaqueEnough)
{
    // Transparent left half, opaque right half.
    OrvexEngine::Texture2D* texture = MakeTexture(4, 4);
    std::vector<ColorRGBA32> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.emplace_back(255, 255, 255, i % 4 < 2 ? 0 : 255);
    auto* native = static_cast<::Texture2D*>(texture->GetCachedPtr());
    native->SetPixels32(0, pixels.data(), int(pixels.size()));
    Image* image = MakeGraphic<Image>("Image", MakeCanvas(), Vector2{40.0f, 40.0f});
    image->set_sprite(MakeSprite(Rectf(0, 0, 4, 4), Vector4f(0, 0, 0, 0), 100.0f, texture));
    const Vector2 left{kCentreX - 15, kCentreY};
    const Vector2 right{kCentreX + 15, kCentreY};
    EXPECT_TRUE(image->IsRaycastLocationValid(left, nullptr));
    image->set_eventAlphaThreshold(0.5f);
    EXPECT_FALSE(image->IsRaycastLocationValid(left, nullptr));
    EXPECT_TRUE(image->IsRaycastLocationValid(right, nullptr));

    // A texture that cannot be read accepts every point, with an error each time.
    native->SetIsReadable(false);
    EXPECT_TRUE(image->IsRaycastLocationValid(left, nullptr));
    EXPECT_NE(m_Console.Text().find("not readable"), std::string::npos) << m_Console.Text();
    m_Console.Clear();
}
} // namespace
} // namespace UITests
