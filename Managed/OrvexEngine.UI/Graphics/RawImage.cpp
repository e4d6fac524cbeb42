/*
 * Draws a texture as a single quad by filling a vertex helper with four corners and two triangles.
 * The texture comes from a fallback chain that both the mesh step and the native size step
 * consult, so they agree on what is drawn. Setters store the value and mark only what depends on
 * it as dirty, leaving the work to the next rebuild.
 */
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"

#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_RawImage = Moxtar::ClassBuilder<RawImage>(kUIAssemblyName, kUINamespace, "RawImage")
                            .Parent<MaskableGraphic>()
                            .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Raw Image">)
                            .Field("m_Texture", &RawImage::m_Texture, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_UVRect", &RawImage::m_UVRect, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Constructor<&RawImage::_ctor>();
// Links the name m_Tex to the field m_Texture. Being a namespace-scope constant, it is initialized
// after s_RawImage, which is defined above it and whose class it needs.
const bool s_RawImageFormerNames = AddFormerName<"m_Tex">(s_RawImage.Get(), "m_Texture");
} // namespace

void RawImage::_ctor()
{
    // The unit rectangle shows the whole texture once.
    m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    MaskableGraphic::_ctor();
    set_useLegacyMeshGeneration(false);
}

void RawImage::set_texture(Texture* value)
{
    if (OrvexEngine::Object::op_Equality(m_Texture, value))
        return;
    m_Texture = value;
    // Vertices are dirtied along with the material because OnPopulateMesh emits no quad at all
    // when there is no texture to draw.
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    if (m_UVRect.x == value.x && m_UVRect.y == value.y && m_UVRect.width == value.width &&
        m_UVRect.height == value.height)
        return;
    // The UV rectangle lives only in the vertices, so the material can stay as it is.
    m_UVRect = value;
    SetVerticesDirty();
}

Texture* RawImage::get_mainTexture()
{
    if (OrvexEngine::Object::op_Implicit(m_Texture))
        return m_Texture;
    Material* material = get_material();
    if (OrvexEngine::Object::op_Implicit(material) && OrvexEngine::Object::op_Implicit(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTexture;
}

void RawImage::SetNativeSize()
{
    Texture* texture = get_mainTexture();
    if (!OrvexEngine::Object::op_Implicit(texture))
        return;
    // A 256 by 128 texture with a UV rectangle 0.5 wide and 1 high gives 128 by 128, the size at
    // which the visible part is shown unscaled.
    const float w = Mathf::Round(float(texture->get_width()) * m_UVRect.width);
    const float h = Mathf::Round(float(texture->get_height()) * m_UVRect.height);
    RectTransform* rect = Moxtar::NotNull(Graphic::get_rectTransform());
    // sizeDelta is measured relative to the anchors, so they are first brought together at one
    // point; with stretched anchors the same value would be added to the stretched size.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2{w, h});
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    // Clearing before the texture test means a missing texture leaves an empty mesh, not the
    // previous quad.
    vh->Clear();
    if (!OrvexEngine::Object::op_Implicit(get_mainTexture()))
        return;
    const Rect r = GetPixelAdjustedRect();
    // Holds the edges as minimum x, minimum y, maximum x, maximum y: a rect at (-50, -25) sized
    // 100 by 50 becomes (-50, -25, 50, 25).
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 color = Color32::op_Implicit(m_Color);
    const Rect& uv = m_UVRect;
    vh->AddVert(Vector3{v.x, v.y, 0.0f}, color, Vector2{uv.get_xMin(), uv.get_yMin()});
    vh->AddVert(Vector3{v.x, v.w, 0.0f}, color, Vector2{uv.get_xMin(), uv.get_yMax()});
    vh->AddVert(Vector3{v.z, v.w, 0.0f}, color, Vector2{uv.get_xMax(), uv.get_yMax()});
    vh->AddVert(Vector3{v.z, v.y, 0.0f}, color, Vector2{uv.get_xMax(), uv.get_yMin()});
    // The corners run bottom left, top left, top right, bottom right, so both triangles share the
    // diagonal 0-2 and wind the same way.
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}
} // namespace OrvexEngine::UI
