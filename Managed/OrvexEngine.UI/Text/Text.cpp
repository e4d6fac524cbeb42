/*
 * Draws a string by running it through a text generator and converting the resulting vertices into
 * quads. Setters store a value and mark the graphic dirty; the later rebuild reaches
 * OnPopulateMesh, which builds the generation settings, populates the cached generator and scales
 * its output back to rect units. Layout queries use a second generator with the same settings
 * code. Between OnEnable and OnDisable the text is listed with the font update tracker, whose
 * callback invalidates the cached result.
 */
#include "Managed/OrvexEngine.UI/Text/Text.h"

#include "Managed/OrvexEngine.UI/Text/FontUpdateTracker.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/TextGenerator.h"

#include <iterator>

namespace OrvexEngine::UI
{
namespace
{
// Only the font data and the string are marked for serialization. The generators, the callback
// flag and the vertex array are working state, made in the constructor or on first use.
const auto s_Text =
    Moxtar::ClassBuilder<Text>(kUIAssemblyName, kUINamespace, "Text")
        .Parent<MaskableGraphic>()
        .Implements<ILayoutElement>()
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Text">)
        .Field("m_FontData", &Text::m_FontData, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Text", &Text::m_Text, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_TextCache", &Text::m_TextCache, Moxtar::kFieldPrivate)
        .Field("m_TextCacheForLayout", &Text::m_TextCacheForLayout, Moxtar::kFieldPrivate)
        .Field("m_DisableFontTextureRebuiltCallback", &Text::m_DisableFontTextureRebuiltCallback, Moxtar::kFieldFamily)
        .Field("m_TempVerts", &Text::m_TempVerts, Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
        .Constructor<&Text::_ctor>()
        .Method<&Text::get_text>("get_text")
        .Method<&Text::set_text>("set_text")
        .Method<&Text::get_font>("get_font")
        .Method<&Text::set_font>("set_font")
        .Method<&Text::get_alignment>("get_alignment")
        .Method<&Text::set_alignment>("set_alignment")
        .Method<&Text::get_fontSize>("get_fontSize")
        .Method<&Text::set_fontSize>("set_fontSize")
        .Method<&Text::FontTextureChanged>("FontTextureChanged");

// The corner or edge of the rect each anchor code puts the text against.
constexpr Vector2 kAnchorPivots[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f},
                                     {1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
} // namespace

void Text::_ctor()
{
    // The font data, string and vertex array are set before the base constructor runs, so code it
    // reaches can already use them.
    m_FontData = FontData::get_defaultFontData();
    m_Text = u""_s;
    m_TempVerts = Moxtar::Array<UIVertex>::New(4);
    MaskableGraphic::_ctor();
    set_useLegacyMeshGeneration(false);
}

void Text::set_font(Font* value)
{
    if (OrvexEngine::Object::op_Equality(m_FontData->m_Font, value))
        return;
    // The tracker finds a text's list through its current font, so the text has to leave the old
    // list before the font is replaced and join the new one afterwards. Swapped, the old list
    // would keep this text.
    FontUpdateTracker::UntrackText(this);
    m_FontData->set_font(value);
    FontUpdateTracker::TrackText(this);
    SetAllDirty();
}

void Text::set_text(System::String* value)
{
    // Null and empty count as the same value and are stored as an empty string, so the length can
    // be read later without a null check. Emptying an already empty text marks nothing dirty.
    if (System::String::IsNullOrEmpty(value))
    {
        if (System::String::IsNullOrEmpty(m_Text))
            return;
        m_Text = u""_s;
        SetVerticesDirty();
        return;
    }
    if (System::String::Equals(m_Text, value))
        return;
    m_Text = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

// Takes the field inside the font data by reference, so one body serves settings of different
// types. An unchanged value returns early and causes no rebuild.
template<class T>
void Text::SetFontSetting(T& stored, T value)
{
    if (stored == value)
        return;
    stored = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::set_supportRichText(bool value)
{
    SetFontSetting(m_FontData->m_RichText, value);
}

void Text::set_resizeTextForBestFit(bool value)
{
    SetFontSetting(m_FontData->m_BestFit, value);
}

void Text::set_resizeTextMinSize(int32_t value)
{
    SetFontSetting(m_FontData->m_MinSize, value);
}

void Text::set_resizeTextMaxSize(int32_t value)
{
    SetFontSetting(m_FontData->m_MaxSize, value);
}

void Text::set_alignment(TextAnchor value)
{
    SetFontSetting(m_FontData->m_Alignment, value);
}

void Text::set_fontSize(int32_t value)
{
    SetFontSetting(m_FontData->m_FontSize, value);
}

void Text::set_horizontalOverflow(HorizontalTextOverflow value)
{
    SetFontSetting(m_FontData->m_HorizontalOverflow, value);
}

void Text::set_verticalOverflow(VerticalTextOverflow value)
{
    SetFontSetting(m_FontData->m_VerticalOverflow, value);
}

void Text::set_lineSpacing(float value)
{
    SetFontSetting(m_FontData->m_LineSpacing, value);
}

void Text::set_fontStyle(FontStyle value)
{
    SetFontSetting(m_FontData->m_FontStyle, value);
}

TextGenerator* Text::get_cachedTextGenerator()
{
    // The length at first use only sizes the generator. Later strings reuse the same object, so a
    // longer text does not create a new one.
    if (m_TextCache == nullptr)
        m_TextCache =
            m_Text->get_Length() != 0 ? Moxtar::New<TextGenerator>(m_Text->get_Length()) : Moxtar::New<TextGenerator>();
    return m_TextCache;
}

// Kept apart from the mesh's generator so that a size query, which uses other extents, does not
// replace the vertices cached for drawing.
TextGenerator* Text::get_cachedTextGeneratorForLayout()
{
    if (m_TextCacheForLayout == nullptr)
        m_TextCacheForLayout = Moxtar::New<TextGenerator>();
    return m_TextCacheForLayout;
}

Texture* Text::get_mainTexture()
{
    Font* font = get_font();
    if (OrvexEngine::Object::op_Implicit(font))
    {
        Material* fontMaterial = font->get_material();
        // A font whose material or texture is missing is no error: the search falls through to
        // this graphic's own material, then to the base class.
        if (OrvexEngine::Object::op_Implicit(fontMaterial) &&
            OrvexEngine::Object::op_Implicit(fontMaterial->get_mainTexture()))
            return fontMaterial->get_mainTexture();
    }
    if (OrvexEngine::Object::op_Implicit(m_Material))
        return m_Material->get_mainTexture();
    return MaskableGraphic::get_mainTexture();
}

float Text::get_pixelsPerUnit()
{
    Canvas* localCanvas = get_canvas();
    if (!OrvexEngine::Object::op_Implicit(localCanvas))
        return 1.0f;
    Font* font = get_font();
    // A dynamic font, or no font, follows the canvas scale; the size ratio below applies to static
    // fonts alone.
    if (!OrvexEngine::Object::op_Implicit(font) || font->get_dynamic())
        return localCanvas->get_scaleFactor();
    // Guards the ratio against a zero divisor and against a zero or negative scale.
    if (m_FontData->m_FontSize <= 0 || font->get_fontSize() <= 0)
        return 1.0f;
    // A static font of size 32 shown at size 16 gives 2 generator pixels per unit, so
    // OnPopulateMesh multiplies positions by 0.5.
    return float(font->get_fontSize()) / float(m_FontData->m_FontSize);
}

void Text::FontTextureChanged()
{
    // The script object can outlive its engine object. Such a text removes itself from the
    // tracker, which is why RebuildForFont copes with a shrinking list.
    if (!OrvexEngine::Object::op_Implicit(this))
    {
        FontUpdateTracker::UntrackText(this);
        return;
    }
    if (m_DisableFontTextureRebuiltCallback)
        return;
    // Invalidated before the activity check, so that an inactive text also drops glyph coordinates
    // belonging to the old texture.
    get_cachedTextGenerator()->Invalidate();
    if (!IsActive())
        return;
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        UpdateGeometry();
    else
        SetAllDirty();
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
{
    // Value-initialised, so the three size fields stay zero for a static or missing font.
    TextGenerationSettings settings{};
    Font* font = get_font();
    settings.generationExtents = extents;
    // A static font has its one size: the generator takes it from the font.
    if (OrvexEngine::Object::op_Implicit(font) && font->get_dynamic())
    {
        settings.fontSize = m_FontData->m_FontSize;
        settings.bestFitMinSize = m_FontData->m_MinSize;
        settings.bestFitMaxSize = m_FontData->m_MaxSize;
    }
    settings.textAnchor = m_FontData->m_Alignment;
    // The same factor is divided out again by the mesh and size code, so both must use
    // get_pixelsPerUnit.
    settings.scaleFactor = get_pixelsPerUnit();
    settings.color = m_Color;
    settings.font = font;
    settings.pivot = Moxtar::NotNull(Graphic::get_rectTransform())->get_pivot();
    settings.richText = m_FontData->m_RichText;
    settings.lineSpacing = m_FontData->m_LineSpacing;
    settings.fontStyle = m_FontData->m_FontStyle;
    settings.bestFit = m_FontData->m_BestFit;
    settings.updateBounds = false;
    settings.horizontalOverflow = m_FontData->m_HorizontalOverflow;
    settings.verticalOverflow = m_FontData->m_VerticalOverflow;
    settings.generateOutOfBounds = false;
    return settings;
}

Vector2 Text::GetTextAnchorPivot(TextAnchor anchor)
{
    const auto code = int32_t(anchor);
    // Codes run left to right, then top to bottom: 5 is the middle right, (1, 0.5). Negative codes
    // are refused too, since they would index before the table.
    if (code < 0 || code >= int32_t(std::size(kAnchorPivots)))
        return Vector2::get_zero();
    return kAnchorPivots[code];
}

void Text::UpdateGeometry()
{
    if (OrvexEngine::Object::op_Implicit(get_font()))
        MaskableGraphic::UpdateGeometry();
}

void Text::OnPopulateMesh(VertexHelper* toFill)
{
    if (!OrvexEngine::Object::op_Implicit(get_font()))
        return;
    // Populating can make the font rebuild its texture, and the tracker would then call
    // FontTextureChanged on this very text. The flag makes that call return before it invalidates
    // the generator being read; it is lowered at the end.
    m_DisableFontTextureRebuiltCallback = true;
    RectTransform* rectTransform = Moxtar::NotNull(Graphic::get_rectTransform());
    const Rect inputRect = rectTransform->get_rect();
    // The string is read through the virtual getter, so a derived class can draw something other
    // than m_Text. The preferred sizes measure m_Text itself.
    get_cachedTextGenerator()->Populate(get_text(), GetGenerationSettings(inputRect.get_size()));

    // The text moves as a whole by the snapping of its anchor corner, so
    // that its glyphs keep their spacing on a pixel-perfect canvas.
    const Vector2 textAnchorPivot = GetTextAnchorPivot(m_FontData->m_Alignment);
    // Centred anchors have no corner of their own and fall back to the left and top edges: pivot
    // (0.5, 0.5) uses (xMin, yMax).
    const Vector2 refPoint{textAnchorPivot.x == 1.0f ? inputRect.get_xMax() : inputRect.get_xMin(),
                           textAnchorPivot.y == 0.0f ? inputRect.get_yMin() : inputRect.get_yMax()};
    // If the reference point (10.3, 5) snaps to (10, 5), the offset is (-0.3, 0) and is added to
    // each vertex.
    const Vector2 roundingOffset = PixelAdjustPoint(refPoint) - refPoint;
    const bool offset = Vector2::op_Inequality(roundingOffset, Vector2::get_zero());

    // The generator's last quad is not drawn.
    System::Collections::Generic::List<UIVertex>* verts = get_cachedTextGenerator()->get_verts();
    const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    // Twelve vertices leave eight, thus two quads. An empty list gives -4, so the loop does not
    // run and the helper stays cleared.
    const int32_t vertCount = verts->get_Count() - 4;
    toFill->Clear();
    for (int32_t i = 0; i < vertCount; ++i)
    {
        // The low two bits of i pick the corner slot: i = 5 writes slot 1 of the second quad. The
        // quad is handed over once slot 3 is filled.
        UIVertex& vertex = (*m_TempVerts)[i & 3];
        vertex = (*verts)[i];
        // Scaling comes before the offset, because the offset is already in rect units.
        vertex.position = vertex.position * unitsPerPixel;
        if (offset)
        {
            vertex.position.x += roundingOffset.x;
            vertex.position.y += roundingOffset.y;
        }
        if ((i & 3) == 3)
            toFill->AddUIVertexQuad(m_TempVerts);
    }
    m_DisableFontTextureRebuiltCallback = false;
}

float Text::get_preferredWidth()
{
    // Zero extents impose no real width. The generator's answer is in its own pixels: 100 at 2
    // pixels per unit is reported as 50.
    const TextGenerationSettings settings = GetGenerationSettings(Vector2::get_zero());
    return get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

float Text::get_preferredHeight()
{
    // Height depends on the rect's current width, so that width has to be settled before this is
    // asked.
    const float width = Moxtar::NotNull(Graphic::get_rectTransform())->get_rect().width;
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{width, 0.0f});
    return get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}

void Text::OnEnable()
{
    MaskableGraphic::OnEnable();
    // While disabled the text was not tracked and may have missed a texture rebuild, so the cached
    // result cannot be reused.
    get_cachedTextGenerator()->Invalidate();
    FontUpdateTracker::TrackText(this);
}

void Text::OnDisable()
{
    // Untracks before the base class shuts down, the reverse of the order in OnEnable.
    FontUpdateTracker::UntrackText(this);
    MaskableGraphic::OnDisable();
}
} // namespace OrvexEngine::UI
