// The factory of ready-made controls: each tree with its control wired to
// its parts, the sizes and sprites of its graphics, and the layer of the
// object it is put under.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/DefaultControls.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"

namespace UITests
{
namespace
{
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::DefaultControls;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// Each test builds its controls through Made, which remembers the roots; TearDown then takes down
// whole trees, so children are never listed by themselves.
class DefaultControlsTest : public ControlTest
{
protected:
    void TearDown() override
    {
        // A root that is already gone converts to false and is skipped, since its cached pointer
        // no longer leads to a live object.
        for (GameObject* root : m_Made)
            if (OrvexEngine::Object::op_Implicit(root))
                DestroyGameObjectHierarchy(*static_cast<::GameObject*>(root->GetCachedPtr()));
        // The base comes last, so the trees are taken down while everything it set up still
        // stands.
        ControlTest::TearDown();
    }

    // The control's tree, destroyed after the test.
    GameObject* Made(GameObject* root)
    {
        m_Made.push_back(root);
        return root;
    }
    // Children are reached by their order under the parent, so a factory that adds or reorders a
    // part shifts the indices used below.
    static GameObject* Child(GameObject* parent, int32_t index)
    {
        return parent->get_transform()->GetChild(index)->get_gameObject();
    }
    static RectTransform* RectOf(GameObject* go) { return Moxtar::As<RectTransform>(go->get_transform()); }
    static Vector2 Size(GameObject* go) { return RectOf(go)->get_sizeDelta(); }
    // Goes through Vector2's own equality operator and yields a bool, so a failed check reports
    // the expression but not the two vectors.
    static bool Same(Vector2 a, Vector2 b) { return Vector2::op_Equality(a, b); }

    std::vector<GameObject*> m_Made;
};

// Starts from the root's Dropdown and follows its references, so it checks both that the parts
// exist and that the control points at them.
TEST_F(DefaultControlsTest, TheDropDownComesWithThreeOptionsTheFirstAsCaptionAndAnInactiveTemplate)
{
    GameObject* root = Made(DefaultControls::CreateDropdown(DefaultControls::Resources{}));
    auto* dropdown = root->GetComponent<OrvexEngine::UI::Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    ASSERT_EQ(dropdown->get_options()->get_Count(), 3);
    EXPECT_EQ(Moxtar::ToUTF8((*dropdown->get_options())[1]->get_text()), "Second option");
    EXPECT_EQ(Moxtar::ToUTF8(dropdown->get_captionText()->get_text()), "First option");
    EXPECT_EQ(Moxtar::ToUTF8(dropdown->get_itemText()->get_text()), "First option");
    EXPECT_EQ(dropdown->get_targetGraphic(), root->GetComponent<Image>());
    EXPECT_EQ(dropdown->get_value(), 0);
    GameObject* listTemplate = dropdown->get_template()->get_gameObject();
    EXPECT_FALSE(listTemplate->get_activeSelf());
    EXPECT_EQ(listTemplate->get_transform()->get_parent(), root->get_transform());

    // The template scrolls its content vertically with a bar on its right.
    auto* scroll = listTemplate->GetComponent<OrvexEngine::UI::ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->get_horizontal());
    auto* bar = scroll->get_verticalScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->get_direction(), OrvexEngine::UI::Scrollbar::Direction::BottomToTop);
    EXPECT_EQ(bar->get_transform()->get_parent(), listTemplate->get_transform());
    EXPECT_TRUE(Same(RectOf(bar->get_gameObject())->get_pivot(), Vector2{1.0f, 1.0f}));
    // Turned upright with its layout: the thin bar keeps its 20 across.
    EXPECT_TRUE(Same(Size(bar->get_gameObject()), Vector2{20.0f, 0.0f}));
    // sizeDelta is what a rect adds to the span of its anchors: 0 across leaves the list exactly
    // as wide as that span, and 150 is added to its height.
    EXPECT_TRUE(Same(Size(listTemplate), Vector2{0.0f, 150.0f}));
    // The toggle is looked up from the item text's parent, which also pins the text as lying below
    // the toggle; the drop-down refuses a template where it does not.
    auto* itemToggle = dropdown->get_itemText()->get_transform()->get_parent()->GetComponent<OrvexEngine::UI::Toggle>();
    ASSERT_NE(itemToggle, nullptr);
    EXPECT_TRUE(itemToggle->get_isOn());
    EXPECT_TRUE(Same(Size(itemToggle->get_gameObject()), Vector2{0.0f, 20.0f}));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(DefaultControlsTest, EverySelectableItMakesKeepsTheDefaultColourTransition)
{
    using OrvexEngine::UI::ColorBlock;
    using OrvexEngine::UI::Selectable;
    const DefaultControls::Resources resources{};
    // Each factory takes the resources by value and returns its root, so plain function pointers
    // are enough to run them through one loop.
    GameObject* (*const factories[])(DefaultControls::Resources) = {
        &DefaultControls::CreateButton, &DefaultControls::CreateSlider,     &DefaultControls::CreateScrollbar,
        &DefaultControls::CreateToggle, &DefaultControls::CreateInputField, &DefaultControls::CreateDropdown};
    for (auto* create : factories)
    {
        GameObject* root = Made(create(resources));
        auto* selectable = root->GetComponent<Selectable>();
        // Leaves the test at the first factory without a Selectable; the name tells which one it
        // was.
        ASSERT_NE(selectable, nullptr) << Moxtar::ToUTF8(root->get_name());
        EXPECT_TRUE(selectable->get_colors().Equals(ColorBlock::get_defaultColorBlock()))
            << Moxtar::ToUTF8(root->get_name());
    }
}

// Parts are compared by pointer with the object at a fixed place in the tree, so a control wired
// to a similar part elsewhere fails.
TEST_F(DefaultControlsTest, EachControlIsWiredToItsPartsAndTakesItsParentsLayer)
{
    const DefaultControls::Resources resources{};
    GameObject* slider = Made(DefaultControls::CreateSlider(resources));
    auto* sliderControl = slider->GetComponent<OrvexEngine::UI::Slider>();
    EXPECT_EQ(sliderControl->get_fillRect(), RectOf(Child(Child(slider, 1), 0)));
    // The handle is the first child of the slider's third child. Its image is the target graphic
    // as well, so the part that moves is the part that shows the state colours.
    EXPECT_EQ(sliderControl->get_handleRect(), RectOf(Child(Child(slider, 2), 0)));
    EXPECT_EQ(sliderControl->get_targetGraphic(), Child(Child(slider, 2), 0)->GetComponent<Image>());
    EXPECT_TRUE(Same(Size(slider), Vector2{160.0f, 20.0f}));

    GameObject* toggle = Made(DefaultControls::CreateToggle(resources));
    auto* toggleControl = toggle->GetComponent<OrvexEngine::UI::Toggle>();
    EXPECT_TRUE(toggleControl->get_isOn());
    EXPECT_EQ(toggleControl->graphic, Child(Child(toggle, 0), 0)->GetComponent<Image>());
    EXPECT_EQ(Moxtar::ToUTF8(Child(toggle, 1)->GetComponent<Text>()->get_text()), "Toggle");

    GameObject* field = Made(DefaultControls::CreateInputField(resources));
    auto* input = field->GetComponent<OrvexEngine::UI::InputField>();
    auto* prompt = Moxtar::As<Text>(input->get_placeholder());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->get_fontStyle(), OrvexEngine::FontStyle::Italic);
    // The prompt's alpha is tied to the text's: with a text alpha of 1 it has to be 0.5.
    EXPECT_FLOAT_EQ(prompt->get_color().a, input->get_textComponent()->get_color().a / 2.0f);
    EXPECT_FALSE(input->get_textComponent()->get_supportRichText());

    GameObject* view = Made(DefaultControls::CreateScrollView(resources));
    auto* scroll = view->GetComponent<OrvexEngine::UI::ScrollRect>();
    EXPECT_EQ(scroll->get_content(), RectOf(Child(Child(view, 0), 0)));
    EXPECT_EQ(scroll->get_horizontalScrollbar()->get_direction(), OrvexEngine::UI::Scrollbar::Direction::LeftToRight);
    EXPECT_EQ(scroll->get_verticalScrollbar()->get_direction(), OrvexEngine::UI::Scrollbar::Direction::BottomToTop);
    // The two bars mirror each other: 20 across and 0 along their length, which leaves the length
    // to the anchors.
    EXPECT_TRUE(Same(Size(scroll->get_verticalScrollbar()->get_gameObject()), Vector2{20.0f, 0.0f}));
    EXPECT_TRUE(Same(Size(scroll->get_horizontalScrollbar()->get_gameObject()), Vector2{0.0f, 20.0f}));
    // EXPECT_FLOAT_EQ allows only 4 ULPs, so 0.392 has to be the literal value; 100/255, about
    // 0.39216, would fail.
    EXPECT_FLOAT_EQ(view->GetComponent<Image>()->get_color().a, 0.392f);

    GameObject* button = Made(DefaultControls::CreateButton(resources));
    EXPECT_NE(button->GetComponent<OrvexEngine::UI::Button>(), nullptr);
    Text* label = Child(button, 0)->GetComponent<Text>();
    EXPECT_EQ(Moxtar::ToUTF8(label->get_text()), "Button");
    EXPECT_EQ(label->get_alignment(), OrvexEngine::TextAnchor::MiddleCenter);
    EXPECT_EQ(
        Made(DefaultControls::CreateRawImage(resources))->GetComponent<OrvexEngine::UI::RawImage>()->get_texture(),
        nullptr);
    EXPECT_EQ(Made(DefaultControls::CreatePanel(resources))->GetComponent<Image>()->get_sprite(), nullptr)
        << "a missing sprite makes an image without one";

    // The roots keep the default layer until they are put under another
    // object, whose layer the whole tree then takes.
    GameObject* dropdown = Made(DefaultControls::CreateDropdown(resources));
    EXPECT_EQ(dropdown->get_layer(), 0);
    GameObject* parent = MakeRect("Layer 5")->get_gameObject();
    parent->set_layer(5);
    // The parent has its layer by now, because the tree takes it over in this call.
    DefaultControls::SetParentAndAlign(dropdown, parent);
    // The argument true brings in inactive objects. The template is switched off, so without it
    // the item text would be missed.
    auto* texts = dropdown->GetComponentsInChildren<Text>(true);
    // The caption and the template's item text make at least two, so the loop is known to reach
    // the inactive part.
    ASSERT_GT(texts->get_Length(), 1);
    for (int32_t i = 0; i < texts->get_Length(); ++i)
        EXPECT_EQ((*texts)[i]->get_gameObject()->get_layer(), 5);
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
