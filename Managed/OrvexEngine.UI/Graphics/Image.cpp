/*
 * Draws a sprite into a UI rect as a simple, sliced, tiled or filled mesh, reports its preferred
 * size and can test raycasts against its alpha. Setters store a changed value and mark the graphic
 * dirty; the base class later calls OnPopulateMesh, which picks the generator for the current
 * type. Most of the work converts between sprite pixels, rect units and texture coordinates, with
 * get_pixelsPerUnit linking the first two. MapCoordinate reverses the layout of the generators, so
 * a change to how borders or tiles are placed has to be made in both. The static scratch arrays
 * are shared by all images and hold nothing between calls.
 */
#include "Managed/OrvexEngine.UI/Graphics/Image.h"

#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>
#include <cmath>

namespace OrvexEngine::UI
{
namespace
{
const auto s_ImageType = Moxtar::ClassBuilder<Image::Type>(kUIAssemblyName, kUINamespace, "Type").DeclaredIn<Image>();
const auto s_ImageFillMethod =
    Moxtar::ClassBuilder<Image::FillMethod>(kUIAssemblyName, kUINamespace, "FillMethod").DeclaredIn<Image>();
// The override sprite and the alpha threshold carry no SerializeField mark, unlike the other
// instance fields here.
const auto s_Image = Moxtar::ClassBuilder<Image>(kUIAssemblyName, kUINamespace, "Image")
                         .Parent<MaskableGraphic>()
                         .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Image">)
                         .Implements<ICanvasRaycastFilter>()
                         .Implements<ISerializationCallbackReceiver>()
                         .Implements<ILayoutElement>()
                         .StaticField("s_VertScratch", &Image::s_VertScratch, Moxtar::kFieldPrivate)
                         .StaticField("s_UVScratch", &Image::s_UVScratch, Moxtar::kFieldPrivate)
                         .StaticField("s_Xy", &Image::s_Xy, Moxtar::kFieldPrivate)
                         .StaticField("s_Uv", &Image::s_Uv, Moxtar::kFieldPrivate)
                         .Field("m_Sprite", &Image::m_Sprite, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_OverrideSprite", &Image::m_OverrideSprite, Moxtar::kFieldPrivate)
                         .Field("m_Type", &Image::m_Type, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_PreserveAspect", &Image::m_PreserveAspect, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_FillCenter", &Image::m_FillCenter, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_FillMethod", &Image::m_FillMethod, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_FillAmount", &Image::m_FillAmount, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_FillClockwise", &Image::m_FillClockwise, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_FillOrigin", &Image::m_FillOrigin, Moxtar::kFieldPrivate)
                         .FieldAttribute<SerializeField>()
                         .Field("m_EventAlphaThreshold", &Image::m_EventAlphaThreshold, Moxtar::kFieldPrivate)
                         .Constructor<&Image::_ctor>()
                         .Method<&Image::OnBeforeSerialize>("OnBeforeSerialize")
                         .Method<&Image::OnAfterDeserialize>("OnAfterDeserialize")
                         .Method<&Image::set_fillAmount>("set_fillAmount")
                         .Method<&Image::get_fillAmount>("get_fillAmount")
                         .Method<&Image::set_sprite>("set_sprite")
                         .Method<&Image::get_sprite>("get_sprite");
// Must stay below s_Image, which it reads while static objects are being initialized.
const bool s_ImageFormerNames = AddFormerName<"m_Frame">(s_Image.Get(), "m_Sprite");

// The vertex count at which a mesh can no longer be filled: tiling stops
// there instead of adding tiles that could never be drawn.
bool HelperFull(VertexHelper* vh)
{
    // Tested before each loop pass, and a pass adds four or eight vertices, so the count can end
    // somewhat above the limit.
    return vh->get_currentVertCount() >= VertexHelper::kMaxVertexCount;
}

// Divides by s. With pixels per unit as s it turns sprite pixels into rect units: a border of 20
// pixels at 2 pixels per unit becomes 10.
Vector4 Scaled(Vector4 v, float s)
{
    return Vector4{v.x / s, v.y / s, v.z / s, v.w / s};
}
} // namespace

Moxtar::Array<Vector2>* Image::s_VertScratch = nullptr;
Moxtar::Array<Vector2>* Image::s_UVScratch = nullptr;
Moxtar::Array<Vector3>* Image::s_Xy = nullptr;
Moxtar::Array<Vector3>* Image::s_Uv = nullptr;

void Image::_ctor()
{
    // The four arrays are created together by the first image, so testing one of them is enough.
    if (s_VertScratch == nullptr)
    {
        s_VertScratch = Moxtar::Array<Vector2>::New(4);
        s_UVScratch = Moxtar::Array<Vector2>::New(4);
        s_Xy = Moxtar::Array<Vector3>::New(4);
        s_Uv = Moxtar::Array<Vector3>::New(4);
    }
    m_FillCenter = true;
    m_FillMethod = FillMethod::Radial360;
    m_FillAmount = 1.0f;
    m_FillClockwise = true;
    m_EventAlphaThreshold = 1.0f;
    MaskableGraphic::_ctor();
    // The Graphic constructor turns the legacy path on, so this has to follow the base constructor
    // call to have an effect.
    set_useLegacyMeshGeneration(false);
}

// The texture, the preferred size and the mesh all depend on the sprite, hence the full marking
// instead of vertices alone.
void Image::set_sprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_Sprite, value))
        SetAllDirty();
}

// A null or destroyed override falls back to the regular sprite, so clearing the override is
// enough to get the old picture back.
Sprite* Image::get_overrideSprite()
{
    return OrvexEngine::Object::op_Implicit(m_OverrideSprite) ? m_OverrideSprite : m_Sprite;
}

void Image::set_overrideSprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_OverrideSprite, value))
        SetAllDirty();
}

void Image::set_type(Type value)
{
    if (SetPropertyUtility::SetStruct(m_Type, value))
        SetVerticesDirty();
}

void Image::set_preserveAspect(bool value)
{
    if (SetPropertyUtility::SetStruct(m_PreserveAspect, value))
        SetVerticesDirty();
}

void Image::set_fillCenter(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillCenter, value))
        SetVerticesDirty();
}

void Image::set_fillMethod(FillMethod value)
{
    if (SetPropertyUtility::SetStruct(m_FillMethod, value))
    {
        SetVerticesDirty();
        // Origins are numbered per method, and a 3 left over from a radial fill has no meaning for
        // a horizontal one. Marking only queues the rebuild, so the reset still comes before the
        // mesh is built.
        m_FillOrigin = 0;
    }
}

void Image::set_fillAmount(float value)
{
    // Clamped before the comparison: setting 1.7 on an image already at 1 is no change and causes
    // no rebuild.
    if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
        SetVerticesDirty();
}

void Image::set_fillClockwise(bool value)
{
    if (SetPropertyUtility::SetStruct(m_FillClockwise, value))
        SetVerticesDirty();
}

void Image::set_fillOrigin(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_FillOrigin, value))
        SetVerticesDirty();
}

// Tries the sprite's texture, then the material's own, then plain white. The last two go with the
// plain quad that OnPopulateMesh draws when there is no sprite.
Texture* Image::get_mainTexture()
{
    Sprite* sprite = get_overrideSprite();
    if (OrvexEngine::Object::op_Implicit(sprite))
        return sprite->get_texture();
    Material* material = get_material();
    if (OrvexEngine::Object::op_Implicit(material) && OrvexEngine::Object::op_Implicit(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTexture;
}

bool Image::get_hasBorder()
{
    Sprite* sprite = get_overrideSprite();
    if (!OrvexEngine::Object::op_Implicit(sprite))
        return false;
    const Vector4 border = sprite->get_border();
    // The sum of squares is positive as soon as one side is not zero: a border of (0, 0, 0, 5)
    // gives 25.
    return border.x * border.x + border.y * border.y + border.z * border.z + border.w * border.w > 0.0f;
}

// Tells how many sprite pixels fit in one rect unit. A sprite at 200 on a canvas with a reference
// of 100 gives 2, so 64 pixels span 32 units. With neither a sprite nor a canvas the ratio is 1.
float Image::get_pixelsPerUnit()
{
    const float spritePixelsPerUnit =
        OrvexEngine::Object::op_Implicit(m_Sprite) ? m_Sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_canvas();
    const float referencePixelsPerUnit =
        OrvexEngine::Object::op_Implicit(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

void Image::SetNativeSize()
{
    Sprite* sprite = get_overrideSprite();
    if (!OrvexEngine::Object::op_Implicit(sprite))
        return;
    const Rect spriteRect = sprite->get_rect();
    const float ppu = get_pixelsPerUnit();
    RectTransform* rect = Moxtar::NotNull(Graphic::get_rectTransform());
    // With both anchors at the same point, sizeDelta is the size of the rect itself and not a
    // difference from the parent's size, so this has to go with the next line.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{spriteRect.width / ppu, spriteRect.height / ppu});
    SetAllDirty();
}

void Image::OnPopulateMesh(VertexHelper* toFill)
{
    // Without a sprite there are no borders or texture regions to work from, so the type is
    // ignored and the base class draws its plain quad.
    if (!OrvexEngine::Object::op_Implicit(get_overrideSprite()))
    {
        Graphic::OnPopulateMesh(toFill);
        return;
    }
    switch (m_Type)
    {
    // Only the simple and filled forms take the aspect setting; the sliced and tiled ones always
    // cover the rect.
    case Type::Simple: GenerateSimpleSprite(toFill, m_PreserveAspect); break;
    case Type::Sliced: GenerateSlicedSprite(toFill); break;
    case Type::Tiled: GenerateTiledSprite(toFill); break;
    case Type::Filled: BuildFilledMesh(toFill, m_PreserveAspect); break;
    }
}

// Loaded values bypass the setters, so their ranges are enforced here. Horizontal and vertical
// fills know the origins 0 and 1, the others 0 to 3: a vertical fill loaded with 2 goes back to 0,
// a radial one keeps it.
void Image::OnAfterDeserialize()
{
    if (m_FillOrigin < 0 ||
        ((m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical) && m_FillOrigin > 1) ||
        m_FillOrigin > 3)
        m_FillOrigin = 0;
    m_FillAmount = Mathf::Clamp01(m_FillAmount);
}

float Image::get_preferredWidth()
{
    Sprite* sprite = get_overrideSprite();
    if (!OrvexEngine::Object::op_Implicit(sprite))
        return 0.0f;
    // Sliced and tiled sprites can stretch or repeat their middle, so they ask only for the
    // sprite's minimum size; the other types ask for its full width.
    if (m_Type == Type::Sliced || m_Type == Type::Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).x / get_pixelsPerUnit();
    return sprite->get_rect().width / get_pixelsPerUnit();
}

// Works like get_preferredWidth on the other axis, including the 0 for an image without a sprite.
float Image::get_preferredHeight()
{
    Sprite* sprite = get_overrideSprite();
    if (!OrvexEngine::Object::op_Implicit(sprite))
        return 0.0f;
    if (m_Type == Type::Sliced || m_Type == Type::Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).y / get_pixelsPerUnit();
    return sprite->get_rect().height / get_pixelsPerUnit();
}

// Converts the screen point to a position in the sprite's texture and compares the alpha there
// with the threshold.
bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    Sprite* sprite = get_overrideSprite();
    // The constructor sets the threshold to 1, so the alpha test stays off, and any point counts
    // as a hit, until a lower value is set.
    if (m_EventAlphaThreshold >= 1.0f || !OrvexEngine::Object::op_Implicit(sprite))
        return true;
    Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(Graphic::get_rectTransform(), screenPoint,
                                                                  eventCamera, local))
        local = Vector2{};
    const Rect rect = GetPixelAdjustedRect();
    const Vector2 pivot = Moxtar::NotNull(Graphic::get_rectTransform())->get_pivot();
    // The local point is measured from the pivot, but MapCoordinate expects it from the rect's
    // minimum corner. With a pivot of 0.5 and a width of 100, an x of -50 becomes 0.
    local.x += pivot.x * rect.width;
    local.y += pivot.y * rect.height;
    local = MapCoordinate(local, rect);

    const Rect spriteRect = sprite->get_textureRect();
    Texture2D* texture = sprite->get_texture();
    // The sprite may be one region of a larger texture. With a region starting at 64 and 32 wide,
    // a local x of 8 lies a quarter of the way in, at 72; in a texture 256 wide that gives
    // 0.28125.
    const float u =
        Mathf::Lerp(spriteRect.x, spriteRect.get_xMax(), local.x / spriteRect.width) / float(texture->get_width());
    const float v =
        Mathf::Lerp(spriteRect.y, spriteRect.get_yMax(), local.y / spriteRect.height) / float(texture->get_height());
    try
    {
        return texture->GetPixelBilinear(u, v).a >= m_EventAlphaThreshold;
    }
    catch (const Moxtar::ManagedException& exception)
    {
        // Only the engine's own exception, such as one for a texture whose pixels cannot be read,
        // is turned into a logged hit. Anything else is passed on.
        if (Moxtar::As<OrvexEngine::OrvexException>(exception.Get()) == nullptr)
            throw;
        Debug::LogError(
            Moxtar::Format(u"The image's alpha test could not read its texture: {0} Every point counts as a hit."_s,
                           exception.Get()->get_Message()),
            this);
        return true;
    }
}

// Takes a point measured from the rect's minimum corner and returns the sprite pixel drawn there.
// The caller must have made sure that there is a sprite.
Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
{
    Sprite* sprite = get_overrideSprite();
    const Rect spriteRect = sprite->get_rect();
    // The whole sprite is stretched over the rect, so a simple proportion is enough: 50 in a rect
    // 100 wide is pixel 16 of a sprite 32 wide.
    if (m_Type == Type::Simple || m_Type == Type::Filled)
        return Vector2{local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height};

    const Vector4 border = sprite->get_border();
    // The raw border is in sprite pixels and the adjusted one in rect units, fitted just as the
    // generators do it. Below, the adjusted values decide which zone a point is in and the raw
    // ones where it lands in the sprite.
    const Vector4 adjustedBorder = FitBordersToRect(Scaled(border, get_pixelsPerUnit()), rect);
    const float starts[2] = {border.x, border.y};
    const float ends[2] = {border.z, border.w};
    const float adjustedStarts[2] = {adjustedBorder.x, adjustedBorder.y};
    const float adjustedEnds[2] = {adjustedBorder.z, adjustedBorder.w};
    const float rectSizes[2] = {rect.width, rect.height};
    const float spriteSizes[2] = {spriteRect.width, spriteRect.height};
    float point[2] = {local.x, local.y};
    for (int32_t i = 0; i < 2; ++i)
    {
        if (point[i] <= adjustedStarts[i])
            continue;
        if (rectSizes[i] - point[i] <= adjustedEnds[i])
        {
            // Keeps the distance to the far edge. In a rect of 100 with a sprite of 32 and an end
            // border of 8, point 95 becomes 27, which is 5 from the end in both.
            point[i] -= rectSizes[i] - spriteSizes[i];
            continue;
        }
        if (m_Type == Type::Sliced)
        {
            // The stretched middle maps linearly between the borders. With the same sizes and
            // borders of 8 on both sides, point 50 is halfway, which is pixel 16 between 8 and 24.
            const float lerp = Mathf::InverseLerp(adjustedStarts[i], rectSizes[i] - adjustedEnds[i], point[i]);
            point[i] = Mathf::Lerp(starts[i], spriteSizes[i] - ends[i], lerp);
        }
        else
        {
            // The repeated middle wraps round instead. With the same numbers, point 50 lies 42
            // past the border; wrapped at the 16 pixels of the middle that leaves 10, and adding
            // the border gives pixel 18.
            point[i] -= adjustedStarts[i];
            point[i] = Mathf::Repeat(point[i], spriteSizes[i] - starts[i] - ends[i]);
            point[i] += starts[i];
        }
    }
    return Vector2{point[0], point[1]};
}

// A sprite whose size rounds to 0 on an axis keeps that axis whole: the
// padding fractions would divide by it.
Vector4 Image::ComputeDrawnRect(bool shouldPreserveAspect)
{
    Sprite* sprite = get_overrideSprite();
    const bool hasSprite = OrvexEngine::Object::op_Implicit(sprite);
    const Vector4 padding = hasSprite ? Sprites::DataUtility::GetPadding(sprite) : Vector4{};
    const Vector2 size = hasSprite ? Vector2{sprite->get_rect().width, sprite->get_rect().height} : Vector2{};
    Rect r = GetPixelAdjustedRect();
    const float spriteW = Mathf::Round(size.x);
    const float spriteH = Mathf::Round(size.y);
    // The visible part of the sprite as fractions of its full size. A sprite 100 wide with a
    // padding of 10 on the left and 20 on the right gives 0.1 and 0.8.
    const Vector4 v =
        Vector4{spriteW == 0.0f ? 0.0f : padding.x / spriteW, spriteH == 0.0f ? 0.0f : padding.y / spriteH,
                spriteW == 0.0f ? 1.0f : (spriteW - padding.z) / spriteW,
                spriteH == 0.0f ? 1.0f : (spriteH - padding.w) / spriteH};
    if (shouldPreserveAspect && size.x * size.x + size.y * size.y > 0.0f)
    {
        const float spriteRatio = size.x / size.y;
        const float rectRatio = r.width / r.height;
        const Vector2 pivot = Moxtar::NotNull(Graphic::get_rectTransform())->get_pivot();
        // The sprite is relatively wider than the rect, so the width stays and the height shrinks.
        // A sprite of 200 by 100 in a rect of 100 by 100 gets a height of 50, and with a pivot of
        // 0.5 the rect moves up by 25.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.height;
            r.height = r.width * (1.0f / spriteRatio);
            r.y += (oldHeight - r.height) * pivot.y;
        }
        else
        {
            // The mirrored case: the height stays, and the pivot decides how the width left over
            // is split between the two sides.
            const float oldWidth = r.width;
            r.width = r.height * spriteRatio;
            r.x += (oldWidth - r.width) * pivot.x;
        }
    }
    // The fractions apply to the rect after the aspect fit. The result holds the minimum corner in
    // x and y and the maximum corner in z and w.
    return Vector4{r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

void Image::AddQuad(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin,
                    Vector2 uvMax)
{
    // Read before any vertex is added, so the indices point at this quad and quads can be appended
    // one after another.
    const int32_t startIndex = vertexHelper->get_currentVertCount();
    vertexHelper->AddVert(Vector3{posMin.x, posMin.y, 0.0f}, color, Vector2{uvMin.x, uvMin.y});
    vertexHelper->AddVert(Vector3{posMin.x, posMax.y, 0.0f}, color, Vector2{uvMin.x, uvMax.y});
    vertexHelper->AddVert(Vector3{posMax.x, posMax.y, 0.0f}, color, Vector2{uvMax.x, uvMax.y});
    vertexHelper->AddVert(Vector3{posMax.x, posMin.y, 0.0f}, color, Vector2{uvMax.x, uvMin.y});
    vertexHelper->AddTriangle(startIndex, startIndex + 1, startIndex + 2);
    vertexHelper->AddTriangle(startIndex + 2, startIndex + 3, startIndex);
}

// Accepts any four corners, not only an upright rectangle. They must go round the outline in
// order, because the triangles split the quad along the line from corner 0 to corner 2.
void Image::AddQuad(VertexHelper* vertexHelper, Moxtar::Array<Vector3>* quadPositions, Color32 color,
                    Moxtar::Array<Vector3>* quadUVs)
{
    const int32_t startIndex = vertexHelper->get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
        vertexHelper->AddVert((*quadPositions)[i], color, Vector2{(*quadUVs)[i].x, (*quadUVs)[i].y});
    vertexHelper->AddTriangle(startIndex, startIndex + 1, startIndex + 2);
    vertexHelper->AddTriangle(startIndex + 2, startIndex + 3, startIndex);
}

// Shrinks opposite borders that do not fit side by side, each axis on its own; borders that fit
// come back unchanged.
Vector4 Image::FitBordersToRect(Vector4 border, Rect rect)
{
    const float sums[2] = {border.x + border.z, border.y + border.w};
    const float sizes[2] = {rect.width, rect.height};
    float* pairs[2][2] = {{&border.x, &border.z}, {&border.y, &border.w}};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // Borders of 30 and 10 in a width of 20 get the ratio 0.5 and become 15 and 5, so they
        // meet without overlapping. The zero test keeps the division below defined.
        if (sums[axis] != 0.0f && sizes[axis] < sums[axis])
        {
            const float borderScaleRatio = sizes[axis] / sums[axis];
            *pairs[axis][0] *= borderScaleRatio;
            *pairs[axis][1] *= borderScaleRatio;
        }
    }
    return border;
}

void Image::GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect)
{
    const Vector4 v = ComputeDrawnRect(lPreserveAspect);
    Sprite* sprite = get_overrideSprite();
    const Vector4 uv = OrvexEngine::Object::op_Implicit(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Vector4{};
    const Color32 color32 = Color32::op_Implicit(m_Color);
    // The triangle indices below are absolute, so they rely on the helper being empty.
    vh->Clear();
    vh->AddVert(Vector3{v.x, v.y, 0.0f}, color32, Vector2{uv.x, uv.y});
    vh->AddVert(Vector3{v.x, v.w, 0.0f}, color32, Vector2{uv.x, uv.w});
    vh->AddVert(Vector3{v.z, v.w, 0.0f}, color32, Vector2{uv.z, uv.w});
    vh->AddVert(Vector3{v.z, v.y, 0.0f}, color32, Vector2{uv.z, uv.y});
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

void Image::GenerateSlicedSprite(VertexHelper* toFill)
{
    // Without borders there is nothing to keep unstretched, so one quad does the work of nine.
    if (!get_hasBorder())
    {
        GenerateSimpleSprite(toFill, false);
        return;
    }
    Sprite* sprite = get_overrideSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    const Vector4 padding = Scaled(Sprites::DataUtility::GetPadding(sprite), get_pixelsPerUnit());
    const Rect rect = GetPixelAdjustedRect();
    const Vector4 border = FitBordersToRect(Scaled(sprite->get_border(), get_pixelsPerUnit()), rect);

    auto& vert = *s_VertScratch;
    auto& uv = *s_UVScratch;
    // Entries 0 and 3 are the outer edges, moved in by the padding; 1 and 2 are the border lines.
    // The x and y values are read separately, as cut lines of a grid and not as points.
    vert[0] = Vector2{padding.x, padding.y};
    vert[3] = Vector2{rect.width - padding.z, rect.height - padding.w};
    vert[1] = Vector2{border.x, border.y};
    vert[2] = Vector2{rect.width - border.z, rect.height - border.w};
    // Moves the lines from the rect's corner to its real position. With a width of 100, borders of
    // 10, no padding and a rect starting at -50, the x lines are -50, -40, 40 and 50.
    for (int32_t i = 0; i < 4; ++i)
    {
        vert[i].x += rect.x;
        vert[i].y += rect.y;
    }
    // The same four lines in the texture, entry by entry. The two arrays must keep the same order,
    // since one index is used for both.
    uv[0] = Vector2{outer.x, outer.y};
    uv[1] = Vector2{inner.x, inner.y};
    uv[2] = Vector2{inner.z, inner.w};
    uv[3] = Vector2{outer.z, outer.w};

    const Color32 color32 = Color32::op_Implicit(m_Color);
    toFill->Clear();
    for (int32_t x = 0; x < 3; ++x)
    {
        for (int32_t y = 0; y < 3; ++y)
        {
            // Leaves out the middle cell only, so the mesh has 32 vertices instead of 36.
            if (!m_FillCenter && x == 1 && y == 1)
                continue;
            AddQuad(toFill, Vector2{vert[x].x, vert[y].y}, Vector2{vert[x + 1].x, vert[y + 1].y}, color32,
                    Vector2{uv[x].x, uv[y].y}, Vector2{uv[x + 1].x, uv[y + 1].y});
        }
    }
}

// Every loop also stops once the helper is full, so a tile too small to
// advance ends in a mesh too large to fill instead of running on.
void Image::GenerateTiledSprite(VertexHelper* toFill)
{
    Sprite* sprite = get_overrideSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    Vector4 border = sprite->get_border();
    const Vector2 spriteSize{sprite->get_rect().width, sprite->get_rect().height};

    const Rect rect = GetPixelAdjustedRect();
    const float ppu = get_pixelsPerUnit();
    // One tile is the sprite without its borders, in rect units: 64 pixels less 8 on each side at
    // 2 pixels per unit is 24. This needs the border in pixels, so it comes before the border is
    // rescaled.
    float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
    float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
    border = FitBordersToRect(Scaled(border, ppu), rect);

    const Vector2 uvMin{inner.x, inner.y};
    const Vector2 uvMax{inner.z, inner.w};
    const float xMin = border.x;
    const float xMax = rect.width - border.z;
    const float yMin = border.y;
    const float yMax = rect.height - border.w;

    toFill->Clear();
    const Color32 color = Color32::op_Implicit(m_Color);
    const Vector2 offset = rect.get_position();
    // The tiling works from the rect's minimum corner as zero; the rect's position is added only
    // here.
    auto quad = [&](Vector2 posMin, Vector2 posMax, Vector2 quadUVMin, Vector2 quadUVMax) {
        AddQuad(toFill, Vector2{posMin.x + offset.x, posMin.y + offset.y},
                Vector2{posMax.x + offset.x, posMax.y + offset.y}, color, quadUVMin, quadUVMax);
    };

    // A sprite made up of borders alone leaves no middle to repeat, so a single tile spans the
    // whole gap and the loops can advance.
    if (tileWidth == 0.0f)
        tileWidth = xMax - xMin;
    if (tileHeight == 0.0f)
        tileHeight = yMax - yMin;

    if (m_FillCenter)
    {
        for (float y1 = yMin; y1 < yMax && !HelperFull(toFill); y1 += tileHeight)
        {
            float y2 = y1 + tileHeight;
            float clippedV = uvMax.y;
            if (y2 > yMax)
            {
                // The last tile is cut, not squeezed, so its texture range shrinks in proportion.
                // With tiles of 20 in a height of 50, the third runs from 40 to 60 and shows 10/20
                // of its range. The division needs the uncut y2, so the clamp comes after it.
                clippedV = uvMin.y + (yMax - y1) * (uvMax.y - uvMin.y) / (y2 - y1);
                y2 = yMax;
            }
            // Set anew for every row, because the last tile of the previous row may have cut it.
            float clippedU = uvMax.x;
            for (float x1 = xMin; x1 < xMax && !HelperFull(toFill); x1 += tileWidth)
            {
                float x2 = x1 + tileWidth;
                if (x2 > xMax)
                {
                    clippedU = uvMin.x + (xMax - x1) * (uvMax.x - uvMin.x) / (x2 - x1);
                    x2 = xMax;
                }
                quad(Vector2{x1, y1}, Vector2{x2, y2}, uvMin, Vector2{clippedU, clippedV});
            }
        }
    }

    // The rest draws the frame, which is kept even when the center is not filled.
    if (!get_hasBorder())
        return;

    // The left and right edges repeat along the height in the same steps as the center, so their
    // seams line up with it. The value can live outside the loop, since only the last pass cuts
    // it.
    float clippedV = uvMax.y;
    for (float y1 = yMin; y1 < yMax && !HelperFull(toFill); y1 += tileHeight)
    {
        float y2 = y1 + tileHeight;
        if (y2 > yMax)
        {
            clippedV = uvMin.y + (yMax - y1) * (uvMax.y - uvMin.y) / (y2 - y1);
            y2 = yMax;
        }
        quad(Vector2{0.0f, y1}, Vector2{xMin, y2}, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clippedV});
        quad(Vector2{xMax, y1}, Vector2{rect.width, y2}, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clippedV});
    }

    // The bottom and top edges, repeated along the width in the same way; their heights are the
    // fitted borders.
    float clippedU = uvMax.x;
    for (float x1 = xMin; x1 < xMax && !HelperFull(toFill); x1 += tileWidth)
    {
        float x2 = x1 + tileWidth;
        if (x2 > xMax)
        {
            clippedU = uvMin.x + (xMax - x1) * (uvMax.x - uvMin.x) / (x2 - x1);
            x2 = xMax;
        }
        quad(Vector2{x1, 0.0f}, Vector2{x2, yMin}, Vector2{uvMin.x, outer.y}, Vector2{clippedU, uvMin.y});
        quad(Vector2{x1, yMax}, Vector2{x2, rect.height}, Vector2{uvMin.x, uvMax.y}, Vector2{clippedU, outer.w});
    }

    // The corners are drawn once each and never repeated; they join the outer texture region to
    // the inner one on both axes.
    quad(Vector2{0.0f, 0.0f}, Vector2{xMin, yMin}, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
    quad(Vector2{xMax, 0.0f}, Vector2{rect.width, yMin}, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
    quad(Vector2{0.0f, yMax}, Vector2{xMin, rect.height}, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
    quad(Vector2{xMax, yMax}, Vector2{rect.width, rect.height}, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
}
} // namespace OrvexEngine::UI
