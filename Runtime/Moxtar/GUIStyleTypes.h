#pragma once

// The native style of the immediate-mode GUI and its parts, as script fields
// store them and as the GUI draws them: a background per state drawn as a
// nine-slice, text colours, offsets, font, alignment, clipping and the
// placement of an image beside the text. The script bridge reads and writes
// these records as a field kind, so they are declared at its level; the GUI
// library (Runtime/IMGUI/GUIStyle.cpp) implements the drawing.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>
#include <string>

struct CachedTextMesh;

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

    bool operator==(const RectOffset&) const = default;
};

struct GUIStyleState
{
    PPtr<Texture2D> background;
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor", kMetaVectorValue);
    }
};

// The native form of a script GUIContent: image is a texture's instance ID, 0 none.
struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    InstanceID image = 0;
};

// Where CalcContentRects places an image and a text, and their total size.
struct GUIContentRects
{
    Rectf image;
    Rectf text;
    Vector2f total;
};

class GUIStyle
{
public:
    static constexpr int kStateCount = 8;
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
        static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(m_Name, "m_Name");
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
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset", kMetaVectorValue);
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }

    // Draws the control in the repaint event: hover, active and focus come
    // from the GUI state and the mouse; sets the tooltips of the GUI state.
    void Draw(const Rectf& rect, const GUIContent& content, int controlID, bool on);
    void DrawWithFlags(const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool focused);
    // The block drawn for the flags: one with a background where there is
    // one, else the normal block.
    const GUIStyleState& GetStyleState(bool hover, bool active, bool on, bool focused) const;
    // Image and text rectangles inside the content rectangle; the image
    // shrinks to fit (never grows, except alone, where it fits both ways).
    static GUIContentRects CalcContentRects(Vector2f imageSize, Vector2f textSize, Vector2f offset,
                                            const Rectf& contentRect, int imagePosition, int anchor);
    // The style's font, else the default font, else the built-in one.
    Font* GetFont() const;
    // Where a generated text starts inside the rectangle, by its anchor.
    static Vector2f GetTextOffset(const CachedTextMesh& text, const Rectf& rect);

    // The font of styles that name none; set from script code.
    static PPtr<Font> s_DefaultFont;

    EngineString m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<Font> m_Font;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
    // Not serialized: added to the clip rectangle of clipped content.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);

private:
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const GUIContent& content, const GUIStyleState& state) const;
    CachedTextMesh* GetTextGenerator(const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const;
    void DrawText(const Rectf& rect, const CachedTextMesh& text) const;
};
