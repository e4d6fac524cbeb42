#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Delegate.h"

#include <array>
#include <cstdint>

namespace OrvexEngine
{
class Font;
class GUIStyle;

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

    class SkinChangedCallback : public Moxtar::TypedDelegate<SkinChangedCallback, void()>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    void _ctor();
    void OnEnable() { RefreshStyles(); }
    void RefreshStyles();
    void BuildStyleTable();
    // Null when the name is unknown, or (with an error) when the skin is destroyed.
    GUIStyle* LookupStyle(System::String* name);
    // The error style, with a warning, when the name is unknown.
    GUIStyle* GetStyleOrError(System::String* name);
    void Activate();

    Font* get_font() { return m_Font; }
    void set_font(Font* font);
    GUIStyle* GetSlot(int32_t slot) { return this->*kSlots[slot]; }
    // Stores the style and refreshes the table.
    void SetSlot(int32_t slot, GUIStyle* style);
    GUIStyle* get_button() { return m_Button; }
    Moxtar::Array<GUIStyle*>* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(Moxtar::Array<GUIStyle*>* styles);
    GUISkinSettings* get_settings() { return m_Settings; }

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
    Moxtar::Array<GUIStyle*>* m_CustomStyles;
    GUISkinSettings* m_Settings;
    // Keys are the names in upper case: lookups ignore case.
    System::Collections::Generic::Dictionary<System::String*, GUIStyle*>* m_StyleTable;

    static inline GUISkin* s_ActiveSkin = nullptr;
    static inline GUIStyle* s_ErrorStyle = nullptr;
    static inline SkinChangedCallback* s_SkinChanged = nullptr;

    static const std::array<GUIStyle * GUISkin::*, kSlotCount> kSlots;
};
} // namespace OrvexEngine
