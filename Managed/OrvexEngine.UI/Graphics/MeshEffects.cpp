/*
 * Rewrites UI vertex data once a graphic has produced it, either by stacking recoloured, shifted
 * copies under the original triangles or by copying positions into a spare UV channel. Property
 * changes, enabling and disabling do not touch the mesh; they mark the neighbouring graphic's
 * vertices dirty, and the effect is applied when ModifyMesh is next called. The mesh overload
 * wraps its argument in a vertex helper and hands it to the helper overload, which each concrete
 * effect supplies. Shadow and Outline expand the helper into a flat triangle list borrowed from a
 * pool, edit that list, then refill the helper from it.
 */
#include "Managed/OrvexEngine.UI/Graphics/MeshEffects.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Mesh.h"

#include <algorithm>

namespace OrvexEngine::UI
{
namespace
{
using VertexList = System::Collections::Generic::List<UIVertex>;

// The obsolete mesh form stays in the interface's metadata.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const auto s_IMeshModifier =
    Moxtar::ClassBuilder<IMeshModifier>(kUIAssemblyName, kUINamespace, "IMeshModifier")
        .Method<static_cast<void (IMeshModifier::*)(Mesh*)>(&IMeshModifier::ModifyMesh)>("ModifyMesh")
        .Method<static_cast<void (IMeshModifier::*)(VertexHelper*)>(&IMeshModifier::ModifyMesh)>("ModifyMesh");
#pragma GCC diagnostic pop
const auto s_BaseMeshEffect = Moxtar::ClassBuilder<BaseMeshEffect>(kUIAssemblyName, kUINamespace, "BaseMeshEffect")
                                  .Parent<EventSystems::UIBehaviour>()
                                  .Implements<IMeshModifier>()
                                  .Field("m_Graphic", &BaseMeshEffect::m_Graphic, Moxtar::kFieldPrivate);
const auto s_Shadow = Moxtar::ClassBuilder<Shadow>(kUIAssemblyName, kUINamespace, "Shadow")
                          .Parent<BaseMeshEffect>()
                          .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Effects/Shadow">)
                          .Field("m_EffectColor", &Shadow::m_EffectColor, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_EffectDistance", &Shadow::m_EffectDistance, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha, Moxtar::kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Constructor<&Shadow::_ctor>();
const auto s_Outline = Moxtar::ClassBuilder<Outline>(kUIAssemblyName, kUINamespace, "Outline")
                           .Parent<Shadow>()
                           .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Effects/Outline">)
                           .Constructor<&Outline::_ctor>();
const auto s_PositionAsUV1 = Moxtar::ClassBuilder<PositionAsUV1>(kUIAssemblyName, kUINamespace, "PositionAsUV1")
                                 .Parent<BaseMeshEffect>()
                                 .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Effects/Position As UV1">);

// Raises the list's capacity to `factor` times its count when it is below.
void ReserveTimesCount(VertexList* verts, int32_t factor)
{
    // With 6 vertices and a factor of 2 the list needs room for 12; a list that already holds that
    // much is left alone, so capacity never shrinks here.
    const int32_t needed = verts->get_Count() * factor;
    if (verts->get_Capacity() < needed)
        verts->set_Capacity(needed);
}

// Accepts null because an effect can sit on an object that has no graphic, in which case there is
// nothing to rebuild.
void DirtyVertices(Graphic* graphic)
{
    if (graphic != nullptr)
        graphic->SetVerticesDirty();
}
} // namespace

Graphic* BaseMeshEffect::get_graphic()
{
    // The lookup is repeated whenever the cached reference fails the engine's object test, so the
    // result can still be null when the object has no Graphic.
    if (!OrvexEngine::Object::op_Implicit(m_Graphic))
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void BaseMeshEffect::ModifyMesh(Mesh* mesh)
{
    auto* vh = Moxtar::New<VertexHelper>(mesh);
    try
    {
        // The effect edits only the helper; the mesh changes at FillMesh, so an effect that throws
        // leaves the mesh unfilled.
        ModifyMesh(vh);
        vh->FillMesh(mesh);
    }
    catch (...)
    {
        // The helper is disposed on the failing path as well as the normal one, and the exception
        // still reaches the caller.
        vh->Dispose();
        throw;
    }
    vh->Dispose();
}

void BaseMeshEffect::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    DirtyVertices(get_graphic());
}

void BaseMeshEffect::OnDisable()
{
    // The effects that test IsActive add nothing once disabled, so the graphic has to rebuild its
    // vertices to lose the copies made earlier.
    DirtyVertices(get_graphic());
    EventSystems::UIBehaviour::OnDisable();
}

void BaseMeshEffect::OnDidApplyAnimationProperties()
{
    DirtyVertices(get_graphic());
    EventSystems::UIBehaviour::OnDidApplyAnimationProperties();
}

void Shadow::_ctor()
{
    m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
    m_EffectDistance = Vector2{1.0f, -1.0f};
    m_UseGraphicAlpha = true;
}

void Shadow::set_effectColor(Color value)
{
    m_EffectColor = value;
    DirtyVertices(get_graphic());
}

void Shadow::set_effectDistance(Vector2 value)
{
    // Clamping comes before the comparison, so with 600 stored a request for 900 becomes 600,
    // counts as unchanged and causes no rebuild.
    value.x = std::clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
    value.y = std::clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
    if (Vector2::op_Equality(m_EffectDistance, value))
        return;
    m_EffectDistance = value;
    DirtyVertices(get_graphic());
}

void Shadow::set_useGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    DirtyVertices(get_graphic());
}

void Shadow::ApplyShadowZeroAlloc(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    // Each vertex in the range appends one more, so doubling the count is enough even when the
    // range covers the whole list.
    ReserveTimesCount(verts, 2);
    for (int32_t i = start; i < end; ++i)
    {
        // Works on a local copy: the untouched vertex goes to the end of the list, and the slot it
        // came from is overwritten with the shadow. As end was fixed by the caller, the appended
        // vertices are not visited in this pass.
        UIVertex vt = (*verts)[i];
        verts->Add(vt);
        vt.position.x += x;
        vt.position.y += y;
        Color32 newColor = color;
        // Slot i still holds the original vertex here, so its own alpha scales the shadow's. A
        // shadow alpha of 128 over a vertex alpha of 128 gives 128 * 128 / 255 = 64, which lets
        // the shadow fade with its graphic.
        if (m_UseGraphicAlpha)
            newColor.a = uint8_t(int32_t(newColor.a) * int32_t((*verts)[i].color.a) / 255);
        vt.color = newColor;
        (*verts)[i] = vt;
    }
}

void Shadow::ApplyShadow(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    ReserveTimesCount(verts, 2);
    ApplyShadowZeroAlloc(verts, color, start, end, x, y);
}

void Shadow::ModifyMesh(VertexHelper* vh)
{
    if (!IsActive())
        return;
    VertexList* output = ListPool<UIVertex>::Get();
    vh->GetUIVertexStream(output);
    ApplyShadow(output, Color32::op_Implicit(m_EffectColor), 0, output->get_Count(), m_EffectDistance.x,
                m_EffectDistance.y);
    // The stream already contains the original triangles, so the helper must be emptied first or
    // they would be drawn twice.
    vh->Clear();
    vh->AddUIVertexTriangleStream(output);
    ListPool<UIVertex>::Release(output);
}

void Outline::ModifyMesh(VertexHelper* vh)
{
    if (!IsActive())
        return;
    VertexList* verts = ListPool<UIVertex>::Get();
    vh->GetUIVertexStream(verts);
    const int32_t count = verts->get_Count();
    // Room for the four copies and the mesh itself before the first append.
    ReserveTimesCount(verts, 5);
    const Color32 color = Color32::op_Implicit(m_EffectColor);
    const float x = m_EffectDistance.x;
    const float y = m_EffectDistance.y;
    // Each pass turns the current originals into one shadow and appends fresh originals, which the
    // next pass takes as its range. With 6 vertices the ranges are 0-6, 6-12, 12-18 and 18-24,
    // leaving the originals at 24-30, drawn last and on top. The sign changes place the four
    // shadows at the diagonal offsets.
    ApplyShadowZeroAlloc(verts, color, 0, count, x, y);
    ApplyShadowZeroAlloc(verts, color, count, count * 2, x, -y);
    ApplyShadowZeroAlloc(verts, color, count * 2, count * 3, -x, y);
    ApplyShadowZeroAlloc(verts, color, count * 3, count * 4, -x, -y);
    vh->Clear();
    vh->AddUIVertexTriangleStream(verts);
    ListPool<UIVertex>::Release(verts);
}

// Runs whether or not the effect is active.
void PositionAsUV1::ModifyMesh(VertexHelper* vh)
{
    UIVertex vert{};
    for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
    {
        // Reads the whole vertex before changing uv1, so writing it back preserves the other
        // attributes. A vertex at (10, 20, 0) gets uv1 (10, 20), and the vertex count stays the
        // same.
        vh->PopulateUIVertex(vert, i);
        vert.uv1 = Vector2{vert.position.x, vert.position.y};
        vh->SetUIVertex(vert, i);
    }
}
} // namespace OrvexEngine::UI
