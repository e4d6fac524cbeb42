#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Platform/Moxtar/Delegate.h"

#include <array>
#include <cstdint>

namespace OrvexEngine
{
class Font;
class GUIStyle;

// Told when a skin becomes the active one.
class GUISkinChangedCallback : public Moxtar::TypedDelegate<GUISkinChangedCallback, void()>
{
public:
    static Moxtar::Class* BuildClass();
};

// Text-editing settings that travel with a skin; nothing in the GUI reads them.
class GUISkinSettings : public System::Object
{
public:
    void _ctor();

    bool m_WordSelectOnDoubleClick;
    bool m_LineSelectOnTripleClick;
    Color m_CaretColor;
    float m_CaretBlinkRate;
    Color m_HighlightColor;
};

// A font, twenty fixed styles and further styles of their own names, found
// by name ignoring case. Activating a skin makes its font every style's default.
class GUISkin : public ScriptableObject
{
public:
    static constexpr int32_t kSlotCount = 20;

    void _ctor();
    void OnEnable() { RefreshStyles(); }
    void RefreshStyles();
    void BuildStyleTable();
    // Null when the name is unknown, or (with an error) when the skin is destroyed.
    GUIStyle* LookupStyle(System::String* name);
    // The error style, with a warning, when the name is unknown.
    GUIStyle* GetStyleOrError(System::String* name);
    // The styles of the table (built first when missing): the fixed slots and
    // the extra styles as they were entered.
    System::Collections::IEnumerator* EnumerateStyles();
    void Activate();

    Font* get_font() { return m_Font; }
    void set_font(Font* font);
    GUIStyle* GetSlot(int32_t slot) { return this->*kSlots[slot]; }
    // Stores the style and refreshes the table.
    void SetSlot(int32_t slot, GUIStyle* style);
    GUIStyle* get_button() { return m_Button; }
    Moxtar::Array<GUIStyle*>* get_extraStyles() { return m_ExtraStyles; }
    void set_extraStyles(Moxtar::Array<GUIStyle*>* styles);
    GUISkinSettings* get_skinSettings() { return m_SkinSettings; }

    static GUIStyle* GetErrorStyle();
    // The fixed name of a slot.
    static System::String* GetSlotName(int32_t slot);

    Font* m_Font;
    GUIStyle* m_Box;
    GUIStyle* m_Button;
    GUIStyle* m_Toggle;
    GUIStyle* m_Label;
    GUIStyle* m_TextField;
    GUIStyle* m_TextArea;
    GUIStyle* m_Window;
    GUIStyle* m_HSlider;
    GUIStyle* m_HSliderThumb;
    GUIStyle* m_VSlider;
    GUIStyle* m_VSliderThumb;
    GUIStyle* m_HScrollbar;
    GUIStyle* m_HScrollbarThumb;
    GUIStyle* m_HScrollbarLeft;
    GUIStyle* m_HScrollbarRight;
    GUIStyle* m_VScrollbar;
    GUIStyle* m_VScrollbarThumb;
    GUIStyle* m_VScrollbarUp;
    GUIStyle* m_VScrollbarDown;
    GUIStyle* m_ScrollView;
    // Further styles, found by their own names.
    Moxtar::Array<GUIStyle*>* m_ExtraStyles;
    GUISkinSettings* m_SkinSettings;
    // Keys are the names in upper case: lookups ignore case.
    System::Collections::Generic::Dictionary<System::String*, GUIStyle*>* m_StyleTable;

    static inline GUISkin* s_ActiveSkin = nullptr;
    static inline GUIStyle* s_ErrorStyle = nullptr;
    static inline GUISkinChangedCallback* s_ActivatedCallback = nullptr;

    static const std::array<GUIStyle * GUISkin::*, kSlotCount> kSlots;
};
} // namespace OrvexEngine
