/*
 * Keeps a list of options and the index of the chosen one, shows that option as a caption and
 * opens a pop-up list to pick another. Show copies an inactive template, adds one item per option,
 * sizes and fades in the copy and puts an invisible blocker behind it. An item's toggle leads
 * through ItemChoice to OnSelectItem, which sets the value and calls Hide; a blocker click or a
 * cancel calls Hide directly. A non-null m_DropdownList means a list exists, and Show does nothing
 * until it is null again. Awake has to run before Show, because it creates the tween runner.
 */
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"

#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/YieldInstructions.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>

namespace OrvexEngine::UI
{
namespace
{
using Events::ListenerAction;
using EventSystems::EventSystem;

// The open list sits above everything else on its canvas's sorting layer,
// and the blocker just below it.
constexpr int32_t kListSortingOrder = 30000;
constexpr float kFadeDuration = 0.15f;
constexpr char16_t kListName[] = u"Drop-down List";
constexpr char16_t kBlockerName[] = u"List Blocker";
// Items are named by their number and their option's text.
constexpr char16_t kItemNameFormat[] = u"Option {0}";
constexpr char16_t kItemNameWithTextFormat[] = u"Option {0}: {1}";

// The listener of one item's toggle: whatever the toggle's new state, its
// item is chosen.
class ItemChoice : public System::Object
{
public:
    // The toggle's event passes only the new state, not which toggle changed. The pair of
    // drop-down and toggle is therefore kept in an object that serves as the listener's target,
    // and the lambda can stay free of captures.
    static ListenerAction<bool>* Listener(Dropdown* dropdown, Toggle* toggle)
    {
        auto* choice = Moxtar::New<ItemChoice>();
        choice->m_Dropdown = dropdown;
        choice->m_Toggle = toggle;
        return ListenerAction<bool>::New(choice, [](System::Object* target, bool) {
            auto* self = Moxtar::ObjectCast<ItemChoice*>(target);
            self->m_Dropdown->OnSelectItem(self->m_Toggle);
        });
    }

    Dropdown* m_Dropdown;
    Toggle* m_Toggle;
};

const auto s_ItemChoice = Moxtar::ClassBuilder<ItemChoice>(kUIAssemblyName, kUINamespace, "ItemChoice")
                              .DeclaredIn<Dropdown>()
                              .Field("m_Dropdown", &ItemChoice::m_Dropdown, Moxtar::kFieldPrivate)
                              .Field("m_Toggle", &ItemChoice::m_Toggle, Moxtar::kFieldPrivate);
// The constructor is overloaded, so the cast picks the one without parameters; a bare member
// pointer would be ambiguous.
const auto s_OptionData =
    Moxtar::ClassBuilder<Dropdown::OptionData>(kUIAssemblyName, kUINamespace, "OptionData")
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<Dropdown>()
        .Field("m_Text", &Dropdown::OptionData::m_Text, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Image", &Dropdown::OptionData::m_Image, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<static_cast<void (Dropdown::OptionData::*)()>(&Dropdown::OptionData::_ctor)>()
        .Method<&Dropdown::OptionData::get_text>("get_text")
        .Method<&Dropdown::OptionData::set_text>("set_text")
        .Method<&Dropdown::OptionData::get_image>("get_image")
        .Method<&Dropdown::OptionData::set_image>("set_image");
const auto s_OptionDataList =
    Moxtar::ClassBuilder<Dropdown::OptionDataList>(kUIAssemblyName, kUINamespace, "OptionDataList")
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<Dropdown>()
        .Field("m_Options", &Dropdown::OptionDataList::m_Options, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&Dropdown::OptionDataList::_ctor>()
        .Method<&Dropdown::OptionDataList::get_options>("get_options")
        .Method<&Dropdown::OptionDataList::set_options>("set_options");
// Gives the event with an int argument, the new index, a class of its own. It is registered as
// serializable because m_OnValueChanged is a serialized field of the drop-down.
const auto s_DropdownEvent =
    Moxtar::ClassBuilder<Dropdown::DropdownEvent>(kUIAssemblyName, kUINamespace, "DropdownEvent")
        .Parent<Events::ListenerEvent<int32_t>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<Dropdown>();
// SetupTemplate fills these four fields once, on the template's item, and AddItem reads them back
// from each copy. They have to travel with the copy, so a new field of this kind needs the same
// registration.
const auto s_DropdownItem =
    Moxtar::ClassBuilder<Dropdown::DropdownItem>(kUIAssemblyName, kUINamespace, "DropdownItem")
        .Parent<EventSystems::UIBehaviour>()
        .Implements<EventSystems::IPointerEnterHandler>()
        .Implements<EventSystems::ICancelHandler>()
        .DeclaredIn<Dropdown>()
        .Field("m_Text", &Dropdown::DropdownItem::m_Text, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Image", &Dropdown::DropdownItem::m_Image, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RectTransform", &Dropdown::DropdownItem::m_RectTransform, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Toggle", &Dropdown::DropdownItem::m_Toggle, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&Dropdown::DropdownItem::OnPointerEnter>("OnPointerEnter")
        .Method<&Dropdown::DropdownItem::OnCancel>("OnCancel");
// The fields up to m_OnValueChanged are serialized settings. The five after it carry no such
// attribute: they are run-time state that the constructor, Awake, SetupTemplate and Show fill in.
const auto s_Dropdown = Moxtar::ClassBuilder<Dropdown>(kUIAssemblyName, kUINamespace, "Dropdown")
                            .Parent<Selectable>()
                            .Implements<EventSystems::IPointerClickHandler>()
                            .Implements<EventSystems::ISubmitHandler>()
                            .Implements<EventSystems::ICancelHandler>()
                            .Attribute<ComponentMenuAttribute>([]() -> System::Object* {
                                return Moxtar::New<ComponentMenuAttribute>(u"UI/Dropdown"_s, 35);
                            })
                            .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
                            .Field("m_Template", &Dropdown::m_Template, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_CaptionText", &Dropdown::m_CaptionText, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_CaptionImage", &Dropdown::m_CaptionImage, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_ItemText", &Dropdown::m_ItemText, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_ItemImage", &Dropdown::m_ItemImage, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_Value", &Dropdown::m_Value, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_Options", &Dropdown::m_Options, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_OnValueChanged", &Dropdown::m_OnValueChanged, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_DropdownList", &Dropdown::m_DropdownList, Moxtar::kFieldPrivate)
                            .Field("m_Blocker", &Dropdown::m_Blocker, Moxtar::kFieldPrivate)
                            .Field("m_Items", &Dropdown::m_Items, Moxtar::kFieldPrivate)
                            .Field("m_AlphaTweenRunner", &Dropdown::m_AlphaTweenRunner, Moxtar::kFieldPrivate)
                            .Field("m_ValidTemplate", &Dropdown::m_ValidTemplate, Moxtar::kFieldPrivate)
                            .Constructor<&Dropdown::_ctor>()
                            .Method<&Dropdown::get_value>("get_value")
                            .Method<&Dropdown::set_value>("set_value")
                            .Method<&Dropdown::RefreshShownValue>("RefreshShownValue")
                            .Method<&Dropdown::Show>("Show")
                            .Method<&Dropdown::Hide>("Hide")
                            .Method<&Dropdown::OnPointerClick>("OnPointerClick")
                            .Method<&Dropdown::OnSubmit>("OnSubmit")
                            .Method<&Dropdown::OnCancel>("OnCancel");

// The cast gives null when the transform is of another kind, which is what SetupTemplate's test of
// the toggle's parent relies on.
RectTransform* RectOf(Component* component)
{
    return Moxtar::As<RectTransform>(component->get_transform());
}

RectTransform* RectOf(GameObject* object)
{
    return Moxtar::As<RectTransform>(object->get_transform());
}

// The image is switched off when the option has no sprite and on again when it has one, so one
// image can serve options of both kinds in turn.
void ShowImage(Image* image, Sprite* sprite)
{
    image->set_sprite(sprite);
    image->set_enabled(OrvexEngine::Object::op_Inequality(sprite, nullptr));
}
} // namespace

// Hovering moves the selection to the item, so the pointer and the keyboard or gamepad share one
// current item and a later move starts from where the pointer was. Without a current event system
// nothing happens.
void Dropdown::DropdownItem::OnPointerEnter(PointerEventData*)
{
    if (EventSystem* eventSystem = EventSystem::get_current(); OrvexEngine::Object::op_Inequality(eventSystem, nullptr))
        eventSystem->SetSelectedGameObject(get_gameObject());
}

// While the list is open the selection is usually on an item, so the cancel arrives here and not
// at the drop-down. The owner is found by walking up the parents; this works because Show puts the
// list under the template's own parent, and it does nothing if that parent is not below a
// drop-down.
void Dropdown::DropdownItem::OnCancel(BaseEventData*)
{
    auto* dropdown = GetComponentInParent<Dropdown>();
    if (OrvexEngine::Object::op_Inequality(dropdown, nullptr))
        dropdown->Hide();
}

// The objects are made before the base constructor runs, so they exist whatever it calls. The
// setters depend on m_Options being there, since each ends in RefreshShownValue or goes through
// the option list.
void Dropdown::_ctor()
{
    m_Options = Moxtar::New<OptionDataList>();
    m_OnValueChanged = Moxtar::New<DropdownEvent>();
    m_Items = ItemList::New();
    Selectable::_ctor();
}

void Dropdown::set_template(RectTransform* value)
{
    m_Template = value;
    RefreshShownValue();
}

void Dropdown::set_captionText(Text* value)
{
    m_CaptionText = value;
    RefreshShownValue();
}

void Dropdown::set_captionImage(Image* value)
{
    m_CaptionImage = value;
    RefreshShownValue();
}

void Dropdown::set_itemText(Text* value)
{
    m_ItemText = value;
    RefreshShownValue();
}

void Dropdown::set_itemImage(Image* value)
{
    m_ItemImage = value;
    RefreshShownValue();
}

// The chosen index is left as it is, even if the new list is shorter. With m_Value at 4 and three
// new options, the caption shows option 2 while m_Value stays 4.
void Dropdown::set_options(OptionList* value)
{
    m_Options->set_options(value);
    RefreshShownValue();
}

// Limits the index to the options there are: with five options, 9 becomes 4 and -1 becomes 0.
// Setting the current value again, or any value while there are no options, changes nothing and
// raises no event. The caption is refreshed before the event, so listeners already see the new
// one.
void Dropdown::set_value(int32_t value)
{
    const int32_t count = get_options()->get_Count();
    if (value == m_Value || count == 0)
        return;
    m_Value = std::clamp(value, 0, count - 1);
    RefreshShownValue();
    // Also when the clamp gave the old value back.
    m_OnValueChanged->Invoke(m_Value);
}

// Copies the chosen option into the caption's text and image, each of which may be missing. With
// no options the caption keeps what it showed before. An option that is null or has no text gives
// an empty caption.
void Dropdown::RefreshShownValue()
{
    OptionList* options = get_options();
    if (options == nullptr || options->get_Count() == 0)
        return;
    // Only the index used for display is limited here; m_Value itself is not changed.
    OptionData* data = (*options)[std::clamp(m_Value, 0, options->get_Count() - 1)];
    if (OrvexEngine::Object::op_Inequality(m_CaptionText, nullptr))
        m_CaptionText->set_text(data != nullptr && data->get_text() != nullptr ? data->get_text() : u""_s);
    if (OrvexEngine::Object::op_Inequality(m_CaptionImage, nullptr))
        ShowImage(m_CaptionImage, data != nullptr ? data->get_image() : nullptr);
}

// Creates the runner that the list's fades need, hides a caption image that has no sprite and
// switches the template off so that it does not show before the first opening.
void Dropdown::Awake()
{
    Selectable::Awake();
    m_AlphaTweenRunner = Moxtar::New<TweenRunner<FloatTween>>();
    m_AlphaTweenRunner->Init(this);
    if (OrvexEngine::Object::op_Inequality(m_CaptionImage, nullptr))
        m_CaptionImage->set_enabled(OrvexEngine::Object::op_Inequality(m_CaptionImage->get_sprite(), nullptr));
    if (OrvexEngine::Object::op_Inequality(m_Template, nullptr))
        m_Template->get_gameObject()->SetActive(false);
}

// Checks the template and turns it into something Show can copy: its item toggle gets a
// DropdownItem with the references AddItem uses, and its root gets the canvas, raycaster and
// canvas group of the open list. The outcome is left in m_ValidTemplate, and each failure logs one
// message.
void Dropdown::SetupTemplate()
{
    m_ValidTemplate = false;
    if (OrvexEngine::Object::op_Equality(m_Template, nullptr))
    {
        Debug::LogError(u"The drop-down has no template to open its list from."_s, this);
        return;
    }
    GameObject* templateObject = m_Template->get_gameObject();
    // Switched on for the search and the set-up; both ways out from here switch it off again.
    templateObject->SetActive(true);
    auto* itemToggle = m_Template->GetComponentInChildren<Toggle>();
    m_ValidTemplate = true;
    const auto reject = [this](System::String* message) {
        m_ValidTemplate = false;
        Debug::LogError(message, m_Template);
    };
    // The order of the tests matters: a missing toggle is caught first, so the later ones can use
    // it. A toggle on the template itself is refused because the item is copied once per option
    // below a parent inside the list, and here the item would be the whole list.
    if (OrvexEngine::Object::op_Equality(itemToggle, nullptr) ||
        OrvexEngine::Object::op_Equality(itemToggle->get_transform(), m_Template))
        reject(u"The drop-down's template needs a toggle below it for its items, not on itself."_s);
    else if (Moxtar::As<RectTransform>(itemToggle->get_transform()->get_parent()) == nullptr)
        reject(u"The parent of the drop-down template's item toggle needs a rect transform."_s);
    else if (OrvexEngine::Object::op_Inequality(m_ItemText, nullptr) &&
             !m_ItemText->get_transform()->IsChildOf(itemToggle->get_transform()))
        reject(u"The drop-down's item text must be on the template's item toggle or below it."_s);
    else if (OrvexEngine::Object::op_Inequality(m_ItemImage, nullptr) &&
             !m_ItemImage->get_transform()->IsChildOf(itemToggle->get_transform()))
        reject(u"The drop-down's item image must be on the template's item toggle or below it."_s);
    if (!m_ValidTemplate)
    {
        templateObject->SetActive(false);
        return;
    }
    auto* item = itemToggle->get_gameObject()->AddComponent<DropdownItem>();
    item->set_text(m_ItemText);
    item->set_image(m_ItemImage);
    item->set_toggle(itemToggle);
    item->set_rectTransform(RectOf(itemToggle));
    // A canvas of its own with overridden sorting lifts the list out of its parent's drawing
    // order. The raycaster lets that canvas receive pointer events, and the canvas group carries
    // the alpha that AlphaFadeList changes.
    Canvas* listCanvas = GetOrAddComponent<Canvas>(templateObject);
    listCanvas->set_overrideSorting(true);
    listCanvas->set_sortingOrder(kListSortingOrder);
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    m_ValidTemplate = true;
}

void Dropdown::Show()
{
    if (!IsActive() || !IsInteractable() || OrvexEngine::Object::op_Inequality(m_DropdownList, nullptr))
        return;
    // The template is prepared at the first opening only, as a further run would add another
    // DropdownItem to its toggle. After a failure each new attempt checks again and logs again.
    if (!m_ValidTemplate)
    {
        SetupTemplate();
        if (!m_ValidTemplate)
            return;
    }
    // The pooled list goes back right after its first entry has been read, so the early return
    // below cannot keep it. Without a canvas at or above the drop-down there is nothing to hold
    // the blocker, and nothing is opened.
    auto* canvases = ListPool<Canvas*>::Get();
    get_gameObject()->GetComponentsInParent<Canvas>(false, canvases);
    Canvas* rootCanvas = canvases->get_Count() > 0 ? (*canvases)[0] : nullptr;
    ListPool<Canvas*>::Release(canvases);
    if (rootCanvas == nullptr)
        return;

    m_Template->get_gameObject()->SetActive(true);
    m_DropdownList = CreateDropdownList(m_Template->get_gameObject());
    m_DropdownList->set_name(Moxtar::NewString(kListName));
    m_DropdownList->SetActive(true);
    RectTransform* listRect = RectOf(m_DropdownList);
    // Placed beside the template with its local values kept, so the copy lies where the template
    // lies. This comes before any measuring, because stretched anchors take their size from the
    // parent.
    listRect->SetParent(m_Template->get_transform()->get_parent(), false);

    auto* itemTemplate = m_DropdownList->GetComponentInChildren<DropdownItem>();
    RectTransform* itemTemplateRect = itemTemplate->get_rectTransform();
    auto* contentRect = Moxtar::As<RectTransform>(itemTemplateRect->get_parent());
    itemTemplateRect->get_gameObject()->SetActive(true);
    const Rect contentArea = contentRect->get_rect();
    const Rect itemArea = itemTemplateRect->get_rect();
    const Vector2 itemPosition = Vector2::op_Implicit(itemTemplateRect->get_localPosition());
    // The gaps between the item and the content's edges, taken from the template's layout. With
    // content from -28 to 0 and an item 20 high centred at -14, offsetMin.y is -10 + 28 - 14 = 4
    // and offsetMax.y is 10 - 0 - 14 = -4: a margin of 4 at the bottom and at the top.
    const Vector2 offsetMin = itemArea.get_min() - contentArea.get_min() + itemPosition;
    const Vector2 offsetMax = itemArea.get_max() - contentArea.get_max() + itemPosition;
    const Vector2 itemSize = itemArea.get_size();

    m_Items->Clear();
    Toggle* previous = nullptr;
    OptionList* options = get_options();
    for (int32_t i = 0; i < options->get_Count(); ++i)
    {
        DropdownItem* item = AddItem((*options)[i], itemTemplate, m_Items);
        Toggle* toggle = item != nullptr ? item->get_toggle() : nullptr;
        // An item without a toggle still takes up its place in the list, but it cannot be chosen
        // and the navigation chain passes over it.
        if (OrvexEngine::Object::op_Equality(toggle, nullptr))
            continue;
        // The state is set before the listener is added; the other way round, marking the current
        // option could itself count as a choice and close the list while it is being built.
        toggle->set_isOn(i == m_Value);
        toggle->onValueChanged->AddListener(ItemChoice::Listener(this, toggle));
        if (toggle->get_isOn())
            toggle->Select();
        // Moves run down and right to the next item, up and left to the one before.
        if (previous != nullptr)
        {
            // The navigation is held by value, so it is read, changed and written back. A middle
            // item gets its up and left links in its own pass and its down and right links in the
            // next, which is why the previous item's navigation is read afresh and not rebuilt.
            // The first item gets no link up and the last none down.
            Navigation previousNavigation = previous->get_navigation();
            Navigation navigation = toggle->get_navigation();
            previousNavigation.set_mode(Navigation::Mode::Explicit);
            navigation.set_mode(Navigation::Mode::Explicit);
            previousNavigation.set_selectOnDown(toggle);
            previousNavigation.set_selectOnRight(toggle);
            navigation.set_selectOnLeft(previous);
            navigation.set_selectOnUp(previous);
            previous->set_navigation(previousNavigation);
            toggle->set_navigation(navigation);
        }
        previous = toggle;
    }

    // The content as tall as its items; the list no taller than its content.
    Vector2 contentSize = contentRect->get_sizeDelta();
    // With the margins of 4 from above and three items 20 high, this gives 4 + 60 + 4 = 68. The
    // size delta equals the height only while the content's upper and lower anchors coincide, so
    // the template's content must not stretch vertically.
    contentSize.y = offsetMin.y + itemSize.y * float(m_Items->get_Count()) - offsetMax.y;
    contentRect->set_sizeDelta(contentSize);
    // Measured after the content has its new height. A list 150 high over content 68 high has 82
    // to spare and shrinks to 68; a list lower than its content keeps its height.
    const float extraSpace = listRect->get_rect().height - contentRect->get_rect().height;
    if (extraSpace > 0.0f)
        listRect->set_sizeDelta(Vector2{listRect->get_sizeDelta().x, listRect->get_sizeDelta().y - extraSpace});

    // A list that would leave the root canvas opens the other way.
    auto* corners = Moxtar::Array<Vector3>::New(4);
    // Taken after the resizing, so that the final extent is tested. The corners are brought into
    // the canvas's local space, the one its rect is given in. One corner outside is enough to flip
    // both axes, and the loop stops there because a second flip would undo the first.
    listRect->GetWorldCorners(corners);
    auto* rootRect = RectOf(rootCanvas);
    const Rect rootArea = rootRect->get_rect();
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 corner = rootRect->InverseTransformPoint((*corners)[i]);
        if (!rootArea.Contains(Vector2{corner.x, corner.y}))
        {
            RectTransformUtility::FlipLayoutOnAxis(listRect, 0, false, false);
            RectTransformUtility::FlipLayoutOnAxis(listRect, 1, false, false);
            break;
        }
    }

    const int32_t itemCount = m_Items->get_Count();
    for (int32_t i = 0; i < itemCount; ++i)
    {
        RectTransform* itemRect = (*m_Items)[i]->get_rectTransform();
        // Anchoring each item to the content's bottom edge makes its position count upwards from
        // there, so the first option gets the largest offset. With three items 20 high,
        // offsetMin.y 4 and a pivot of 0.5, the items land at 54, 34 and 14.
        itemRect->set_anchorMin(Vector2{itemRect->get_anchorMin().x, 0.0f});
        itemRect->set_anchorMax(Vector2{itemRect->get_anchorMax().x, 0.0f});
        itemRect->set_anchoredPosition(
            Vector2{itemRect->get_anchoredPosition().x,
                    offsetMin.y + itemSize.y * float(itemCount - 1 - i) + itemSize.y * itemRect->get_pivot().y});
        itemRect->set_sizeDelta(Vector2{itemRect->get_sizeDelta().x, itemSize.y});
    }

    AlphaFadeList(kFadeDuration, 0.0f, 1.0f);
    m_Template->get_gameObject()->SetActive(false);
    // This is the item inside the copied list, not the one in the template. It can be switched off
    // only now that it has been measured and copied, and it stays as a child because OnSelectItem
    // counts past it.
    itemTemplate->get_gameObject()->SetActive(false);
    m_Blocker = CreateBlocker(rootCanvas);
}

// Makes one item from the list's item template and appends it both to the template's parent and to
// the items. Child order therefore follows option order, which OnSelectItem needs to turn a
// position into an index.
Dropdown::DropdownItem* Dropdown::AddItem(OptionData* data, DropdownItem* itemTemplate, ItemList* items)
{
    DropdownItem* item = CreateItem(itemTemplate);
    item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
    item->get_gameObject()->SetActive(true);
    System::String* text = data != nullptr ? data->get_text() : nullptr;
    // The count before this item is added, so numbering starts at 0: a first option with the text
    // Red is named "Option 0: Red".
    const int32_t number = items->get_Count();
    item->get_gameObject()->set_name(text != nullptr
                                         ? Moxtar::Format(Moxtar::NewString(kItemNameWithTextFormat), number, text)
                                         : Moxtar::Format(Moxtar::NewString(kItemNameFormat), number));
    if (OrvexEngine::Object::op_Inequality(item->get_toggle(), nullptr))
        item->get_toggle()->set_isOn(false);
    if (OrvexEngine::Object::op_Inequality(item->get_text(), nullptr))
        item->get_text()->set_text(text);
    if (OrvexEngine::Object::op_Inequality(item->get_image(), nullptr))
        ShowImage(item->get_image(), data != nullptr ? data->get_image() : nullptr);
    items->Add(item);
    return item;
}

// Builds the full-size button behind the list that turns a click elsewhere into Hide. It reads the
// sorting of the list's canvas, so m_DropdownList has to exist first.
GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas)
{
    auto* blocker = Moxtar::New<GameObject>(Moxtar::NewString(kBlockerName));
    auto* blockerRect = blocker->AddComponent<RectTransform>();
    blockerRect->SetParent(rootCanvas->get_transform(), false);
    // Anchors at opposite corners and no extra size make the blocker cover its canvas and follow
    // it when it is resized.
    blockerRect->set_anchorMin(Vector2::get_zero());
    blockerRect->set_anchorMax(Vector2::get_one());
    blockerRect->set_sizeDelta(Vector2::get_zero());

    auto* blockerCanvas = blocker->AddComponent<Canvas>();
    blockerCanvas->set_overrideSorting(true);
    Canvas* listCanvas = m_DropdownList->GetComponent<Canvas>();
    blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    // One below the list's order, 29999 against 30000, so clicks on the items reach the list and
    // clicks beside it reach the blocker.
    blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);

    blocker->AddComponent<GraphicRaycaster>();
    // Fully transparent: the image is there to give the button something the raycaster can hit.
    blocker->AddComponent<Image>()->set_color(Color{0.0f, 0.0f, 0.0f, 0.0f});
    blocker->AddComponent<Button>()->get_onClick()->AddListener(ListenerAction<>::Create<&Dropdown::Hide>(this));
    return blocker;
}

void Dropdown::DestroyBlocker(GameObject* blocker)
{
    OrvexEngine::Object::Destroy(blocker);
}

GameObject* Dropdown::CreateDropdownList(GameObject* templateObject)
{
    return OrvexEngine::Object::Instantiate(templateObject);
}

void Dropdown::DestroyDropdownList(GameObject* dropdownList)
{
    OrvexEngine::Object::Destroy(dropdownList);
}

Dropdown::DropdownItem* Dropdown::CreateItem(DropdownItem* itemTemplate)
{
    return OrvexEngine::Object::Instantiate(itemTemplate);
}

// Closes the list if there is one; without one it still selects the drop-down. Calling it through
// OnCancel on a closed drop-down is therefore harmless to its state.
void Dropdown::Hide()
{
    if (OrvexEngine::Object::op_Inequality(m_DropdownList, nullptr))
    {
        AlphaFadeList(kFadeDuration, 0.0f);
        // An inactive drop-down runs no coroutine: its list goes at once, so
        // that it can open again.
        if (IsActive())
            StartCoroutine(DelayedDestroyDropdownList(kFadeDuration));
        else
            DestroyDropdownListNow();
    }
    // The blocker goes at once and does not wait for the fade, so the controls behind it can be
    // used again immediately.
    if (OrvexEngine::Object::op_Inequality(m_Blocker, nullptr))
        DestroyBlocker(m_Blocker);
    m_Blocker = nullptr;
    // Brings the selection back from an item that is about to be destroyed, so that keyboard
    // navigation goes on from the drop-down.
    Select();
}

System::Collections::IEnumerator* Dropdown::DelayedDestroyDropdownList(float delay)
{
    co_yield Moxtar::New<WaitForSeconds>(delay);
    DestroyDropdownListNow();
}

// Destroys the items and then the list. Clearing m_DropdownList at the end is what allows Show to
// open a new one.
void Dropdown::DestroyDropdownListNow()
{
    for (int32_t i = 0; i < m_Items->get_Count(); ++i)
        if (OrvexEngine::Object::op_Inequality((*m_Items)[i], nullptr))
            DestroyItem((*m_Items)[i]);
    m_Items->Clear();
    if (OrvexEngine::Object::op_Inequality(m_DropdownList, nullptr))
        DestroyDropdownList(m_DropdownList);
    m_DropdownList = nullptr;
}

void Dropdown::OnSelectItem(Toggle* toggle)
{
    // Clicking the option that is already chosen turns its toggle off; it is turned on again so
    // that the chosen item stays marked while the list fades out.
    if (!toggle->get_isOn())
        toggle->set_isOn(true);
    // The inactive item template is the first child: the items follow it.
    Transform* itemTransform = toggle->get_transform();
    Transform* parent = itemTransform->get_parent();
    int32_t selectedIndex = -1;
    for (int32_t i = 0; i < parent->get_childCount(); ++i)
        if (OrvexEngine::Object::op_Equality(parent->GetChild(i), itemTransform))
        {
            // The third child, at i = 2, is option 1. The item template at i = 0 gives -1 and is
            // ignored like a toggle that was not found. The template must therefore stay first in
            // its parent, with nothing else in front of the items.
            selectedIndex = i - 1;
            break;
        }
    if (selectedIndex < 0)
        return;
    // Listeners of the value run before the list is closed. Choosing the current option raises no
    // event but still closes the list.
    set_value(selectedIndex);
    Hide();
}

// Starts from the alpha the list has now, so hiding it halfway through its fade-in does not make
// it jump: at 0.4 it goes from 0.4 to 0. The list must exist.
void Dropdown::AlphaFadeList(float duration, float alpha)
{
    AlphaFadeList(duration, m_DropdownList->GetComponent<CanvasGroup>()->get_alpha(), alpha);
}

void Dropdown::AlphaFadeList(float duration, float start, float end)
{
    // Nothing to fade, so no tween is started and one already running is left alone.
    if (end == start)
        return;
    FloatTween tween{};
    tween.set_duration(duration);
    tween.set_startValue(start);
    tween.set_targetValue(end);
    tween.AddOnChangedCallback(ListenerAction<float>::Create<&Dropdown::SetAlpha>(this));
    tween.set_ignoreTimeScale(true);
    m_AlphaTweenRunner->StartTween(tween);
}

void Dropdown::SetAlpha(float alpha)
{
    // The tween may still report a value after the list has been destroyed and the field cleared.
    if (OrvexEngine::Object::op_Equality(m_DropdownList, nullptr))
        return;
    m_DropdownList->GetComponent<CanvasGroup>()->set_alpha(alpha);
}

void Dropdown::OnPointerClick(PointerEventData*)
{
    Show();
}

void Dropdown::OnSubmit(BaseEventData*)
{
    Show();
}

void Dropdown::OnCancel(BaseEventData*)
{
    Hide();
}
} // namespace OrvexEngine::UI
