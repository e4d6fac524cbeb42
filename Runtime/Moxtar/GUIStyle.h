/*
 * Plain data records for GUI styling, each with one Serialize template that lists its fields to
 * whatever transfer object it is given. GUIStyle nests the other two, so transferring a style
 * passes through their Serialize methods as well. The order of the Transfer and Align calls is the
 * layout of the data, and the strings are the field names it carries, so a change to either
 * affects data already stored.
 */
#pragma once

// The native records behind the script classes RectOffset and GUIStyle, as
// script fields store them. The immediate-mode GUI draws with the style and
// takes these records over when it is built.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

// Four whole-number amounts, one for each side of a rectangle. A new field needs its own line in
// Serialize.
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }

    // Compares member by member, so a field added later takes part without a change here.
    bool operator==(const RectOffset&) const = default;
};

struct GUIStyleState
{
    PPtr<Texture2D> background;
    // Opaque black unless data says otherwise.
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

class GUIStyle
{
public:
    // Must agree with the number of StateIndex values and of names in Serialize, as it sizes the
    // array and bounds the loop.
    static constexpr int kStateCount = 8;
    // Indexes m_States. The On states repeat the first four in the same order, 4 places later:
    // kHover is 1 and kOnHover is 5.
    enum StateIndex
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused
    };

    static const char* GetTypeString() { return "GUIStyle"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // In StateIndex order, since the loop pairs them by index: m_States[5] goes under
        // "m_OnHover". Reordering only one of the two would file states under the wrong names.
        static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(m_Name, "m_Name");
        // The name has a variable length, so the position is realigned before the fields that
        // follow.
        transfer.Align();
        for (int i = 0; i < kStateCount; ++i)
            transfer.Transfer(m_States[i], kStateNames[i]);
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_Margin, "m_Margin");
        transfer.Transfer(m_Padding, "m_Padding");
        transfer.Transfer(m_Overflow, "m_Overflow");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        // The two bools before this can leave the position unaligned for the 32-bit values that
        // come next.
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        // Realigns after the last two bools, for whatever is transferred after the style.
        transfer.Align();
    }

    EngineString m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<Font> m_Font;
    int32_t m_FontSize = 0;
    // This and the alignment, clipping and image position are kept as plain integers, and no range
    // is checked here.
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    // By default a style stretches in width but not in height.
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};
