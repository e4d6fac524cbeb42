/*
 * Draws controls from a style and provides the native button. Draw turns the mouse, hot control
 * and keyboard state into flags; DrawWithFlags snaps and culls the rect, has GetStyleState pick a
 * block, then draws the background and the content over it. DrawContent needs the size of the text
 * mesh before CalcContentRects can place image and text. Tints, the enabled flag and the clip
 * stack come from the shared GUI state, while the clip mask is set anew before drawing. Materials,
 * font and skin are cached in globals until ReleaseGUIResources clears them.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Camera/DrawMeshNow.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Text/CachedTextOffset.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include <algorithm>
#include <cmath>

// Second choice in GetFont, after the style's own font and before the built-in one.
PPtr<Font> GUIStyle::s_DefaultFont;

namespace
{
constexpr int kStyleMaterialHideFlags = 61;
// The image positions of a style.
constexpr int kImageLeft = 0;
constexpr int kImageAbove = 1;
constexpr int kImageOnly = 2;
constexpr int kTextOnly = 3;
// Anchors past the last of the nine have no row or column.
constexpr int kAnchorCount = 9;
// The paragraph alignment that follows the anchor's column.
constexpr int kAlignmentFromAnchor = 3;
// The tab size and line spacing every GUI text is laid out with.
constexpr float kGUITabSize = 16.0f;
constexpr float kGUILineSpacing = 1.0f;
constexpr int kButtonHint = 2001146706;
constexpr uint16_t kCharacterSpace = 32;

// An entry that resolves to null is made or looked up again at its next use, so clearing one is
// enough to reset it.
PPtr<Material> gGUITextureMaterial;
PPtr<Material> gGUITextMaterial;
PPtr<Font> gBuiltinFont;
PPtr<Object> gDefaultSkin;

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Clamping comes first so a tint above 1 cannot wrap around the byte. The added 0.5 rounds to
// nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

ColorRGBA32 ToColorRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
}

// The class is checked before the cast, so an ID that now names some other kind of object gives
// null instead of a bad pointer.
Texture* ResolveTexture(InstanceID instanceID)
{
    Object* object = PPtrToObject(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Texture) ? static_cast<Texture*>(object)
                                                                                      : nullptr;
}

Font* ResolveFont(const PPtr<Font>& font)
{
    Object* object = PPtrToObject(font.GetInstanceID());
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Font) ? static_cast<Font*>(object)
                                                                                   : nullptr;
}

// GetStyleState reads null here as "this state is not set up".
Texture* GetBackground(const GUIStyleState& state)
{
    return ResolveTexture(state.background.GetInstanceID());
}

Material* MakeGUIMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* existing = cache)
        return existing;
    // Called for its effect alone: the clip mask is made on first use, and this gets it made
    // before the material exists.
    GetGUIClipTexture();
    Object* found = FindBuiltinObject(Shader::kClassID, shaderName);
    if (found != nullptr && IsDerivedFrom(found->GetClassID(), Shader::kClassID))
    {
        cache = Material::CreateMaterial(*static_cast<Shader*>(found), kStyleMaterialHideFlags);
    }
    else
    {
        // Without its shader the material draws with the default one.
        Material* material = Material::CreateMaterial(*Material::GetDefaultMaterial(), kStyleMaterialHideFlags);
        cache = material;
    }
    return cache;
}

// Wraps Init in an expression, so that DrawText can initialise its static names in one step.
FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// GUI texts are drawn with their positions, colours and first texture
// coordinates, whatever else the pass's program reads.
constexpr uint32_t kGUITextChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// 13 is bits 0, 2 and 3. Renumbering the channels so that the mask changes stops the build here.
static_assert(kGUITextChannels == 13);

} // namespace

Material* GetGUITextureMaterial()
{
    return MakeGUIMaterial(gGUITextureMaterial, "Internal-GUITextureClip.shader");
}

Material* GetGUITextMaterial()
{
    return MakeGUIMaterial(gGUITextMaterial, "Internal-GUITextureClipText.shader");
}

void DrawImageTexture(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top,
                      float bottom)
{
    // The int casts drop the fraction of a border, so 2.9 is passed on as 2.
    DrawGUITexture(rect, texture, int(left), int(right), int(top), int(bottom), ToColorRGBA32(color),
                   GetGUITextureMaterial());
}

Font* GetBuiltinDefaultFont()
{
    if (Font* font = ResolveFont(gBuiltinFont))
        return font;
    Object* found = FindBuiltinObject(ClassID::Font, "Arial.ttf");
    // A failed search stores ID 0, which resolves to null, so each later call searches and logs
    // again.
    gBuiltinFont = PPtr<Font>(found != nullptr ? found->GetInstanceID() : 0);
    Font* font = ResolveFont(gBuiltinFont);
    if (font == nullptr)
        LogString("Couldn't load default font or font material!");
    return font;
}

Object* GetDefaultGUISkin()
{
    if (Object* skin = gDefaultSkin)
        return skin;
    // A behaviour read on its own can bind only a script asset that is loaded
    // already (its read may not load another object): the skin's script comes
    // first.
    FindBuiltinObject(MoxtarScript::kClassID, "GUISkin");
    Object* found = FindBuiltinObject(MoxtarBehaviour::kClassID, "GameSkin/GameSkin.guiskin");
    // Only the ID is remembered. A skin that no longer resolves is searched for again on the next
    // call.
    gDefaultSkin = PPtr<Object>(found != nullptr ? found->GetInstanceID() : 0);
    return found;
}

// Resets the references only. The getters then see null and build or look up their object again,
// so calling this between frames costs just that work.
void ReleaseGUIResources()
{
    gGUITextureMaterial = PPtr<Material>();
    gGUITextMaterial = PPtr<Material>();
    gBuiltinFont = PPtr<Font>();
    gDefaultSkin = PPtr<Object>();
    GUIStyle::s_DefaultFont = PPtr<Font>();
    ReleaseGUIClipTexture();
}

// Falls from the style's font to the shared default, then to the built-in one. The result is null
// when that one is missing too, which is why DrawText tests it.
Font* GUIStyle::GetFont() const
{
    if (Font* font = ResolveFont(m_Font))
        return font;
    if (Font* font = ResolveFont(s_DefaultFont))
        return font;
    return GetBuiltinDefaultFont();
}

// Works out hover, active and focus for the control, draws it and publishes its tooltip. The rect
// and the mouse position must be in the same space, that of the current clip.
void GUIStyle::Draw(const Rectf& rect, const GUIContent& content, int controlID, bool on)
{
    GUIGlobalState& state = GetGUIState();
    const Vector2f mouse = state.GetCurrentEvent().m_MousePosition;
    const bool inside = GUIRectContains(rect, mouse);
    const bool insideClip = inside && state.m_ClipStack.IsMouseInside();
    const int hot = state.m_SharedIDs.hotControl;
    bool hover = false;
    if (insideClip)
    {
        state.m_MouseOverGUI = 1;
        // While another control holds the mouse, nothing else lights up: hover needs the hot
        // control to be this one or none.
        hover = hot == controlID || hot == 0;
    }
    const bool enabled = state.m_Enabled != 0;
    const bool active = hot == controlID && enabled && inside;
    const bool focused = state.m_KeyboardControl == controlID && enabled && state.m_FocusShown != 0;
    DrawWithFlags(rect, content, hover, active, on, focused);
    if (!content.tooltip.empty())
    {
        // The control being pressed keeps its tooltip even after the mouse has left it. The string
        // is overwritten by each control that qualifies, so the last one drawn wins.
        if (hot == controlID || insideClip)
            state.m_MouseTooltip = content.tooltip;
        if (focused)
            state.m_KeyboardTooltip = content.tooltip;
    }
}

void GUIStyle::DrawWithFlags(const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                             bool focused)
{
    const GUIGlobalState& state = GetGUIState();
    // A fixed size of zero means the style sets none, and the caller's size is used.
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const float x0 = RoundHalfUp(rect.x);
    const float y0 = RoundHalfUp(rect.y);
    // The far edges are rounded, not the size, so neighbours sharing an edge meet without a gap.
    // With x 10.4 and width 20.3 the edges become 10 and 31, width 21, and a neighbour starting at
    // 30.7 also starts at 31.
    const float x1 = RoundHalfUp(rect.x + width);
    const float y1 = RoundHalfUp(rect.y + height);
    const Rectf snapped(x0, y0, x1 - x0, y1 - y0);
    // Vertical culling only: the mask cuts whatever lies left or right.
    const Rectf& visible = state.m_ClipStack.GetVisibleRect();
    // The comparisons are strict, so a rect that just touches the visible area is still drawn.
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    // The flag acts as permission to draw hover. Outside windows it is true when no window is
    // under the mouse; RunWindowsForEvent sets it for one window at a time, so covered controls
    // stay unlit.
    const GUIStyleState& block = GetStyleState(hover && state.m_SharedIDs.mouseOutsideWindows, active, on, focused);
    DrawBackground(snapped, block);
    DrawContent(snapped, content, block);
}

// Later tests override earlier ones: hover, then focus, then active, then disabled. A state counts
// only if it has a background, so a block that sets nothing but a text colour is passed over.
const GUIStyleState& GUIStyle::GetStyleState(bool hover, bool active, bool on, bool focused) const
{
    const bool enabled = GetGUIState().m_Enabled != 0;
    // The same kHover, kActive and kFocused offsets are applied to both bases, so the on blocks
    // must lie in the array in the same order as the off blocks.
    const GUIStyleState* blocks = on ? &m_States[kOnNormal] : &m_States[kNormal];
    const GUIStyleState& normal = blocks[0];
    const GUIStyleState& hoverBlock = blocks[kHover];
    const GUIStyleState& activeBlock = blocks[kActive];
    const GUIStyleState& focusedBlock = blocks[kFocused];
    const GUIStyleState* chosen = nullptr;
    if (hover && GetBackground(hoverBlock) != nullptr)
        chosen = &hoverBlock;
    // A focused control without a focused background borrows the hover block, even when the mouse
    // is elsewhere.
    if (focused)
    {
        if (GetBackground(focusedBlock) != nullptr)
            chosen = &focusedBlock;
        else if (GetBackground(hoverBlock) != nullptr)
            chosen = &hoverBlock;
    }
    // Active needs hover as well, so a held button goes back to its other look when the mouse is
    // dragged off it.
    if (hover && active && GetBackground(activeBlock) != nullptr)
        chosen = &activeBlock;
    // A disabled control always shows the plain normal block.
    if (!enabled)
        chosen = &m_States[kNormal];
    if (!on)
    {
        if (chosen == nullptr)
            return m_States[kNormal];
    }
    else if (chosen == nullptr || GetBackground(*chosen) == nullptr || !enabled)
    {
        // An on control falls back to the on-normal block. This also replaces the plain normal
        // block picked above for a disabled one.
        chosen = &normal;
    }
    // Last fallback: an on-normal block without a background gives way to the plain normal block,
    // text colour included.
    return GetBackground(*chosen) != nullptr ? *chosen : m_States[kNormal];
}

void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& block) const
{
    const GUIGlobalState& state = GetGUIState();
    // The mask is set before the early return, so it matches the visible rect even for a style
    // without a background. DrawContent relies on that when it leaves early.
    SetClipTextureMatrix(state.m_ClipStack.GetVisibleRect());
    Texture* background = GetBackground(block);
    if (background == nullptr)
        return;
    // The background takes the overall tint times its own and ignores the content tint. Disabled
    // controls are drawn at half alpha, 0.8 becoming 0.4.
    ColorRGBAf color = Multiply(state.m_Tint, state.m_BackgroundTint);
    if (state.m_Enabled == 0)
        color.a *= 0.5f;
    // Overflow lets the background reach past the control's rect without moving the content. With
    // x 10, width 100, left 2 and right 3 it is drawn at x 8 with width 105.
    const Rectf grown(rect.x - float(m_Overflow.left), rect.y - float(m_Overflow.top),
                      rect.width + float(m_Overflow.left + m_Overflow.right),
                      rect.height + float(m_Overflow.top + m_Overflow.bottom));
    DrawImageTexture(grown, background, color, float(m_Border.left), float(m_Border.right), float(m_Border.top),
                     float(m_Border.bottom));
}

void GUIStyle::DrawContent(const Rectf& rect, const GUIContent& content, const GUIStyleState& block) const
{
    const GUIGlobalState& state = GetGUIState();
    ColorRGBAf contentColor = Multiply(state.m_Tint, state.m_ContentTint);
    // Multiplied before the alpha is halved below. Taken afterwards, the text of a disabled
    // control would be halved twice, down to a quarter.
    ColorRGBAf textColor = Multiply(block.textColor, contentColor);
    if (state.m_Enabled == 0)
    {
        contentColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    CachedTextMesh* text = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (m_ImagePosition != kImageOnly && !content.text.empty())
    {
        // The tinted colour goes into the mesh itself, since DrawText leaves the material white.
        text = GetTextGenerator(rect, content, ToColorRGBA32(textColor));
        if (text != nullptr)
            textSize = Vector2f(text->bounds.width, text->bounds.height);
    }
    Texture* image = m_ImagePosition != kTextOnly ? ResolveTexture(content.image) : nullptr;
    const Vector2f imageSize =
        image != nullptr ? Vector2f(float(image->GetWidth()), float(image->GetHeight())) : Vector2f(0.0f, 0.0f);
    const Rectf contentRect(rect.x + float(m_Padding.left), rect.y + float(m_Padding.top),
                            rect.width - float(m_Padding.left + m_Padding.right),
                            rect.height - float(m_Padding.top + m_Padding.bottom));
    const GUIContentRects placed =
        CalcContentRects(imageSize, textSize, m_ContentOffset, contentRect, m_ImagePosition, m_Alignment);

    const Rectf& visible = state.m_ClipStack.GetVisibleRect();
    // The tighter mask is used only when the content really exceeds its rect. Content that fits
    // keeps the visible mask, even if the content offset pushes it outside the padding.
    const bool clipped =
        m_TextClipping != 0 && (placed.total.x > contentRect.width || placed.total.y > contentRect.height);
    if (clipped)
    {
        // The clip is the content rect, shifted by both offsets, cut by the visible rect. Content
        // from 10 to 110 in a visible range of 0 to 80 leaves left 10, right 80, width 70.
        const float left = std::max(contentRect.x + m_ContentOffset.x + m_ClipOffset.x, visible.x);
        const float top = std::max(contentRect.y + m_ContentOffset.y + m_ClipOffset.y, visible.y);
        const float right =
            std::min(contentRect.x + m_ContentOffset.x + m_ClipOffset.x + contentRect.width, visible.x + visible.width);
        const float bottom = std::min(contentRect.y + m_ContentOffset.y + m_ClipOffset.y + contentRect.height,
                                      visible.y + visible.height);
        // Rects that do not overlap would give a negative size; the floor of zero turns that into
        // the early return below.
        const Rectf clip(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
        if (clip.width == 0.0f || clip.height == 0.0f)
            return;
        SetClipTextureMatrix(clip);
    }
    else
    {
        SetClipTextureMatrix(visible);
    }
    if (text != nullptr && placed.text.width != 0.0f)
        DrawText(placed.text, *text);
    // A nonzero width also proves that image is not null: a missing image has size zero, and
    // CalcContentRects then leaves its rect empty.
    if (placed.image.width != 0.0f)
        DrawImageTexture(placed.image, image, contentColor, 0.0f, 0.0f, 0.0f, 0.0f);
    // Widens the mask again, so that what is drawn next is not cut to this control's content.
    if (clipped)
        SetClipTextureMatrix(visible);
}

// Works in three steps: shrink the image to the room left, find the total size, then anchor that
// total inside c and place both parts in it. It reads no shared state, so the result depends on
// the arguments alone.
GUIContentRects GUIStyle::CalcContentRects(Vector2f imageSize, Vector2f textSize, Vector2f offset, const Rectf& c,
                                           int imagePosition, int anchor)
{
    const float iw = imageSize.x;
    const float ih = imageSize.y;
    const float tw = textSize.x;
    const float th = textSize.y;
    // Starts all zero. A part that is not placed keeps width 0, which DrawContent takes as "do not
    // draw".
    GUIContentRects result{};
    float sw = iw;
    float sh = ih;
    const auto scale = [&](float factor) {
        sw = RoundHalfUp(factor * iw);
        sh = RoundHalfUp(factor * ih);
    };
    switch (imagePosition)
    {
    case kImageLeft:
        // The image gets the width the text leaves and is never enlarged. With c 100 by 20, text
        // 60 wide and a 64 by 64 image, min(40/64, 20/64) = 0.3125 gives 20 by 20. Text wider than
        // c makes the factor 0 and the image vanishes.
        if (iw > 0.0f)
            scale(std::clamp(std::min((c.width - tw) / iw, c.height / ih), 0.0f, 1.0f));
        result.total = Vector2f(sw + tw, std::max(th, sh));
        break;
    case kImageAbove:
        // As above with the axes swapped: here the text takes its height first.
        if (iw > 0.0f)
            scale(std::clamp(std::min((c.height - th) / ih, c.width / iw), 0.0f, 1.0f));
        result.total = Vector2f(std::max(tw, sw), sh + th);
        break;
    case kImageOnly:
        // There is no lower bound here. Padding larger than the rect gives a negative size, which
        // the sw > 0 test below drops.
        if (iw > 0.0f)
            scale(std::min({c.width / iw, c.height / ih, 1.0f}));
        result.total = Vector2f(sw, sh);
        break;
    case kTextOnly: result.total = Vector2f(tw, th); break;
    default: return result;
    }
    // Anchors run row by row, three to a row. Anchor 5 has column 5 % 3 = 2, factor 1, and row 5 /
    // 3 = 1, factor 0.5: right edge, middle height.
    const float factors[] = {0.0f, 0.5f, 1.0f};
    // An anchor past the ninth keeps its column and has no row.
    const float fx = anchor >= 0 ? factors[anchor % 3] : 0.0f;
    const float fy = anchor >= 0 && anchor < kAnchorCount ? factors[anchor / 3] : 0.0f;
    // The factor is applied to the free space. Content wider than c makes that space negative, so
    // centred content sticks out equally on both sides.
    const float bx = RoundHalfUp(offset.x + c.x + fx * (c.width - result.total.x));
    const float by = RoundHalfUp(offset.y + c.y + fy * (c.height - result.total.y));
    switch (imagePosition)
    {
    case kImageLeft:
        if (sw > 0.0f)
            result.image = Rectf(bx, by + (result.total.y - sh) * 0.5f, sw, sh);
        // Text stands one pixel clear of the image, and that pixel is not part of total. With bx
        // 10 and sw 20 the text starts at 31.
        if (tw > 0.0f)
            result.text = Rectf(sw > 0.0f ? bx + sw + 1.0f : bx, by + (result.total.y - th) * 0.5f, tw, th);
        break;
    case kImageAbove:
        if (sw > 0.0f)
            result.image = Rectf(RoundHalfUp(bx + (result.total.x - sw) * 0.5f), by, sw, sh);
        // Each part is centred on the wider of the two, and the text follows directly under the
        // image with no gap.
        if (tw > 0.0f)
            result.text = Rectf(RoundHalfUp(bx + (result.total.x - tw) * 0.5f), by + sh, tw, th);
        break;
    case kImageOnly:
        if (sw > 0.0f)
            result.image = Rectf(RoundHalfUp(bx + (result.total.x - sw) * 0.5f), by, sw, sh);
        break;
    default:
        if (tw > 0.0f)
            result.text = Rectf(bx, by, tw, th);
        break;
    }
    return result;
}

// Returns null when there is no text module, or when a wrapping style shows images only.
// DrawContent then lays out the image alone.
CachedTextMesh* GUIStyle::GetTextGenerator(const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const
{
    TextRendering::ITextRendering* module = GetTextRenderingModule();
    if (module == nullptr)
        return nullptr;
    const Rectf c(rect.x + float(m_Padding.left), rect.y + float(m_Padding.top),
                  rect.width - float(m_Padding.left + m_Padding.right),
                  rect.height - float(m_Padding.top + m_Padding.bottom));
    // Stays zero for a style that does not wrap.
    float width = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == kImageOnly)
            return nullptr;
        width = c.width;
        if (m_ImagePosition == kImageLeft)
        {
            if (Texture* image = ResolveTexture(content.image))
            {
                const float iw = float(image->GetWidth());
                const float ih = float(image->GetHeight());
                // The text size is not known yet, so the image is scaled against the whole content
                // rect. In a 100 by 20 rect a 64 by 64 image takes 20, leaving a wrap width of 80.
                width -= RoundHalfUp(iw * std::clamp(std::min(c.width / iw, c.height / ih), 0.0f, 1.0f));
            }
        }
    }
    TextMeshSettings settings;
    settings.anchor = m_Alignment;
    settings.alignment = kAlignmentFromAnchor;
    settings.richText = m_RichText;
    settings.pixelCorrect = true;
    settings.color = color;
    settings.wrapWidth = width;
    settings.tabSize = kGUITabSize;
    settings.lineSpacing = kGUILineSpacing;
    settings.sizeScale = GetGUIState().m_PixelsPerPoint;
    settings.sizeOverride = m_FontSize;
    settings.styleOverride = m_FontStyle;
    return module->GetCachedTextMesh(content.text, GetFont(), settings);
}

// Uses the anchor stored with the mesh, the one it was laid out with. The range test keeps it a
// valid index; any other value gives no offset.
Vector2f GUIStyle::GetTextOffset(const CachedTextMesh& text, const Rectf& rect)
{
    const int anchor = text.settings.anchor;
    if (anchor < 0 || anchor >= kAnchorCount)
        return Vector2f(0.0f, 0.0f);
    return GetCachedTextOffset(anchor, text.bounds.height, text.settings.pixelCorrect, rect);
}

void GUIStyle::DrawText(const Rectf& rect, const CachedTextMesh& text) const
{
    Material* material = GetGUITextMaterial();
    Mesh* mesh = text.GetMesh();
    Lumacode::GlobalShaderState* globals = Lumacode::GetGlobalShaderState();
    if (material == nullptr || mesh == nullptr || globals == nullptr)
        return;
    // A new sheet is marked changed, so the pass takes the values set below.
    if (material->GetProperties() == nullptr)
    {
        material->BuildProperties();
        material->MarkHashesDirty();
    }
    static const FastPropertyName color = PropertyName("_Color");
    static const FastPropertyName mainTexture = PropertyName("_MainTex");
    // The text colour is in the mesh's vertex colours.
    material->SetColor(color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // One material serves every font, so the texture has to be set again for each draw.
    if (Font* font = GetFont())
        material->SetTexture(mainTexture, ResolveTexture(font->GetTextureInstanceID()));
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Vector2f offset = GetTextOffset(text, rect);
    Matrix4x4f view;
    // The view is replaced by a plain translation, not multiplied by one, so the text lands at the
    // offset whatever view was set before.
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    const Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // A pass that yields no channel bindings is skipped and the following ones are still
        // drawn.
        if (const VertexChannelBindings* channels = material->SetPass(pass, *globals, subShader))
            DrawMeshFirstSubMesh(*channels, *mesh, kGUITextChannels);
    }
    // Puts both matrices back, so the draws that follow see the caller's values.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

bool DoButtonControl(const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    GUIGlobalState& state = GetGUIState();
    // Taken on every event, before the type is looked at. Controls are numbered in call order, so
    // skipping the call for some events would shift the IDs of those after it.
    const int id = state.GetControlID(kButtonHint, kFocusNative, &rect);
    InputEvent& event = state.GetCurrentEvent();
    const bool inside = GUIRectContains(rect, event.m_MousePosition);
    switch (GetEventTypeForControl(state, event, id))
    {
    case kEventMouseDown:
        if (inside)
        {
            // Holding the hot control ties the later release to this button. Marking the event
            // used keeps controls after it from reacting to the same press.
            state.m_SharedIDs.hotControl = id;
            event.m_Type = kEventUsed;
        }
        return false;
    case kEventMouseUp:
        if (state.m_SharedIDs.hotControl != id)
            return false;
        // The release ends the press even when the mouse has left the button; only the result
        // differs, so moving off before letting go cancels the click.
        state.m_SharedIDs.hotControl = 0;
        event.m_Type = kEventUsed;
        if (!inside)
            return false;
        state.m_Changed = 1;
        return true;
    case kEventMouseDrag:
        // Drags are consumed while the button is held, so that nothing underneath scrolls or
        // moves.
        if (state.m_SharedIDs.hotControl == id)
            event.m_Type = kEventUsed;
        return false;
    case kEventKeyDown:
        if (event.m_Character != kCharacterSpace || state.m_KeyboardControl != id)
            return false;
        event.m_Type = kEventUsed;
        state.m_Changed = 1;
        return true;
    case kEventRepaint: style.Draw(rect, content, id, false); return false;
    default: return false;
    }
}
