#pragma once

// The graphic that draws a string: it hands its font settings to the engine's
// text generator, turns the glyph quads into its mesh in rect units, draws
// with the font's texture and reports the text's preferred size to layout.

#include "Managed/OrvexEngine.UI/Graphics/MaskableGraphic.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Text/FontData.h"

namespace OrvexEngine
{
class TextGenerator;
}

namespace OrvexEngine::UI
{
class Text : public MaskableGraphic, public ILayoutElement
{
public:
    void _ctor();

    Font* get_font() { return m_FontData->m_Font; }
    // Moves the text to the new font's list of the font update tracker.
    void set_font(Font* value);
    virtual System::String* get_text() { return m_Text; }
    // Null or empty empties the text, which changes no layout size it reports.
    virtual void set_text(System::String* value);

    // Each setter of a font setting marks vertices and layout on a change.
    bool get_supportRichText() { return m_FontData->m_RichText; }
    void set_supportRichText(bool value);
    bool get_resizeTextForBestFit() { return m_FontData->m_BestFit; }
    void set_resizeTextForBestFit(bool value);
    int32_t get_resizeTextMinSize() { return m_FontData->m_MinSize; }
    void set_resizeTextMinSize(int32_t value);
    int32_t get_resizeTextMaxSize() { return m_FontData->m_MaxSize; }
    void set_resizeTextMaxSize(int32_t value);
    TextAnchor get_alignment() { return m_FontData->m_Alignment; }
    void set_alignment(TextAnchor value);
    int32_t get_fontSize() { return m_FontData->m_FontSize; }
    void set_fontSize(int32_t value);
    HorizontalTextOverflow get_horizontalOverflow() { return m_FontData->m_HorizontalOverflow; }
    void set_horizontalOverflow(HorizontalTextOverflow value);
    VerticalTextOverflow get_verticalOverflow() { return m_FontData->m_VerticalOverflow; }
    void set_verticalOverflow(VerticalTextOverflow value);
    float get_lineSpacing() { return m_FontData->m_LineSpacing; }
    void set_lineSpacing(float value);
    FontStyle get_fontStyle() { return m_FontData->m_FontStyle; }
    void set_fontStyle(FontStyle value);

    // Made on first use, the mesh's generator sized for the current text.
    TextGenerator* get_cachedTextGenerator();
    // The generator of the size queries.
    TextGenerator* get_cachedTextGeneratorForLayout();
    // The font material's texture; else the material's; else the white texture.
    Texture* get_mainTexture() override;
    // Generator pixels per rect unit: a static font's size over the text's,
    // a dynamic font's the canvas's scale factor, so that it renders one texel
    // per screen pixel; 1 without a canvas.
    float get_pixelsPerUnit();
    // The font's glyph texture was rebuilt: regenerate, at once while the
    // canvas update runs, else in the next one.
    void FontTextureChanged();
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    // The pivot of the anchor's corner or edge; (0, 0) for codes past 8.
    static Vector2 GetTextAnchorPivot(TextAnchor anchor);

    // Nothing without a font: the renderer keeps the mesh it has.
    void UpdateGeometry() override;
    void OnPopulateMesh(VertexHelper* toFill) override;
    using Graphic::OnPopulateMesh;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0.0f; }
    // Laid out without wrapping.
    float get_preferredWidth() override;
    float get_flexibleWidth() override { return -1.0f; }
    float get_minHeight() override { return 0.0f; }
    // Wrapped at the rect's width.
    float get_preferredHeight() override;
    float get_flexibleHeight() override { return -1.0f; }
    int32_t get_layoutPriority() override { return 0; }

    void OnEnable() override;
    void OnDisable() override;

    FontData* m_FontData;
    System::String* m_Text;
    TextGenerator* m_TextCache;
    TextGenerator* m_TextCacheForLayout;
    // Set while the text generates: a rebuild it causes itself needs no reaction.
    bool m_DisableFontTextureRebuiltCallback;
    Moxtar::Array<UIVertex>* m_TempVerts;

private:
    template<class T>
    void SetFontSetting(T& stored, T value);
};
} // namespace OrvexEngine::UI
