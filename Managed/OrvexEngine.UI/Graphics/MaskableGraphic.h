#pragma once

// Graphics that masks affect: stencil masks through the material each
// graphic renders with, rect masks through the clip rectangle of its canvas
// renderer. A Mask makes its graphic write its stencil bit for everything
// below it.

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

namespace OrvexEngine::UI
{
class RectMask2D;

class MaskableGraphic : public Graphic, public IClippable, public IMaskable, public IMaterialModifier
{
public:
    class CullStateChangedEvent : public Events::ListenerEvent<bool>
    {
    };

    void _ctor();

    Material* GetModifiedMaterial(Material* baseMaterial) override;
    void RecalculateMasking() override;
    void RecalculateClipping() override { UpdateClipParent(); }
    RectTransform* get_rectTransform() override { return Graphic::get_rectTransform(); }
    // Culls the graphic when the clip rectangle does not overlap it; nothing
    // while its renderer has not moved.
    void Cull(Rect clipRect, bool validRect) override;
    void SetClipRect(Rect clipRect, bool validRect) override;

    bool get_maskable() { return m_Maskable; }
    void set_maskable(bool value);
    CullStateChangedEvent* get_onCullStateChanged() { return m_OnCullStateChanged; }
    void set_onCullStateChanged(CullStateChangedEvent* value) { m_OnCullStateChanged = value; }

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
    // Kept for old callers: does nothing.
    [[deprecated("Not used anymore.")]] virtual void OnParentMaskStateChanged() {}

    bool m_ShouldRecalculateStencil;
    Material* m_MaskMaterial;
    RectMask2D* m_ParentMask;
    bool m_Maskable;
    CullStateChangedEvent* m_OnCullStateChanged;
    int32_t m_StencilValue;
    Moxtar::Array<Vector3>* m_Corners;

private:
    void UpdateClipParent();
    Rect get_canvasRect();
};

class Mask : public EventSystems::UIBehaviour, public ICanvasRaycastFilter, public IMaterialModifier
{
public:
    // Nested masks use one stencil bit each.
    static constexpr int32_t kMaxStencilDepth = 8;

    void _ctor() { m_ShowMaskGraphic = true; }

    RectTransform* get_rectTransform();
    Graphic* get_graphic();
    bool get_showMaskGraphic() { return m_ShowMaskGraphic; }
    void set_showMaskGraphic(bool value);
    // Raises: the mask's enabled flag answers this.
    [[deprecated("use Mask.enabled instead")]] bool MaskEnabled();
    // Kept for old callers: does nothing.
    [[deprecated("Not used anymore.")]] virtual void OnSiblingGraphicEnabledChanged() {}

    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) override;
    Material* GetModifiedMaterial(Material* baseMaterial) override;

    void OnEnable() override;
    void OnDisable() override;

    RectTransform* m_RectTransform;
    bool m_ShowMaskGraphic;
    Graphic* m_Graphic;
    Material* m_MaskMaterial;
    Material* m_UnmaskMaterial;
};
} // namespace OrvexEngine::UI
