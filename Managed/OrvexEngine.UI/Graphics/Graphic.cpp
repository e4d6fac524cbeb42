/*
 * Turns changes to a UI element into deferred mesh and material work, and files each enabled
 * graphic under its canvas. The dirty methods raise a flag and queue the graphic; Rebuild then
 * runs UpdateGeometry and UpdateMaterial for the raised flags. Geometry goes through one static
 * vertex helper and one static worker mesh shared by all graphics, so their contents count only
 * until the next graphic builds. The lifecycle methods keep the cached canvas and the registry in
 * step: a graphic leaves its old canvas's set before it joins the new one.
 */
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine::UI
{
namespace
{
using ComponentList = System::Collections::Generic::List<Component*>;

// A FieldAttribute belongs to the Field just before it, so the two lines must move together. The
// cached component pointers and the dirty flags carry no SerializeField mark, because they are
// worked out again at run time.
const auto s_Graphic =
    Moxtar::ClassBuilder<Graphic>(kUIAssemblyName, kUINamespace, "Graphic")
        .Parent<EventSystems::UIBehaviour>()
        .Implements<ICanvasElement>()
        // A graphic lays out in its rect transform and draws through its canvas renderer.
        .Attribute<RequiresComponentAttribute>(&RequireComponent<RectTransform>)
        .Attribute<RequiresComponentAttribute>(&RequireComponent<CanvasRenderer>)
        .StaticField("s_DefaultUI", &Graphic::s_DefaultUI, Moxtar::kFieldFamily)
        .StaticField("s_WhiteTexture", &Graphic::s_WhiteTexture, Moxtar::kFieldFamily)
        .StaticField("s_Mesh", &Graphic::s_Mesh, Moxtar::kFieldPrivate)
        .StaticField("s_VertexHelper", &Graphic::s_VertexHelper, Moxtar::kFieldPrivate)
        .Field("m_Material", &Graphic::m_Material, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_Color", &Graphic::m_Color, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RaycastTarget", &Graphic::m_RaycastTarget, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RectTransform", &Graphic::m_RectTransform, Moxtar::kFieldPrivate)
        .Field("m_CanvasRenderer", &Graphic::m_CanvasRenderer, Moxtar::kFieldPrivate)
        .Field("m_Canvas", &Graphic::m_Canvas, Moxtar::kFieldPrivate)
        .Field("m_VertsDirty", &Graphic::m_VertsDirty, Moxtar::kFieldPrivate)
        .Field("m_MaterialDirty", &Graphic::m_MaterialDirty, Moxtar::kFieldPrivate)
        .Field("m_OnDirtyLayoutCallback", &Graphic::m_OnDirtyLayoutCallback, Moxtar::kFieldFamily)
        .Field("m_OnDirtyVertsCallback", &Graphic::m_OnDirtyVertsCallback, Moxtar::kFieldFamily)
        .Field("m_OnDirtyMaterialCallback", &Graphic::m_OnDirtyMaterialCallback, Moxtar::kFieldFamily)
        .Field("m_ColorTweenRunner", &Graphic::m_ColorTweenRunner, Moxtar::kFieldPrivate)
        .Field("m_UseLegacyMeshGeneration", &Graphic::m_UseLegacyMeshGeneration, Moxtar::kFieldPrivate)
        .Constructor<&Graphic::_ctor>()
        .Method<&Graphic::get_color>("get_color")
        .Method<&Graphic::set_color>("set_color")
        .Method<&Graphic::SetAllDirty>("SetAllDirty")
        .Method<&Graphic::SetNativeSize>("SetNativeSize");
// The constant exists so that the call runs during static initialization. It reads s_Graphic, so
// it must stay below it: within one source file such objects are initialized in order of
// definition.
const bool s_GraphicFormerNames = AddFormerName<"m_Mat">(s_Graphic.Get(), "m_Material");
const auto s_GraphicRegistry = Moxtar::ClassBuilder<GraphicRegistry>(kUIAssemblyName, kUINamespace, "GraphicRegistry")
                                   .StaticField("s_Instance", &GraphicRegistry::s_Instance, Moxtar::kFieldPrivate)
                                   .StaticField("s_EmptyList", &GraphicRegistry::s_EmptyList, Moxtar::kFieldPrivate)
                                   .Field("m_Graphics", &GraphicRegistry::m_Graphics, Moxtar::kFieldPrivate)
                                   .Constructor<&GraphicRegistry::_ctor>();

// The worker mesh is the engine's; nothing saves or shows it.
constexpr int32_t kHideAndDontSave = 61;

template<class I>
void GetComponentsWith(Component* owner, ComponentList* components)
{
    owner->GetComponents(OrvexEngine::TypeOf<I>(), components);
}
} // namespace

Material* Graphic::s_DefaultUI = nullptr;
Texture* Graphic::s_WhiteTexture = nullptr;
Mesh* Graphic::s_Mesh = nullptr;
VertexHelper* Graphic::s_VertexHelper = nullptr;

// The legacy mesh path is on by default. A subclass that wants the vertex helper path has to
// switch it off after this constructor has run, as Image does.
void Graphic::_ctor()
{
    EventSystems::UIBehaviour::_ctor();
    m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    m_RaycastTarget = true;
    m_UseLegacyMeshGeneration = true;
    m_ColorTweenRunner = Moxtar::New<TweenRunner<ColorTween>>();
    m_ColorTweenRunner->Init(this);
}

// Each of the three calls tests IsActive itself, so on an inactive graphic this does nothing.
// Nothing is lost by that, since OnEnable calls it again.
void Graphic::SetAllDirty()
{
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

// Layout has no flag here and is not handled by Rebuild; the request goes straight to the layout
// rebuilder.
void Graphic::SetLayoutDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    if (m_OnDirtyLayoutCallback != nullptr)
        m_OnDirtyLayoutCallback->Invoke();
}

// Several calls before the next Rebuild cost one geometry build, because they raise the same flag.
// The callback is still invoked at each call, at once and not when the mesh is built.
void Graphic::SetVerticesDirty()
{
    if (!IsActive())
        return;
    m_VertsDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    if (m_OnDirtyVertsCallback != nullptr)
        m_OnDirtyVertsCallback->Invoke();
}

// Shares its queue with SetVerticesDirty; the separate flag is what lets Rebuild renew the
// material without building the mesh again.
void Graphic::SetMaterialDirty()
{
    if (!IsActive())
        return;
    m_MaterialDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    if (m_OnDirtyMaterialCallback != nullptr)
        m_OnDirtyMaterialCallback->Invoke();
}

Material* Graphic::get_defaultMaterial()
{
    if (s_DefaultUI == nullptr)
        s_DefaultUI = Canvas::GetDefaultCanvasMaterial();
    return s_DefaultUI;
}

// The implicit test also fails for a destroyed material, so such a graphic falls back to the
// default one instead of drawing with a dead object.
Material* Graphic::get_material()
{
    return OrvexEngine::Object::op_Implicit(m_Material) ? m_Material : get_defaultMaterial();
}

// Compares with the assigned material, not the effective one: assigning the default material to a
// graphic that has none still counts as a change.
void Graphic::set_material(Material* value)
{
    if (OrvexEngine::Object::op_Equality(m_Material, value))
        return;
    m_Material = value;
    SetMaterialDirty();
}

// Each modifier receives the result of the one before it. With modifiers A and B in list order the
// outcome is B(A(material)); with none it is get_material() itself.
Material* Graphic::get_materialForRendering()
{
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsWith<IMaterialModifier>(this, components);
    Material* currentMat = get_material();
    for (int32_t i = 0; i < components->get_Count(); ++i)
        currentMat = Moxtar::ObjectCast<IMaterialModifier*>((*components)[i])->GetModifiedMaterial(currentMat);
    // The list belongs to the pool again from here on and must not be read afterwards.
    ListPool<Component*>::Release(components);
    return currentMat;
}

// OnEnable fills the white texture. A subclass with its own texture overrides this, and
// UpdateMaterial picks up the override.
Texture* Graphic::get_mainTexture()
{
    return s_WhiteTexture;
}

void Graphic::Rebuild(CanvasUpdate update)
{
    // A culled graphic returns with its flags still raised, so the pending work is done by the
    // next Rebuild that gets past this test.
    if (Moxtar::NotNull(get_canvasRenderer())->get_cull() || update != CanvasUpdate::PreRender)
        return;
    if (m_VertsDirty)
    {
        // The flag drops only after the build, so an exception thrown inside leaves the geometry
        // marked as stale.
        UpdateGeometry();
        m_VertsDirty = false;
    }
    if (m_MaterialDirty)
    {
        UpdateMaterial();
        m_MaterialDirty = false;
    }
}

void Graphic::UpdateMaterial()
{
    if (!IsActive())
        return;
    CanvasRenderer* renderer = Moxtar::NotNull(get_canvasRenderer());
    // The slot count comes first, since the next call writes to slot 0.
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_materialForRendering(), 0);
    renderer->SetTexture(get_mainTexture());
}

// The legacy path runs the obsolete mesh forms for the subclasses that still use them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void Graphic::UpdateGeometry()
{
    RectTransform* rect = get_rectTransform();
    // Zero counts as an area and only a negative size does not: a rect of 0 by 10 is still
    // populated, while one of -5 by 10 gets an empty mesh.
    const bool hasArea =
        OrvexEngine::Object::op_Implicit(rect) && rect->get_rect().width >= 0.0f && rect->get_rect().height >= 0.0f;
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsWith<IMeshModifier>(this, components);
    if (m_UseLegacyMeshGeneration)
    {
        // The worker mesh still holds what the previous graphic built, so a graphic with nothing
        // to draw has to clear it.
        if (hasArea)
            OnPopulateMesh(get_workerMesh());
        else
            get_workerMesh()->Clear();
        // Modifiers run on an empty mesh as well, so they can add geometry to it but must cope
        // with finding none.
        for (int32_t i = 0; i < components->get_Count(); ++i)
            Moxtar::ObjectCast<IMeshModifier*>((*components)[i])->ModifyMesh(get_workerMesh());
    }
    else
    {
        if (hasArea)
            OnPopulateMesh(get_vertexHelper());
        else
            get_vertexHelper()->Clear();
        for (int32_t i = 0; i < components->get_Count(); ++i)
            Moxtar::ObjectCast<IMeshModifier*>((*components)[i])->ModifyMesh(get_vertexHelper());
    }
    // Back to its pool before the fill, which fails for an oversized mesh.
    ListPool<Component*>::Release(components);
    // On the legacy path the worker mesh already holds the result. On the other path the result,
    // modifiers included, is still in the vertex helper and has to be copied over.
    if (!m_UseLegacyMeshGeneration)
        get_vertexHelper()->FillMesh(get_workerMesh());
    Moxtar::NotNull(get_canvasRenderer())->SetMesh(get_workerMesh());
}
#pragma GCC diagnostic pop

// The inner call is virtual, so a subclass that overrides only the vertex helper form is drawn
// correctly on the legacy path too.
void Graphic::OnPopulateMesh(Mesh* m)
{
    OnPopulateMesh(get_vertexHelper());
    get_vertexHelper()->FillMesh(m);
}

// Draws the whole rect as one quad tinted with m_Color, with texture coordinates running from 0 to
// 1 on both axes.
void Graphic::OnPopulateMesh(VertexHelper* vh)
{
    const Rect r = GetPixelAdjustedRect();
    // Holds the two corners: x and y are the minimum, z and w the maximum. A rect at (-50, -20) of
    // size 100 by 40 gives (-50, -20, 50, 20).
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 color32 = Color32::op_Implicit(m_Color);
    // The helper is shared, and the fixed indices 0 to 3 below are right only when it starts out
    // empty.
    vh->Clear();
    vh->AddVert(Vector3{v.x, v.y, 0.0f}, color32, Vector2{0.0f, 0.0f});
    vh->AddVert(Vector3{v.x, v.w, 0.0f}, color32, Vector2{0.0f, 1.0f});
    vh->AddVert(Vector3{v.z, v.w, 0.0f}, color32, Vector2{1.0f, 1.0f});
    vh->AddVert(Vector3{v.z, v.y, 0.0f}, color32, Vector2{1.0f, 0.0f});
    // The vertices go round the quad from the minimum corner, so both triangles share the diagonal
    // 0-2 and have the same winding.
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

// A canvas group that ignores its parent groups hides the groups above it;
// any other filter is consulted wherever it sits.
bool Graphic::Raycast(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    ComponentList* components = ListPool<Component*>::Get();
    bool ignoreParentGroups = false;
    bool valid = true;
    // Starts at the graphic's own transform and climbs to the root; the first filter that refuses
    // ends both loops.
    for (Transform* t = get_transform(); t != nullptr && valid; t = t->get_parent())
    {
        t->GetComponents(OrvexEngine::TypeOf<Component>(), components);
        for (int32_t i = 0; i < components->get_Count() && valid; ++i)
        {
            Component* component = (*components)[i];
            if (auto* group = Moxtar::As<CanvasGroup>(component))
            {
                // Tested before the group's own setting is read, so a group that ignores its
                // parents is still asked itself. If it accepts the point, a refusing group further
                // up is skipped.
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = group->get_ignoreParentGroups();
                valid = group->IsRaycastLocationValid(sp, eventCamera);
            }
            else if (auto* filter = Moxtar::ObjectCast<ICanvasRaycastFilter*>(component))
                valid = filter->IsRaycastLocationValid(sp, eventCamera);
        }
    }
    // The loops end through their conditions and not through a return, so the list reaches its
    // pool on a refusal too.
    ListPool<Component*>::Release(components);
    return valid;
}

// The color is baked into the vertices by OnPopulateMesh, so a change needs new geometry but no
// new material.
void Graphic::set_color(Color value)
{
    if (SetPropertyUtility::SetColor(m_Color, value))
        SetVerticesDirty();
}

RectTransform* Graphic::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

// Searches again whenever the cached renderer is null or destroyed, so a replacement component is
// picked up.
CanvasRenderer* Graphic::get_canvasRenderer()
{
    if (!OrvexEngine::Object::op_Implicit(m_CanvasRenderer))
        m_CanvasRenderer = GetComponent<CanvasRenderer>();
    return m_CanvasRenderer;
}

// The result can still be null when the search finds no canvas, which is why callers test it
// before use.
Canvas* Graphic::get_canvas()
{
    if (!OrvexEngine::Object::op_Implicit(m_Canvas))
        CacheCanvas();
    return m_Canvas;
}

int32_t Graphic::get_depth()
{
    return Moxtar::NotNull(get_canvasRenderer())->get_absoluteDepth();
}

// Takes the first canvas in the list that is active and enabled, passing over disabled ones before
// it.
void Graphic::CacheCanvas()
{
    auto* list = ListPool<Canvas*>::Get();
    get_gameObject()->GetComponentsInParent<Canvas>(false, list);
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        if ((*list)[i]->get_isActiveAndEnabled())
        {
            m_Canvas = (*list)[i];
            break;
        }
    }
    ListPool<Canvas*>::Release(list);
}

namespace
{
// Delegates are immutable: Combine returns a new one, so the field is passed by reference and
// overwritten. An action added twice is invoked twice.
void AddCallback(Graphic::Callback*& list, Graphic::Callback* action)
{
    list = CastTo<Graphic::Callback>(System::Delegate::Combine(list, action));
}

// Takes out one occurrence of the action. Removing the last one yields null, which is why the
// dirty methods test the field before invoking it.
void RemoveCallback(Graphic::Callback*& list, Graphic::Callback* action)
{
    list = CastTo<Graphic::Callback>(System::Delegate::Remove(list, action));
}
} // namespace

void Graphic::RegisterDirtyLayoutCallback(Callback* action)
{
    AddCallback(m_OnDirtyLayoutCallback, action);
}

void Graphic::UnregisterDirtyLayoutCallback(Callback* action)
{
    RemoveCallback(m_OnDirtyLayoutCallback, action);
}

void Graphic::RegisterDirtyVerticesCallback(Callback* action)
{
    AddCallback(m_OnDirtyVertsCallback, action);
}

void Graphic::UnregisterDirtyVerticesCallback(Callback* action)
{
    RemoveCallback(m_OnDirtyVertsCallback, action);
}

void Graphic::RegisterDirtyMaterialCallback(Callback* action)
{
    AddCallback(m_OnDirtyMaterialCallback, action);
}

void Graphic::UnregisterDirtyMaterialCallback(Callback* action)
{
    RemoveCallback(m_OnDirtyMaterialCallback, action);
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point)
{
    Canvas* canvas = get_canvas();
    if (!OrvexEngine::Object::op_Implicit(canvas) || !canvas->get_pixelPerfect())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), canvas);
}

// Both mesh generation and Image's hit test start from this rect, so what is drawn and what is hit
// agree on pixel-perfect canvases.
Rect Graphic::GetPixelAdjustedRect()
{
    Canvas* canvas = get_canvas();
    if (!OrvexEngine::Object::op_Implicit(canvas) || !canvas->get_pixelPerfect())
        return Moxtar::NotNull(get_rectTransform())->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), canvas);
}

// Fades the renderer's color and leaves m_Color alone, so no step of the fade needs a vertex
// rebuild.
void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (!OrvexEngine::Object::op_Implicit(renderer) || (!useRGB && !useAlpha))
        return;
    const Color currentColor = renderer->GetColor();
    if (currentColor.r == targetColor.r && currentColor.g == targetColor.g && currentColor.b == targetColor.b &&
        currentColor.a == targetColor.a)
        return;
    ColorTween colorTween{};
    colorTween.set_duration(duration);
    colorTween.set_startColor(currentColor);
    colorTween.set_targetColor(targetColor);
    // The case with neither flag set returned above, so the last branch means alpha alone.
    colorTween.set_tweenMode(useRGB && useAlpha ? ColorTween::ColorTweenMode::All
                             : useRGB           ? ColorTween::ColorTweenMode::RGB
                                                : ColorTween::ColorTweenMode::Alpha);
    colorTween.set_ignoreTimeScale(ignoreTimeScale);
    colorTween.AddOnChangedCallback(Events::ListenerAction<Color>::Create<&CanvasRenderer::SetColor>(renderer));
    m_ColorTweenRunner->StartTween(colorTween);
}

// The zero red, green and blue are placeholders: with useRGB false the tween runs in Alpha mode.
void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    CrossFadeColor(Color{0.0f, 0.0f, 0.0f, alpha}, duration, ignoreTimeScale, true, false);
}

void Graphic::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    // The object may have been moved while inactive, when OnTransformParentChanged skips its work,
    // so the canvas is looked up before the graphic registers under it.
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    if (s_WhiteTexture == nullptr)
        s_WhiteTexture = Texture2D::get_whiteTexture();
    // Comes last, once the canvas and the white texture are set, and makes up for the dirty
    // requests dropped while the graphic was inactive.
    SetAllDirty();
}

void Graphic::OnDisable()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (OrvexEngine::Object::op_Implicit(get_canvasRenderer()))
        get_canvasRenderer()->Clear();
    // Goes to the rebuilder directly because SetLayoutDirty drops requests from a graphic that is
    // not active, and the neighbours still have to close the gap.
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    EventSystems::UIBehaviour::OnDisable();
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    // During a layout pass the new size comes from the layout itself; asking for layout again
    // would start another round, so only the mesh is renewed.
    if (CanvasUpdateRegistry::IsRebuildingLayout())
        SetVerticesDirty();
    else
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }
}

// Runs before the move, so the graphic leaves the old canvas's set and the old parent's layout is
// marked. OnTransformParentChanged does the joining afterwards.
void Graphic::OnBeforeTransformParentChanged()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void Graphic::OnTransformParentChanged()
{
    EventSystems::UIBehaviour::OnTransformParentChanged();
    if (!IsActive())
        return;
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged()
{
    // The old canvas has to be kept before CacheCanvas overwrites it, or the graphic could not be
    // taken out of the set it is in.
    Canvas* currentCanvas = m_Canvas;
    CacheCanvas();
    if (!OrvexEngine::Object::op_Equality(currentCanvas, m_Canvas))
    {
        GraphicRegistry::UnregisterGraphicForCanvas(currentCanvas, this);
        GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }
}

// Created at first use and overwritten by each build, so a caller must not keep its contents for
// later.
Mesh* Graphic::get_workerMesh()
{
    if (s_Mesh == nullptr)
    {
        s_Mesh = Moxtar::New<Mesh>();
        s_Mesh->set_name(u"Shared UI Mesh"_s);
        s_Mesh->set_hideFlags(kHideAndDontSave);
    }
    return s_Mesh;
}

VertexHelper* Graphic::get_vertexHelper()
{
    if (s_VertexHelper == nullptr)
        s_VertexHelper = Moxtar::New<VertexHelper>();
    return s_VertexHelper;
}

GraphicRegistry* GraphicRegistry::s_Instance = nullptr;
GraphicRegistry::GraphicSet::List* GraphicRegistry::s_EmptyList = nullptr;

void GraphicRegistry::_ctor()
{
    m_Graphics = System::Collections::Generic::Dictionary<Canvas*, GraphicSet*>::New();
}

// The empty list is created together with the instance, so code that returns s_EmptyList has to
// come through here first.
GraphicRegistry* GraphicRegistry::get_instance()
{
    if (s_Instance == nullptr)
    {
        s_EmptyList = GraphicSet::List::New();
        s_Instance = Moxtar::New<GraphicRegistry>();
    }
    return s_Instance;
}

void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (!OrvexEngine::Object::op_Implicit(c))
        return;
    auto* graphics = get_instance()->m_Graphics;
    GraphicSet* set = nullptr;
    // The first graphic of a canvas creates its set; later ones find it, even if it has emptied in
    // between.
    if (!graphics->TryGetValue(c, set))
    {
        set = GraphicSet::New();
        graphics->Add(c, set);
    }
    set->Add(graphic);
}

void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (!OrvexEngine::Object::op_Implicit(c))
        return;
    GraphicSet* set = nullptr;
    if (get_instance()->m_Graphics->TryGetValue(c, set))
        set->Remove(graphic);
}

// Returns the set's own list, not a copy: it changes as graphics register and unregister, and
// callers must not modify it. The same goes for the shared empty list.
GraphicRegistry::GraphicSet::List* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
{
    GraphicRegistry* instance = get_instance();
    GraphicSet* set = nullptr;
    // A dictionary does not accept a null key, so null is sorted out before the lookup.
    if (canvas != nullptr && instance->m_Graphics->TryGetValue(canvas, set))
        return set->m_List;
    return s_EmptyList;
}
} // namespace OrvexEngine::UI
