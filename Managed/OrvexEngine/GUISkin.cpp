/*
 * Keeps a skin's styles in one table keyed by upper-cased name and hands them out by name. The
 * fixed styles live in separate members that are reached by slot number through kSlots, and the
 * extra styles come from an array. Setting the font, a slot or the extra styles goes through
 * RefreshStyles, which builds a new table; a lookup or enumeration builds one only when none
 * exists. Unknown names end at a single error style shared by all skins. The class registrations
 * at the end expose the members under their stored names.
 */
#include "Managed/OrvexEngine/GUISkin.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/GUIStyle.h"

namespace OrvexEngine
{
namespace
{
using StyleTable = System::Collections::Generic::Dictionary<System::String*, GUIStyle*>;

// Indexed by slot number, in the same order as kSlots and the field names in AddSlotFields. A slot
// added or moved in one list must be changed in the others too, or styles would be stored under
// the wrong name.
constexpr const char16_t* kSlotNames[GUISkin::kSlotCount] = {
    u"box",          u"button",          u"toggle",          u"label",          u"textfield",
    u"textarea",     u"window",          u"hslider",         u"hsliderthumb",   u"vslider",
    u"vsliderthumb", u"hscrollbar",      u"hscrollbarthumb", u"hscrollbarleft", u"hscrollbarright",
    u"vscrollbar",   u"vscrollbarthumb", u"vscrollbarup",    u"vscrollbardown", u"scrollview",
};
// The window slot is filled and named right after the first four.
constexpr int32_t kSlotOrder[GUISkin::kSlotCount] = {0,  1,  2,  3,  6,  4,  5,  7,  8,  9,
                                                     10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

System::String* TableKey(System::String* name)
{
    return Moxtar::NotNull(name)->ToUpperInvariant();
}
} // namespace

// Maps a slot number to its member, so loops and SetSlot can treat the separate fields as an
// array: slot 1 is m_Button, whose name is "button" and whose table key is "BUTTON".
const std::array<GUIStyle * GUISkin::*, GUISkin::kSlotCount> GUISkin::kSlots = {
    &GUISkin::m_Box,
    &GUISkin::m_Button,
    &GUISkin::m_Toggle,
    &GUISkin::m_Label,
    &GUISkin::m_TextField,
    &GUISkin::m_TextArea,
    &GUISkin::m_Window,
    &GUISkin::m_HSlider,
    &GUISkin::m_HSliderThumb,
    &GUISkin::m_VSlider,
    &GUISkin::m_VSliderThumb,
    &GUISkin::m_HScrollbar,
    &GUISkin::m_HScrollbarThumb,
    &GUISkin::m_HScrollbarLeft,
    &GUISkin::m_HScrollbarRight,
    &GUISkin::m_VScrollbar,
    &GUISkin::m_VScrollbarThumb,
    &GUISkin::m_VScrollbarUp,
    &GUISkin::m_VScrollbarDown,
    &GUISkin::m_ScrollView,
};

void GUISkinSettings::_ctor()
{
    m_WordSelectOnDoubleClick = true;
    m_LineSelectOnTripleClick = true;
    m_CaretColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    m_CaretBlinkRate = -1.0f;
    m_HighlightColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
}

Moxtar::Class* GUISkinChangedCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<GUISkinChangedCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "GUISkinChangedCallback", 0));
}

void GUISkin::_ctor()
{
    m_SkinSettings = Moxtar::New<GUISkinSettings>();
    ScriptableObject::_ctor();
    // The one element starts out null; BuildStyleTable skips null entries, so a new skin has no
    // extra styles in its table.
    m_ExtraStyles = Moxtar::Array<GUIStyle*>::New(1);
}

// The slot is not range-checked here; it must lie between 0 and kSlotCount - 1.
System::String* GUISkin::GetSlotName(int32_t slot)
{
    return Moxtar::NewString(kSlotNames[slot]);
}

void GUISkin::set_font(Font* font)
{
    m_Font = font;
    // The default font is shared by all styles, so only the active skin may change it. For any
    // other skin the font is just stored until Activate applies it.
    if (Object::op_Equality(this, s_ActiveSkin))
        GUIStyle::SetDefaultFont(font);
    RefreshStyles();
}

// The rebuild has effects on the style passed in: it is renamed to the slot's fixed name, and a
// null is replaced by a new GUIStyle. After SetSlot(1, nullptr), m_Button holds a fresh style
// named "button".
void GUISkin::SetSlot(int32_t slot, GUIStyle* style)
{
    this->*kSlots[slot] = style;
    RefreshStyles();
}

void GUISkin::set_extraStyles(Moxtar::Array<GUIStyle*>* styles)
{
    m_ExtraStyles = styles;
    RefreshStyles();
}

// A null array of extra styles is only logged; the table is still built from the fixed slots.
void GUISkin::RefreshStyles()
{
    if (m_ExtraStyles == nullptr)
        Debug::Log(Moxtar::NewString(u"The GUI skin has no array of extra styles: only its fixed styles are found."));
    BuildStyleTable();
}

// Works in three steps: fill empty slots, enter the fixed styles, then enter the extra ones. The
// order matters, because set_Item replaces an existing key and so later entries win.
void GUISkin::BuildStyleTable()
{
    for (int32_t slot : kSlotOrder)
    {
        // Filling the gaps first means the next loop can name every slot's style and no fixed name
        // maps to null.
        if (this->*kSlots[slot] == nullptr)
            this->*kSlots[slot] = Moxtar::New<GUIStyle>();
    }
    StyleTable* table = StyleTable::New();
    m_StyleTable = table;
    for (int32_t slot : kSlotOrder)
    {
        System::String* name = GetSlotName(slot);
        GUIStyle* style = this->*kSlots[slot];
        table->set_Item(TableKey(name), style);
        // A style object placed in two slots is found under both keys but keeps the name of the
        // slot visited last.
        style->set_name(name);
    }
    if (m_ExtraStyles != nullptr)
    {
        // An extra style named "Button" takes over the key "BUTTON", so lookups by name return it
        // while m_Button and GetSlot(1) still give the fixed style. Among extra styles with the
        // same name, the last one wins.
        for (int32_t i = 0; i < m_ExtraStyles->get_Length(); ++i)
        {
            GUIStyle* style = (*m_ExtraStyles)[i];
            if (style == nullptr)
                continue;
            System::String* name = style->get_name();
            if (name == nullptr)
                Moxtar::ThrowArgumentNull("key");
            table->set_Item(TableKey(name), style);
        }
    }
    // The error style is shared, so each rebuild of any skin sets its red text and vertical
    // stretch again.
    GUIStyle* error = GetErrorStyle();
    error->set_stretchHeight(true);
    error->GetNormalState()->SetTextColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
}

GUIStyle* GUISkin::LookupStyle(System::String* name)
{
    // An engine object can compare equal to null once it is destroyed, even though the pointer
    // itself is still valid.
    if (Object::op_Equality(this, nullptr))
    {
        Debug::LogError(Moxtar::NewString(u"The GUI skin has been destroyed: no style can be looked up in it."));
        return nullptr;
    }
    // The table is not serialized, so it may not exist yet when the first lookup comes.
    if (m_StyleTable == nullptr)
        BuildStyleTable();
    GUIStyle* style = nullptr;
    // The key is upper-cased the same way as on entry, so "button" and "Button" find the same
    // style. On a miss the result stays null.
    m_StyleTable->TryGetValue(TableKey(name), style);
    return style;
}

GUIStyle* GUISkin::GetStyleOrError(System::String* name)
{
    if (GUIStyle* style = LookupStyle(name))
        return style;
    System::String* parts[] = {
        u"No GUI style named '"_s, name,
        u"' in the skin '"_s,      get_name(),
        u"', current event: "_s,   Event::GetTypeName(Moxtar::NotNull(Event::get_current())->get_type())};
    System::String* text = u""_s;
    for (System::String* part : parts)
        text = System::String::Concat(text, part);
    Debug::LogWarning(text);
    return GetErrorStyle();
}

// Yields one style per table key, so a style entered under two names comes up twice, and a fixed
// style whose key an extra style took over is left out.
System::Collections::IEnumerator* GUISkin::EnumerateStyles()
{
    if (m_StyleTable == nullptr)
        BuildStyleTable();
    // A copy, so that a table rebuilt while the caller walks it does not move under it.
    auto* styles = Moxtar::Array<GUIStyle*>::New(m_StyleTable->get_Count());
    int32_t count = 0;
    m_StyleTable->ForEach([&](System::String*, GUIStyle* style) { (*styles)[count++] = style; });
    for (int32_t i = 0; i < count; ++i)
        co_yield (*styles)[i];
}

// The skin and its font are set before the callback runs, so listeners already see the new state.
void GUISkin::Activate()
{
    s_ActiveSkin = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (s_ActivatedCallback != nullptr)
        s_ActivatedCallback->Invoke();
}

// Created on first use and then kept in the static field; the red colour comes from
// BuildStyleTable, not from here.
GUIStyle* GUISkin::GetErrorStyle()
{
    if (s_ErrorStyle == nullptr)
        s_ErrorStyle = Moxtar::New<GUIStyle>();
    return s_ErrorStyle;
}

namespace
{
const auto s_GUISkinSettings =
    Moxtar::ClassBuilder<GUISkinSettings>("OrvexEngine.dll", "OrvexEngine", "GUISkinSettings")
        .Field("m_WordSelectOnDoubleClick", &GUISkinSettings::m_WordSelectOnDoubleClick)
        .Field("m_LineSelectOnTripleClick", &GUISkinSettings::m_LineSelectOnTripleClick)
        .Field("m_CaretColor", &GUISkinSettings::m_CaretColor)
        .Field("m_CaretBlinkRate", &GUISkinSettings::m_CaretBlinkRate)
        .Field("m_HighlightColor", &GUISkinSettings::m_HighlightColor)
        .Constructor<&GUISkinSettings::_ctor>();

Moxtar::ClassBuilder<GUISkin>& AddSlotFields(Moxtar::ClassBuilder<GUISkin>& builder)
{
    static const char* const kFieldNames[GUISkin::kSlotCount] = {
        "m_Box",          "m_Button",          "m_Toggle",          "m_Label",          "m_TextField",
        "m_TextArea",     "m_Window",          "m_HSlider",         "m_HSliderThumb",   "m_VSlider",
        "m_VSliderThumb", "m_HScrollbar",      "m_HScrollbarThumb", "m_HScrollbarLeft", "m_HScrollbarRight",
        "m_VScrollbar",   "m_VScrollbarThumb", "m_VScrollbarUp",    "m_VScrollbarDown", "m_ScrollView",
    };
    // Pairs each stored field name with its member by slot number, so the names must follow the
    // order of kSlots.
    for (int32_t slot = 0; slot < GUISkin::kSlotCount; ++slot)
        builder.Field(kFieldNames[slot], GUISkin::kSlots[size_t(slot)]);
    return builder;
}

const auto s_GUISkin = [] {
    Moxtar::ClassBuilder<GUISkin> builder("OrvexEngine.dll", "OrvexEngine", "GUISkin");
    builder.Parent<ScriptableObject>().Field("m_Font", &GUISkin::m_Font);
    AddSlotFields(builder)
        // The extra styles keep the stored name skin assets give them.
        .Field("m_CustomStyles", &GUISkin::m_ExtraStyles)
        .Field("m_SkinSettings", &GUISkin::m_SkinSettings)
        .Field("styleTable", &GUISkin::m_StyleTable, Moxtar::kFieldPrivate | Moxtar::kFieldNotSerialized)
        .StaticField("activeSkin", &GUISkin::s_ActiveSkin, Moxtar::kFieldPrivate)
        .StaticField("errorStyle", &GUISkin::s_ErrorStyle, Moxtar::kFieldPrivate)
        .StaticField("activatedCallback", &GUISkin::s_ActivatedCallback, Moxtar::kFieldPrivate)
        .Constructor<&GUISkin::_ctor>()
        .Method<&GUISkin::OnEnable>("OnEnable")
        .Method<&GUISkin::LookupStyle>("LookupStyle")
        .Method<&GUISkin::GetStyleOrError>("GetStyleOrError")
        .Method<&GUISkin::get_font>("get_font")
        .Method<&GUISkin::set_font>("set_font");
    return builder.Get();
}();
} // namespace
} // namespace OrvexEngine
