/*
 * Plain storage for one text's settings, with accessors that read and write the fields directly:
 * no clamping, no comparison and no change notification. Text owns a record and wraps these fields
 * in setters that mark its mesh and layout for rebuilding, so a write made straight to the record
 * does not by itself refresh what is drawn.
 */
#pragma once

// The typographic settings of a text: font, size, style, best fit, alignment,
// rich text, overflow and line spacing, stored with the text.

#include "Managed/OrvexEngine/TextGenerationSettings.h"

namespace OrvexEngine::UI
{
class FontData : public System::Object
{
public:
    // A new record with the defaults each time.
    static FontData* get_defaultFontData();

    Font* get_font() { return m_Font; }
    // Replaces the reference and nothing more. Text::set_font surrounds this call with untracking
    // and tracking, because the font update tracker files texts under their font.
    void set_font(Font* value) { m_Font = value; }
    int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    FontStyle get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(FontStyle value) { m_FontStyle = value; }
    bool get_bestFit() { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    int32_t get_minSize() { return m_MinSize; }
    void set_minSize(int32_t value) { m_MinSize = value; }
    int32_t get_maxSize() { return m_MaxSize; }
    void set_maxSize(int32_t value) { m_MaxSize = value; }
    TextAnchor get_alignment() { return m_Alignment; }
    void set_alignment(TextAnchor value) { m_Alignment = value; }
    bool get_richText() { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    HorizontalTextOverflow get_horizontalOverflow() { return m_HorizontalOverflow; }
    void set_horizontalOverflow(HorizontalTextOverflow value) { m_HorizontalOverflow = value; }
    VerticalTextOverflow get_verticalOverflow() { return m_VerticalOverflow; }
    void set_verticalOverflow(VerticalTextOverflow value) { m_VerticalOverflow = value; }
    float get_lineSpacing() { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }

    Font* m_Font;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    bool m_BestFit;
    // The two best-fit bounds are stored as given; nothing here keeps the minimum below the
    // maximum.
    int32_t m_MinSize;
    int32_t m_MaxSize;
    TextAnchor m_Alignment;
    bool m_RichText;
    HorizontalTextOverflow m_HorizontalOverflow;
    VerticalTextOverflow m_VerticalOverflow;
    float m_LineSpacing;
};
} // namespace OrvexEngine::UI
