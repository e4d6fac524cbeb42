/*
 * Makes graphics obey the masks above them and lets a mask mark its shape in the stencil buffer. A
 * mask draws with a material that writes its own stencil bit and gives its renderer a pop material
 * that takes the bit away again. A graphic below counts its stencil depth, caches it until
 * something in the hierarchy changes, and draws with a material that tests for those bits.
 * Rectangular clipping runs apart from this, through the RectMask2D each graphic registers with.
 * The stencil materials come from a shared cache, so each one held has to be released.
 */
#include "Managed/OrvexEngine.UI/Graphics/MaskableGraphic.h"

#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterial.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::UI
{
namespace
{
// The initialisers of these constants describe the types to the runtime. Member names are given as
// strings, so renaming a C++ member does not change the name registered here.
const auto s_CullStateChangedEvent =
    Moxtar::ClassBuilder<MaskableGraphic::CullStateChangedEvent>(kUIAssemblyName, kUINamespace, "CullStateChangedEvent")
        .Parent<Events::ListenerEvent<bool>>()
        .DeclaredIn<MaskableGraphic>();
const auto s_IMaskable = Moxtar::ClassBuilder<IMaskable>(kUIAssemblyName, kUINamespace, "IMaskable")
                             .Method<&IMaskable::RecalculateMasking>("RecalculateMasking");
const auto s_IClippable = Moxtar::ClassBuilder<IClippable>(kUIAssemblyName, kUINamespace, "IClippable")
                              .Method<&IClippable::RecalculateClipping>("RecalculateClipping")
                              .Method<&IClippable::get_rectTransform>("get_rectTransform")
                              .Method<&IClippable::Cull>("Cull")
                              .Method<&IClippable::SetClipRect>("SetClipRect");
const auto s_IMaterialModifier =
    Moxtar::ClassBuilder<IMaterialModifier>(kUIAssemblyName, kUINamespace, "IMaterialModifier")
        .Method<&IMaterialModifier::GetModifiedMaterial>("GetModifiedMaterial");
const auto s_ICanvasRaycastFilter =
    Moxtar::ClassBuilder<ICanvasRaycastFilter>(kUIAssemblyName, "OrvexEngine", "ICanvasRaycastFilter")
        .Method<&ICanvasRaycastFilter::IsRaycastLocationValid>("IsRaycastLocationValid");
const auto s_MaskableGraphic =
    Moxtar::ClassBuilder<MaskableGraphic>(kUIAssemblyName, kUINamespace, "MaskableGraphic")
        .Parent<Graphic>()
        .Implements<IClippable>()
        .Implements<IMaskable>()
        .Implements<IMaterialModifier>()
        .Field("m_ShouldRecalculateStencil", &MaskableGraphic::m_ShouldRecalculateStencil, Moxtar::kFieldFamily)
        .Field("m_MaskMaterial", &MaskableGraphic::m_MaskMaterial, Moxtar::kFieldFamily)
        .Field("m_ParentMask", &MaskableGraphic::m_ParentMask, Moxtar::kFieldPrivate)
        .Field("m_Maskable", &MaskableGraphic::m_Maskable, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnCullStateChanged", &MaskableGraphic::m_OnCullStateChanged, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StencilValue", &MaskableGraphic::m_StencilValue, Moxtar::kFieldFamily)
        .Field("m_Corners", &MaskableGraphic::m_Corners, Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
        .Constructor<&MaskableGraphic::_ctor>();
const auto s_Mask = Moxtar::ClassBuilder<Mask>(kUIAssemblyName, kUINamespace, "Mask")
                        .Parent<EventSystems::UIBehaviour>()
                        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"UI/Mask">)
                        .Implements<ICanvasRaycastFilter>()
                        .Implements<IMaterialModifier>()
                        .Field("m_RectTransform", &Mask::m_RectTransform, Moxtar::kFieldPrivate)
                        .Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, Moxtar::kFieldPrivate)
                        .FieldAttribute<SerializeField>()
                        .Field("m_Graphic", &Mask::m_Graphic, Moxtar::kFieldPrivate)
                        .Field("m_MaskMaterial", &Mask::m_MaskMaterial, Moxtar::kFieldPrivate)
                        .Field("m_UnmaskMaterial", &Mask::m_UnmaskMaterial, Moxtar::kFieldPrivate)
                        .Constructor<&Mask::_ctor>();
// Constants in one source file are initialised in order of definition, so this has to stay below
// s_Mask, which it reads.
const bool s_MaskFormerNames = AddFormerName<"m_ShowGraphic">(s_Mask.Get(), "m_ShowMaskGraphic");

// Hands `material` to `held`, releasing the cache entry it held before.
void Hold(Material*& held, Material* material)
{
    // Callers evaluate StencilMaterial::Add as the argument, so the new entry is taken before the
    // old one is released. An entry that is asked for again is thus not let go in between. Passing
    // null only releases.
    StencilMaterial::Remove(held);
    held = material;
}
} // namespace

void MaskableGraphic::_ctor()
{
    Graphic::_ctor();
    m_ShouldRecalculateStencil = true;
    m_Maskable = true;
    m_OnCullStateChanged = Moxtar::New<CullStateChangedEvent>();
    // One array of four is reused by each get_canvasRect call, which overwrites its contents.
    m_Corners = Moxtar::Array<Vector3>::New(4);
}

Material* MaskableGraphic::GetModifiedMaterial(Material* baseMaterial)
{
    if (m_ShouldRecalculateStencil)
    {
        Transform* rootCanvas = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        // A graphic that is not maskable gets depth 0 and so keeps its base material below.
        m_StencilValue = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), rootCanvas) : 0;
        m_ShouldRecalculateStencil = false;
    }
    if (m_StencilValue > 0 && GetComponent<Mask>() == nullptr)
    {
        // One bit per enclosing mask: depth 3 gives (1 << 3) - 1 = 7, so a pixel is drawn only
        // where bits 1, 2 and 4 are all set. The write mask of 0 leaves the stencil as it was for
        // the graphics that follow.
        const int32_t stencilValue = (1 << m_StencilValue) - 1;
        Material* maskMat = StencilMaterial::Add(baseMaterial, stencilValue, StencilOp::Keep, CompareFunction::Equal,
                                                 ColorWriteMask::All, stencilValue, 0);
        Hold(m_MaskMaterial, maskMat);
        return m_MaskMaterial;
    }
    return baseMaterial;
}

void MaskableGraphic::RecalculateMasking()
{
    // Nothing is counted here: the flag makes the next GetModifiedMaterial call do it, and the
    // dirty mark asks for that call.
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

Rect MaskableGraphic::get_canvasRect()
{
    Moxtar::NotNull(get_rectTransform())->GetWorldCorners(m_Corners);
    // Without a live canvas the corners stay in world space.
    if (Canvas* canvas = get_canvas(); OrvexEngine::Object::op_Implicit(canvas))
    {
        Transform* canvasTransform = canvas->get_transform();
        for (int32_t i = 0; i < 4; ++i)
            (*m_Corners)[i] = canvasTransform->InverseTransformPoint((*m_Corners)[i]);
    }
    // Corners 0 and 2 are diagonal, so their difference is the size: (-50, -20) and (50, 20) give
    // a rect at (-50, -20) of 100 by 40.
    const Vector3 c0 = (*m_Corners)[0];
    const Vector3 c2 = (*m_Corners)[2];
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

void MaskableGraphic::Cull(Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = Moxtar::NotNull(get_canvasRenderer());
    if (!renderer->get_hasMoved())
        return;
    const Rect own = get_canvasRect();
    const bool cull = !validRect || !clipRect.Overlaps(own);
    // Compared before set_cull, since afterwards the two would match and listeners would not hear
    // of the change.
    const bool cullingChanged = renderer->get_cull() != cull;
    renderer->set_cull(cull);
    if (cullingChanged)
    {
        m_OnCullStateChanged->Invoke(cull);
        SetVerticesDirty();
    }
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect)
{
    if (validRect)
        Moxtar::NotNull(get_canvasRenderer())->EnableRectClipping(clipRect);
    else
        Moxtar::NotNull(get_canvasRenderer())->DisableRectClipping();
}

void MaskableGraphic::set_maskable(bool value)
{
    if (value == m_Maskable)
        return;
    m_Maskable = value;
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

void MaskableGraphic::UpdateClipParent()
{
    // An inactive or unmaskable graphic gets no parent, so the lines below only take it off its
    // old mask's list. When the parent is unchanged, AddClippable is called on it again.
    RectMask2D* newParent = m_Maskable && IsActive() ? MaskUtilities::GetRectMaskForClippable(this) : nullptr;
    if (newParent != m_ParentMask && m_ParentMask != nullptr)
        m_ParentMask->RemoveClippable(this);
    if (newParent != nullptr)
        newParent->AddClippable(this);
    m_ParentMask = newParent;
}

void MaskableGraphic::OnEnable()
{
    Graphic::OnEnable();
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

void MaskableGraphic::OnDisable()
{
    Graphic::OnDisable();
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
    // Leaving the RectMask2D depends on IsActive() being false by this point, so this comes after
    // the base call.
    UpdateClipParent();
    Hold(m_MaskMaterial, nullptr);
}

void MaskableGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    // A new parent can change both the number of masks above and the nearest RectMask2D, so both
    // are looked up again.
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

void MaskableGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

RectTransform* Mask::get_rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Graphic* Mask::get_graphic()
{
    // A failed lookup is not remembered, so a Graphic added later is found by the next call.
    if (m_Graphic == nullptr)
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void Mask::set_showMaskGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    m_ShowMaskGraphic = value;
    // The flag only takes effect through the colour mask chosen in GetModifiedMaterial, so the
    // material has to be rebuilt.
    if (get_graphic() != nullptr)
        get_graphic()->SetMaterialDirty();
}

bool Mask::MaskEnabled()
{
    Moxtar::Throw<System::NotSupportedException>(Moxtar::NewString("Use the mask's enabled flag instead."));
}

bool Mask::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    // A mask that is off must not block pointer events, so it accepts each point.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

Material* Mask::GetModifiedMaterial(Material* baseMaterial)
{
    if (get_graphic() == nullptr)
        return baseMaterial;
    Transform* rootSortCanvas = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
    const int32_t stencilDepth = MaskUtilities::GetStencilDepth(get_transform(), rootSortCanvas);
    // Each level needs its own stencil bit. Depth 7 uses 1 << 7 = 128, the highest bit of an 8-bit
    // stencil.
    if (stencilDepth >= kMaxStencilDepth)
    {
        Debug::LogError(Moxtar::NewString("A mask may lie under at most 7 other masks: this one draws unmasked."),
                        get_gameObject());
        return baseMaterial;
    }
    // A hidden mask graphic still draws, without colour, because its pixels have to reach the
    // stencil.
    const ColorWriteMask colorMask = m_ShowMaskGraphic ? ColorWriteMask::All : ColorWriteMask::None;
    CanvasRenderer* renderer = Moxtar::NotNull(get_graphic()->get_canvasRenderer());
    if (stencilDepth == 0)
    {
        // The outermost mask has no bits to test, so it writes 1 wherever it draws, and its pop
        // material sets the same pixels back to 0.
        Hold(m_MaskMaterial,
             StencilMaterial::Add(baseMaterial, 1, StencilOp::Replace, CompareFunction::Always, colorMask));
        Hold(m_UnmaskMaterial,
             StencilMaterial::Add(baseMaterial, 1, StencilOp::Zero, CompareFunction::Always, ColorWriteMask::None));
    }
    else
    {
        // At depth 2 the mask's own bit is 4. The mask draws where the outer bits, 3, are both
        // set, and writes 7. The pop material tests the same two bits and writes 3, which clears
        // bit 4 and leaves the outer masks intact.
        const int32_t desiredStencilBit = 1 << stencilDepth;
        Hold(m_MaskMaterial, StencilMaterial::Add(baseMaterial, desiredStencilBit | (desiredStencilBit - 1),
                                                  StencilOp::Replace, CompareFunction::Equal, colorMask,
                                                  desiredStencilBit - 1, desiredStencilBit | (desiredStencilBit - 1)));
        renderer->set_hasPopInstruction(true);
        Hold(m_UnmaskMaterial, StencilMaterial::Add(baseMaterial, desiredStencilBit - 1, StencilOp::Replace,
                                                    CompareFunction::Equal, ColorWriteMask::None, desiredStencilBit - 1,
                                                    desiredStencilBit | (desiredStencilBit - 1)));
    }
    // The count comes first so that slot 0 exists when it is filled.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(m_UnmaskMaterial, 0);
    return m_MaskMaterial;
}

void Mask::OnEnable()
{
    EventSystems::UIBehaviour::OnEnable();
    if (get_graphic() != nullptr)
    {
        Moxtar::NotNull(get_graphic()->get_canvasRenderer())->set_hasPopInstruction(true);
        get_graphic()->SetMaterialDirty();
    }
    // Graphics cache their stencil depth, so those below have to be told to count again.
    MaskUtilities::NotifyStencilStateChanged(this);
}

void Mask::OnDisable()
{
    EventSystems::UIBehaviour::OnDisable();
    if (get_graphic() != nullptr)
    {
        get_graphic()->SetMaterialDirty();
        // The renderer gives up its pop material before the cache entries are released below. The
        // release runs even when there is no graphic.
        CanvasRenderer* renderer = Moxtar::NotNull(get_graphic()->get_canvasRenderer());
        renderer->set_hasPopInstruction(false);
        renderer->set_popMaterialCount(0);
    }
    Hold(m_MaskMaterial, nullptr);
    Hold(m_UnmaskMaterial, nullptr);
    MaskUtilities::NotifyStencilStateChanged(this);
}
} // namespace OrvexEngine::UI
