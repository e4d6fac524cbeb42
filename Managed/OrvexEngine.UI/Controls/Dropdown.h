#pragma once

// A control that shows the current one of a list of options in a caption
// and, when clicked or submitted, opens the list: a copy of its template
// with one toggle per option, on a canvas of its own above everything,
// faded in, over a blocker that covers the root canvas and closes the list
// when tapped. Choosing an item sets the value and closes the list.

#include "Managed/OrvexEngine.UI/Animation/Tweens.h"
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine
{
class Canvas;
class Sprite;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
class Text;
class Toggle;

class Dropdown : public Selectable,
                 public EventSystems::IPointerClickHandler,
                 public EventSystems::ISubmitHandler,
                 public EventSystems::ICancelHandler
{
public:
    // One option: a text, an image, or both; either may be missing.
    class OptionData : public System::Object
    {
    public:
        void _ctor() {}
        void _ctor(System::String* text) { m_Text = text; }
        void _ctor(Sprite* image) { m_Image = image; }
        void _ctor(System::String* text, Sprite* image)
        {
            m_Text = text;
            m_Image = image;
        }

        System::String* get_text() { return m_Text; }
        void set_text(System::String* value) { m_Text = value; }
        Sprite* get_image() { return m_Image; }
        void set_image(Sprite* value) { m_Image = value; }

        System::String* m_Text;
        Sprite* m_Image;
    };
    using OptionList = System::Collections::Generic::List<OptionData*>;

    class OptionDataList : public System::Object
    {
    public:
        void _ctor() { m_Options = OptionList::New(); }

        OptionList* get_options() { return m_Options; }
        void set_options(OptionList* value) { m_Options = value; }

        OptionList* m_Options;
    };

    class DropdownEvent : public Events::ListenerEvent<int32_t>
    {
    };

    // What the open list's items keep of the template's item: they are
    // copies of it, so the references are stored.
    class DropdownItem : public EventSystems::UIBehaviour,
                         public EventSystems::IPointerEnterHandler,
                         public EventSystems::ICancelHandler
    {
    public:
        Text* get_text() { return m_Text; }
        void set_text(Text* value) { m_Text = value; }
        Image* get_image() { return m_Image; }
        void set_image(Image* value) { m_Image = value; }
        RectTransform* get_rectTransform() { return m_RectTransform; }
        void set_rectTransform(RectTransform* value) { m_RectTransform = value; }
        Toggle* get_toggle() { return m_Toggle; }
        void set_toggle(Toggle* value) { m_Toggle = value; }

        // The pointer selects the item it enters.
        void OnPointerEnter(PointerEventData* eventData) override;
        // Closes the drop-down the item belongs to.
        void OnCancel(BaseEventData* eventData) override;

        Text* m_Text;
        Image* m_Image;
        RectTransform* m_RectTransform;
        Toggle* m_Toggle;
    };
    using ItemList = System::Collections::Generic::List<DropdownItem*>;

    void _ctor();

    // Every setter shows the current option again.
    RectTransform* get_template() { return m_Template; }
    void set_template(RectTransform* value);
    Text* get_captionText() { return m_CaptionText; }
    void set_captionText(Text* value);
    Image* get_captionImage() { return m_CaptionImage; }
    void set_captionImage(Image* value);
    Text* get_itemText() { return m_ItemText; }
    void set_itemText(Text* value);
    Image* get_itemImage() { return m_ItemImage; }
    void set_itemImage(Image* value);
    OptionList* get_options() { return m_Options->get_options(); }
    void set_options(OptionList* value);
    DropdownEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(DropdownEvent* value) { m_OnValueChanged = value; }
    int32_t get_value() { return m_Value; }
    // Kept within the options and announced; nothing without options.
    void set_value(int32_t value);

    // The caption shows the option at the value.
    void RefreshShownValue();
    // Opens the list above a blocker.
    void Show();
    // Fades the list out and destroys it, takes the blocker away and
    // selects the drop-down.
    void Hide();

    void OnPointerClick(PointerEventData* eventData) override;
    void OnSubmit(BaseEventData* eventData) override;
    void OnCancel(BaseEventData* eventData) override;
    void Awake() override;

    // The item's toggle was switched: the item is chosen.
    void OnSelectItem(Toggle* toggle);
    void SetAlpha(float alpha);
    System::Collections::IEnumerator* DelayedDestroyDropdownList(float delay);
    // The items, then the list with them.
    void DestroyDropdownListNow();

    RectTransform* m_Template;
    Text* m_CaptionText;
    Image* m_CaptionImage;
    Text* m_ItemText;
    Image* m_ItemImage;
    int32_t m_Value;
    OptionDataList* m_Options;
    DropdownEvent* m_OnValueChanged;
    GameObject* m_DropdownList;
    GameObject* m_Blocker;
    ItemList* m_Items;
    TweenRunner<FloatTween>* m_AlphaTweenRunner;
    bool m_ValidTemplate;

protected:
    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blocker);
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* dropdownList);
    virtual DropdownItem* CreateItem(DropdownItem* itemTemplate);
    virtual void DestroyItem(DropdownItem*) {}

    // Checks the template once and prepares it for copies; a template
    // that does not fit is logged and left inactive.
    void SetupTemplate();
    DropdownItem* AddItem(OptionData* data, DropdownItem* itemTemplate, ItemList* items);
    void AlphaFadeList(float duration, float alpha);
    void AlphaFadeList(float duration, float start, float end);

    template<class T>
    static T* GetOrAddComponent(GameObject* go)
    {
        T* component = go->GetComponent<T>();
        if (!OrvexEngine::Object::op_Implicit(component))
            component = go->AddComponent<T>();
        return component;
    }
};
} // namespace OrvexEngine::UI
