/*
 * Builds complete object trees for the standard UI controls, from a plain panel to a drop-down
 * with its list. Each Create method makes a root without a parent, hangs named children under it,
 * adds and connects the components, sets the layout and returns the root for the caller to place.
 * Sprites come from the Resources argument. The drop-down and the scroll view reuse
 * CreateScrollbar and then move the finished bar under their own tree.
 */
#include "Managed/OrvexEngine.UI/Controls/DefaultControls.h"

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_DefaultControls = Moxtar::ClassBuilder<DefaultControls>(kUIAssemblyName, kUINamespace, "DefaultControls");
const auto s_Resources = Moxtar::ClassBuilder<DefaultControls::Resources>(kUIAssemblyName, kUINamespace, "Resources")
                             .DeclaredIn<DefaultControls>();

const Vector2 kThickElementSize{160.0f, 30.0f};
const Vector2 kThinElementSize{160.0f, 20.0f};
const Vector2 kImageElementSize{100.0f, 100.0f};
const Color kDefaultSelectableColor{1.0f, 1.0f, 1.0f, 1.0f};
const Color kPanelColor{1.0f, 1.0f, 1.0f, 0.392f};
// Dark grey, 50 / 255 or about 0.196 per channel, written as a quotient because Color holds
// floats.
const Color kTextColor{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
// Kept in bytes, unlike the colours above, so CreateDropdown converts it with op_Implicit before
// use.
const Color32 kItemBackgroundColor{245, 245, 245, 255};

// The objects' names, and the texts the controls start with.
constexpr char16_t kPanelName[] = u"Panel";
constexpr char16_t kButtonName[] = u"Button";
constexpr char16_t kTextName[] = u"Text";
constexpr char16_t kImageName[] = u"Image";
constexpr char16_t kRawImageName[] = u"Raw Image";
constexpr char16_t kSliderName[] = u"Slider";
constexpr char16_t kTrackName[] = u"Track";
constexpr char16_t kFillRangeName[] = u"Fill Range";
constexpr char16_t kFillName[] = u"Fill";
constexpr char16_t kHandleRangeName[] = u"Handle Range";
constexpr char16_t kHandleName[] = u"Handle";
constexpr char16_t kScrollbarName[] = u"Scroll Bar";
constexpr char16_t kSlidingRangeName[] = u"Sliding Range";
constexpr char16_t kToggleName[] = u"Toggle";
constexpr char16_t kBoxName[] = u"Box";
constexpr char16_t kCheckName[] = u"Check";
constexpr char16_t kLabelName[] = u"Label";
constexpr char16_t kInputFieldName[] = u"Input Field";
constexpr char16_t kPromptName[] = u"Prompt";
constexpr char16_t kDropdownName[] = u"Drop-down";
constexpr char16_t kCaptionName[] = u"Caption";
constexpr char16_t kArrowName[] = u"Arrow";
constexpr char16_t kListTemplateName[] = u"List Template";
constexpr char16_t kViewportName[] = u"Viewport";
constexpr char16_t kContentName[] = u"Content";
constexpr char16_t kItemName[] = u"Item";
constexpr char16_t kItemBackgroundName[] = u"Item Background";
constexpr char16_t kItemCheckName[] = u"Item Check";
constexpr char16_t kItemLabelName[] = u"Item Label";
constexpr char16_t kScrollViewName[] = u"Scroll View";
constexpr char16_t kHorizontalBarName[] = u"Horizontal Bar";
constexpr char16_t kVerticalBarName[] = u"Vertical Bar";
constexpr char16_t kSampleText[] = u"Some text";
constexpr char16_t kPromptText[] = u"Type here...";
// The row length of 14 fits the longest text, "Second option", with 13 characters and the
// terminator. A longer option needs a larger length or it will not compile.
constexpr char16_t kOptionTexts[][14] = {u"First option", u"Second option", u"Third option"};

// A spacing below zero lets the viewport and the bar overlap by 3 units instead of leaving a gap
// between them.
constexpr float kScrollbarSpacing = -3.0f;
constexpr Vector2 kScrollViewSize{200.0f, 200.0f};

System::String* Name(const char16_t* name)
{
    return Moxtar::NewString(name);
}

// Callers use the result unchecked. That holds because both CreateUIElementRoot and CreateUIObject
// add a RectTransform to every object they make.
RectTransform* RectTransformOf(GameObject* go)
{
    return Moxtar::As<RectTransform>(go->get_transform());
}

// Adds a new component on each call, so it is meant for objects that have no Image yet. The
// returned image lets the caller use it as the graphic a control tints.
Image* AddImage(GameObject* go, Sprite* sprite, Image::Type type, Color color)
{
    auto* image = go->AddComponent<Image>();
    image->set_sprite(sprite);
    image->set_type(type);
    image->set_color(color);
    return image;
}

void SetAnchors(RectTransform* rect, Vector2 min, Vector2 max)
{
    rect->set_anchorMin(min);
    rect->set_anchorMax(max);
}

// With the anchors on the parent's opposite corners, the size delta is the difference from the
// parent's size, so zero makes both equal. The position is left as it is.
void Stretch(RectTransform* rect)
{
    SetAnchors(rect, Vector2::get_zero(), Vector2::get_one());
    rect->set_sizeDelta(Vector2::get_zero());
}

// Offsets are measured from the anchors, so set those first. With stretched anchors a positive min
// and a negative max are margins: {10, 6} and {-10, -7} leave 10 on the left and right, 6 below
// and 7 above. This also replaces an earlier size delta.
void SetOffsets(RectTransform* rect, Vector2 min, Vector2 max)
{
    rect->set_offsetMin(min);
    rect->set_offsetMax(max);
}

// A scrollbar along its parent's right edge, from the bottom up.
void MakeRightEdgeBar(GameObject* barObject)
{
    // The direction has to change before the size is read. Turning the layout makes a bar of 160
    // by 20 into one of 20 by 160, so the x kept below is the thickness of 20; read earlier, it
    // would be the length. The zero height then stretches the bar over its parent's full height.
    barObject->GetComponent<Scrollbar>()->SetDirection(Scrollbar::Direction::BottomToTop, true);
    RectTransform* rect = RectTransformOf(barObject);
    SetAnchors(rect, Vector2{1.0f, 0.0f}, Vector2::get_one());
    rect->set_pivot(Vector2::get_one());
    rect->set_sizeDelta(Vector2{rect->get_sizeDelta().x, 0.0f});
}
} // namespace

GameObject* DefaultControls::CreateUIElementRoot(System::String* name, Vector2 size)
{
    auto* root = Moxtar::New<GameObject>(name);
    root->AddComponent<RectTransform>()->set_sizeDelta(size);
    return root;
}

// The child takes its parent's layer at once. With a null parent it stays a root and keeps its own
// layer.
GameObject* DefaultControls::CreateUIObject(System::String* name, GameObject* parent)
{
    auto* go = Moxtar::New<GameObject>(name);
    go->AddComponent<RectTransform>();
    SetParentAndAlign(go, parent);
    return go;
}

void DefaultControls::SetParentAndAlign(GameObject* child, GameObject* parent)
{
    if (OrvexEngine::Object::op_Equality(parent, nullptr))
        return;
    // Passing false keeps the child's local position, rotation and scale instead of its place in
    // the world, so the layout values set here mean the same under any parent.
    child->get_transform()->SetParent(parent->get_transform(), false);
    // Covers the whole subtree because the child may already have children, as a finished
    // scrollbar does when it is moved under a drop-down or scroll view.
    SetLayerRecursively(child, parent->get_layer());
}

// Goes depth first, setting the object's own layer before its children's, and ends at objects
// without children.
void DefaultControls::SetLayerRecursively(GameObject* go, int32_t layer)
{
    go->set_layer(layer);
    Transform* transform = go->get_transform();
    for (int32_t i = 0; i < transform->get_childCount(); ++i)
        SetLayerRecursively(transform->GetChild(i)->get_gameObject(), layer);
}

void DefaultControls::SetDefaultTextValues(Text* text)
{
    text->set_color(kTextColor);
}

void DefaultControls::SetDefaultColorTransitionValues(Selectable* selectable)
{
    selectable->set_colors(ColorBlock::get_defaultColorBlock());
}

GameObject* DefaultControls::CreatePanel(Resources resources)
{
    GameObject* panel = CreateUIElementRoot(Name(kPanelName), kThickElementSize);
    RectTransform* rect = RectTransformOf(panel);
    // Replaces the size just given to the root: once the panel has a parent, it fills it.
    Stretch(rect);
    rect->set_anchoredPosition(Vector2::get_zero());
    AddImage(panel, resources.backgroundSprite, Image::Type::Sliced, kPanelColor);
    return panel;
}

GameObject* DefaultControls::CreateButton(Resources resources)
{
    GameObject* button = CreateUIElementRoot(Name(kButtonName), kThickElementSize);
    GameObject* label = CreateUIObject(Name(kTextName), button);
    AddImage(button, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    SetDefaultColorTransitionValues(button->AddComponent<Button>());
    auto* text = label->AddComponent<Text>();
    // The label shows the object's name, so changing kButtonName changes the visible text too.
    text->set_text(button->get_name());
    text->set_alignment(TextAnchor::MiddleCenter);
    SetDefaultTextValues(text);
    Stretch(RectTransformOf(label));
    return button;
}

GameObject* DefaultControls::CreateText(Resources)
{
    GameObject* go = CreateUIElementRoot(Name(kTextName), kThickElementSize);
    auto* text = go->AddComponent<Text>();
    text->set_text(Name(kSampleText));
    SetDefaultTextValues(text);
    return go;
}

GameObject* DefaultControls::CreateImage(Resources)
{
    GameObject* go = CreateUIElementRoot(Name(kImageName), kImageElementSize);
    go->AddComponent<Image>();
    return go;
}

GameObject* DefaultControls::CreateRawImage(Resources)
{
    GameObject* go = CreateUIElementRoot(Name(kRawImageName), kImageElementSize);
    go->AddComponent<RawImage>();
    return go;
}

// Builds a track, a fill and a handle, the last two each inside a range object that limits where
// they can go. The slider is added last, when the parts it refers to exist.
GameObject* DefaultControls::CreateSlider(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kSliderName), kThinElementSize);
    GameObject* track = CreateUIObject(Name(kTrackName), root);
    GameObject* fillRange = CreateUIObject(Name(kFillRangeName), root);
    GameObject* fill = CreateUIObject(Name(kFillName), fillRange);
    GameObject* handleRange = CreateUIObject(Name(kHandleRangeName), root);
    GameObject* handle = CreateUIObject(Name(kHandleName), handleRange);

    AddImage(track, resources.backgroundSprite, Image::Type::Sliced, kDefaultSelectableColor);
    // The anchors at 0.25 and 0.75 keep the track to the middle half of the height, 10 of the
    // root's 20 units.
    SetAnchors(RectTransformOf(track), Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
    RectTransformOf(track)->set_sizeDelta(Vector2::get_zero());

    RectTransform* fillRangeRect = RectTransformOf(fillRange);
    SetAnchors(fillRangeRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
    // On a root 160 wide with centred pivots, the range is 160 - 20 = 140 wide and shifted 5 to
    // the left, so it runs from 5 to 145. The fill's extra width of 10 adds 5 at each end. Filled
    // to one half, it ends at 5 + 70 + 5 = 80, which is also the handle's centre, 10 + 70.
    fillRangeRect->set_anchoredPosition(Vector2{-5.0f, 0.0f});
    fillRangeRect->set_sizeDelta(Vector2{-20.0f, 0.0f});

    AddImage(fill, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    RectTransformOf(fill)->set_sizeDelta(Vector2{10.0f, 0.0f});

    RectTransform* handleRangeRect = RectTransformOf(handleRange);
    // The range is inset by 10 at each end, half the handle's width of 20. A handle centred on
    // either end of the range therefore stays within the root.
    handleRangeRect->set_sizeDelta(Vector2{-20.0f, 0.0f});
    SetAnchors(handleRangeRect, Vector2::get_zero(), Vector2::get_one());

    Image* handleImage = AddImage(handle, resources.knobSprite, Image::Type::Simple, kDefaultSelectableColor);
    RectTransformOf(handle)->set_sizeDelta(Vector2{20.0f, 0.0f});

    auto* slider = root->AddComponent<Slider>();
    SetDefaultColorTransitionValues(slider);
    slider->set_fillRect(RectTransformOf(fill));
    slider->set_handleRect(RectTransformOf(handle));
    // The state tints go to the handle's image, not to the track or the fill.
    slider->set_targetGraphic(handleImage);
    slider->set_direction(Slider::Direction::LeftToRight);
    return root;
}

// Makes a bar 160 by 20 and leaves its direction at the component's own default; MakeRightEdgeBar
// turns the copies that must be vertical.
GameObject* DefaultControls::CreateScrollbar(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kScrollbarName), kThinElementSize);
    GameObject* slidingRange = CreateUIObject(Name(kSlidingRangeName), root);
    GameObject* handle = CreateUIObject(Name(kHandleName), slidingRange);

    AddImage(root, resources.backgroundSprite, Image::Type::Sliced, kDefaultSelectableColor);
    Image* handleImage = AddImage(handle, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    RectTransform* slidingRect = RectTransformOf(slidingRange);
    // The range loses 20 in both directions and the handle gains 20 again. On the 160 by 20 root
    // the range is 140 by 0, and a handle spanning all of it measures 160 by 20, the whole bar.
    // Change both numbers together.
    slidingRect->set_sizeDelta(Vector2{-20.0f, -20.0f});
    SetAnchors(slidingRect, Vector2::get_zero(), Vector2::get_one());
    RectTransformOf(handle)->set_sizeDelta(Vector2{20.0f, 20.0f});

    auto* scrollbar = root->AddComponent<Scrollbar>();
    SetDefaultColorTransitionValues(scrollbar);
    scrollbar->set_handleRect(RectTransformOf(handle));
    scrollbar->set_targetGraphic(handleImage);
    return root;
}

GameObject* DefaultControls::CreateToggle(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kToggleName), kThinElementSize);
    GameObject* box = CreateUIObject(Name(kBoxName), root);
    GameObject* check = CreateUIObject(Name(kCheckName), box);
    GameObject* label = CreateUIObject(Name(kLabelName), root);

    auto* toggle = root->AddComponent<Toggle>();
    SetDefaultColorTransitionValues(toggle);
    toggle->set_isOn(true);
    Image* boxImage = AddImage(box, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    auto* checkImage = check->AddComponent<Image>();
    checkImage->set_sprite(resources.checkmarkSprite);
    auto* labelText = label->AddComponent<Text>();
    labelText->set_text(root->get_name());
    SetDefaultTextValues(labelText);

    // The check is the graphic that stands for the on state, while the box below takes the state
    // tints.
    toggle->graphic = checkImage;
    toggle->set_targetGraphic(boxImage);

    RectTransform* boxRect = RectTransformOf(box);
    SetAnchors(boxRect, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.0f});
    // The anchor is the root's top left corner, so a centre 10 to the right and 10 down puts the
    // 20 by 20 box flush into that corner.
    boxRect->set_anchoredPosition(Vector2{10.0f, -10.0f});
    boxRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    RectTransform* checkRect = RectTransformOf(check);
    SetAnchors(checkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
    checkRect->set_anchoredPosition(Vector2::get_zero());
    checkRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    RectTransform* labelRect = RectTransformOf(label);
    SetAnchors(labelRect, Vector2::get_zero(), Vector2::get_one());
    // The left margin of 23 clears the 20 wide box and leaves a gap of 3. On the 160 by 20 root
    // the label measures 132 by 17.
    SetOffsets(labelRect, Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
    return root;
}

GameObject* DefaultControls::CreateInputField(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kInputFieldName), kThickElementSize);
    GameObject* prompt = CreateUIObject(Name(kPromptName), root);
    GameObject* textObject = CreateUIObject(Name(kTextName), root);

    AddImage(root, resources.inputFieldSprite, Image::Type::Sliced, kDefaultSelectableColor);
    auto* inputField = root->AddComponent<InputField>();
    SetDefaultColorTransitionValues(inputField);

    auto* text = textObject->AddComponent<Text>();
    text->set_text(u""_s);
    // With rich text off, markup typed by the user shows as plain characters.
    text->set_supportRichText(false);
    SetDefaultTextValues(text);

    auto* promptText = prompt->AddComponent<Text>();
    promptText->set_text(Name(kPromptText));
    promptText->set_fontStyle(FontStyle::Italic);
    // Taken from the text after its default colour is set, so the prompt follows kTextColor at
    // half its alpha, here 0.5.
    Color promptColor = text->get_color();
    promptColor.a *= 0.5f;
    promptText->set_color(promptColor);

    // Both objects get the same rect, so the prompt stands exactly where typed text will appear.
    // On the 160 by 30 root that is 140 by 17. Stretch comes first because it sets the anchors
    // that the offsets are measured from.
    for (GameObject* go : {textObject, prompt})
    {
        RectTransform* rect = RectTransformOf(go);
        Stretch(rect);
        SetOffsets(rect, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
    }
    inputField->set_textComponent(text);
    inputField->set_placeholder(promptText);
    return root;
}

// Builds the closed control, with caption and arrow, and a list template with a viewport, a
// content object and one sample item. The components are connected first and the rects laid out
// afterwards.
GameObject* DefaultControls::CreateDropdown(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kDropdownName), kThickElementSize);
    GameObject* caption = CreateUIObject(Name(kCaptionName), root);
    GameObject* arrow = CreateUIObject(Name(kArrowName), root);
    GameObject* listTemplate = CreateUIObject(Name(kListTemplateName), root);
    GameObject* viewport = CreateUIObject(Name(kViewportName), listTemplate);
    GameObject* content = CreateUIObject(Name(kContentName), viewport);
    GameObject* item = CreateUIObject(Name(kItemName), content);
    GameObject* itemBackground = CreateUIObject(Name(kItemBackgroundName), item);
    GameObject* itemCheck = CreateUIObject(Name(kItemCheckName), item);
    GameObject* itemLabel = CreateUIObject(Name(kItemLabelName), item);

    GameObject* scrollbarObject = CreateScrollbar(resources);
    scrollbarObject->set_name(Name(kScrollbarName));
    // CreateScrollbar returns a root of its own, so the bar is hung under the template here, which
    // also hands the template's layer to its handle.
    SetParentAndAlign(scrollbarObject, listTemplate);
    MakeRightEdgeBar(scrollbarObject);

    auto* itemLabelText = itemLabel->AddComponent<Text>();
    SetDefaultTextValues(itemLabelText);
    itemLabelText->set_alignment(TextAnchor::MiddleLeft);
    itemBackground->AddComponent<Image>()->set_color(Color32::op_Implicit(kItemBackgroundColor));
    auto* itemCheckImage = itemCheck->AddComponent<Image>();
    itemCheckImage->set_sprite(resources.checkmarkSprite);
    auto* itemToggle = item->AddComponent<Toggle>();
    // Each part has its own role: the background takes the state tints, and the check shows that
    // the item is on.
    itemToggle->set_targetGraphic(itemBackground->GetComponent<Image>());
    itemToggle->graphic = itemCheckImage;
    itemToggle->set_isOn(true);

    AddImage(listTemplate, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    auto* scrollRect = listTemplate->AddComponent<ScrollRect>();
    scrollRect->set_content(RectTransformOf(content));
    scrollRect->set_viewport(RectTransformOf(viewport));
    // The list scrolls only vertically, and Clamped keeps it from being pulled past its ends.
    scrollRect->set_horizontal(false);
    scrollRect->set_movementType(ScrollRect::MovementType::Clamped);
    scrollRect->set_verticalScrollbar(scrollbarObject->GetComponent<Scrollbar>());
    scrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_verticalScrollbarSpacing(kScrollbarSpacing);

    // The mask clips the rows to the shape of the image added next, and that image itself is not
    // drawn.
    viewport->AddComponent<Mask>()->set_showMaskGraphic(false);
    AddImage(viewport, resources.maskSprite, Image::Type::Sliced, kDefaultSelectableColor);

    auto* captionText = caption->AddComponent<Text>();
    SetDefaultTextValues(captionText);
    captionText->set_text(Name(kOptionTexts[0]));
    captionText->set_alignment(TextAnchor::MiddleLeft);

    arrow->AddComponent<Image>()->set_sprite(resources.arrowSprite);

    Image* rootImage = AddImage(root, resources.standardSprite, Image::Type::Sliced, kDefaultSelectableColor);
    auto* dropdown = root->AddComponent<Dropdown>();
    SetDefaultColorTransitionValues(dropdown);
    dropdown->set_targetGraphic(rootImage);
    dropdown->set_template(RectTransformOf(listTemplate));
    dropdown->set_captionText(captionText);
    dropdown->set_itemText(itemLabelText);
    // The sample item and the caption both start with the first option, in line with the first
    // entry added to the options below.
    itemLabelText->set_text(Name(kOptionTexts[0]));
    for (const char16_t* option : kOptionTexts)
        dropdown->get_options()->Add(Moxtar::New<Dropdown::OptionData>(Name(option)));

    RectTransform* captionRect = RectTransformOf(caption);
    SetAnchors(captionRect, Vector2::get_zero(), Vector2::get_one());
    // The right margin of 25 is reserved for the arrow. That is 20 wide with its centre 15 from
    // the right edge, so it covers the space from 5 to 25.
    SetOffsets(captionRect, Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});
    RectTransform* arrowRect = RectTransformOf(arrow);
    SetAnchors(arrowRect, Vector2{1.0f, 0.5f}, Vector2{1.0f, 0.5f});
    arrowRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    arrowRect->set_anchoredPosition(Vector2{-15.0f, 0.0f});
    RectTransform* templateRect = RectTransformOf(listTemplate);
    // Anchored to the root's bottom edge with its pivot at its own top, the list hangs below the
    // control. It is as wide as the root and 150 high, and the offset of 2 lets it overlap the
    // root by 2 units.
    SetAnchors(templateRect, Vector2::get_zero(), Vector2{1.0f, 0.0f});
    templateRect->set_pivot(Vector2{0.5f, 1.0f});
    templateRect->set_anchoredPosition(Vector2{0.0f, 2.0f});
    templateRect->set_sizeDelta(Vector2{0.0f, 150.0f});
    RectTransform* viewportRect = RectTransformOf(viewport);
    SetAnchors(viewportRect, Vector2::get_zero(), Vector2::get_one());
    // Leaves 18 units free on the right for the scrollbar. The pivot at the top left keeps the
    // left edge in place when the width changes.
    viewportRect->set_sizeDelta(Vector2{-18.0f, 0.0f});
    viewportRect->set_pivot(Vector2{0.0f, 1.0f});
    RectTransform* contentRect = RectTransformOf(content);
    SetAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2::get_one());
    // The pivot at the top makes the content grow downwards when its height changes. At 28 high,
    // it leaves 4 units above and below the 20 high sample item.
    contentRect->set_pivot(Vector2{0.5f, 1.0f});
    contentRect->set_anchoredPosition(Vector2::get_zero());
    contentRect->set_sizeDelta(Vector2{0.0f, 28.0f});
    RectTransform* itemRect = RectTransformOf(item);
    SetAnchors(itemRect, Vector2{0.0f, 0.5f}, Vector2{1.0f, 0.5f});
    itemRect->set_sizeDelta(Vector2{0.0f, 20.0f});
    Stretch(RectTransformOf(itemBackground));
    RectTransform* itemCheckRect = RectTransformOf(itemCheck);
    SetAnchors(itemCheckRect, Vector2{0.0f, 0.5f}, Vector2{0.0f, 0.5f});
    itemCheckRect->set_sizeDelta(Vector2{20.0f, 20.0f});
    // The check is 20 wide and centred 10 from the left edge, so it covers 0 to 20; the label's
    // left margin of 20 starts right after it.
    itemCheckRect->set_anchoredPosition(Vector2{10.0f, 0.0f});
    RectTransform* itemLabelRect = RectTransformOf(itemLabel);
    SetAnchors(itemLabelRect, Vector2::get_zero(), Vector2::get_one());
    SetOffsets(itemLabelRect, Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});

    // The template is left inactive, so a new drop-down shows only its caption and arrow.
    listTemplate->SetActive(false);
    return root;
}

// Builds a masked viewport with its content and a scrollbar on the bottom and right edges. The
// scroll rect is added once all of these exist.
GameObject* DefaultControls::CreateScrollView(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kScrollViewName), kScrollViewSize);
    GameObject* viewport = CreateUIObject(Name(kViewportName), root);
    GameObject* content = CreateUIObject(Name(kContentName), viewport);

    GameObject* horizontalObject = CreateScrollbar(resources);
    horizontalObject->set_name(Name(kHorizontalBarName));
    SetParentAndAlign(horizontalObject, root);
    RectTransform* horizontalRect = RectTransformOf(horizontalObject);
    SetAnchors(horizontalRect, Vector2::get_zero(), Vector2{1.0f, 0.0f});
    horizontalRect->set_pivot(Vector2::get_zero());
    // Zero width stretches the bar along the bottom edge. Its y is still the thickness of 20,
    // because this bar is not turned.
    horizontalRect->set_sizeDelta(Vector2{0.0f, horizontalRect->get_sizeDelta().y});

    GameObject* verticalObject = CreateScrollbar(resources);
    verticalObject->set_name(Name(kVerticalBarName));
    SetParentAndAlign(verticalObject, root);
    MakeRightEdgeBar(verticalObject);

    RectTransform* viewportRect = RectTransformOf(viewport);
    SetAnchors(viewportRect, Vector2::get_zero(), Vector2::get_one());
    viewportRect->set_sizeDelta(Vector2::get_zero());
    viewportRect->set_pivot(Vector2{0.0f, 1.0f});
    RectTransform* contentRect = RectTransformOf(content);
    SetAnchors(contentRect, Vector2{0.0f, 1.0f}, Vector2::get_one());
    // The content is as wide as the viewport and 300 high. In the 200 high root this leaves 100
    // units to scroll vertically and nothing horizontally until the content is widened.
    contentRect->set_sizeDelta(Vector2{0.0f, 300.0f});
    contentRect->set_pivot(Vector2{0.0f, 1.0f});

    auto* scrollRect = root->AddComponent<ScrollRect>();
    scrollRect->set_content(contentRect);
    scrollRect->set_viewport(viewportRect);
    scrollRect->set_horizontalScrollbar(horizontalObject->GetComponent<Scrollbar>());
    scrollRect->set_verticalScrollbar(verticalObject->GetComponent<Scrollbar>());
    // Both bars hide when they are not needed and give their space to the viewport, which is why
    // the viewport is laid out above without room for them.
    scrollRect->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_horizontalScrollbarSpacing(kScrollbarSpacing);
    scrollRect->set_verticalScrollbarSpacing(kScrollbarSpacing);
    AddImage(root, resources.backgroundSprite, Image::Type::Sliced, kPanelColor);

    viewport->AddComponent<Mask>()->set_showMaskGraphic(false);
    AddImage(viewport, resources.maskSprite, Image::Type::Sliced, kDefaultSelectableColor);
    return root;
}
} // namespace OrvexEngine::UI
