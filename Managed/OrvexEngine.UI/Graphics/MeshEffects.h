#pragma once

// Components beside a graphic that rewrite its mesh after it was built:
// a drop shadow, an outline of four shadows, and the position copied into
// the second UV channel.

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

namespace OrvexEngine::UI
{
class BaseMeshEffect : public EventSystems::UIBehaviour, public IMeshModifier
{
public:
    Graphic* get_graphic();
    // Through a vertex helper made from the mesh, written back into it.
    void ModifyMesh(Mesh* mesh) override;
    void ModifyMesh(VertexHelper* vh) override = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override;

    Graphic* m_Graphic;
};

class Shadow : public BaseMeshEffect
{
public:
    // Each component of the distance is kept within this many units.
    static constexpr float kMaxEffectDistance = 600.0f;

    void _ctor();

    Color get_effectColor() { return m_EffectColor; }
    void set_effectColor(Color value);
    Vector2 get_effectDistance() { return m_EffectDistance; }
    void set_effectDistance(Vector2 value);
    bool get_useGraphicAlpha() { return m_UseGraphicAlpha; }
    void set_useGraphicAlpha(bool value);

    // Appends an unchanged copy of each vertex in [start, end) and moves the
    // vertex itself by (x, y) in the shadow colour, so the shadow draws first.
    void ApplyShadowZeroAlloc(System::Collections::Generic::List<UIVertex>* verts, Color32 color, int32_t start,
                              int32_t end, float x, float y);
    void ApplyShadow(System::Collections::Generic::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end,
                     float x, float y);
    void ModifyMesh(VertexHelper* vh) override;
    using BaseMeshEffect::ModifyMesh;

    Color m_EffectColor;
    Vector2 m_EffectDistance;
    bool m_UseGraphicAlpha;
};

class Outline : public Shadow
{
public:
    void _ctor() { Shadow::_ctor(); }
    void ModifyMesh(VertexHelper* vh) override;
    using BaseMeshEffect::ModifyMesh;
};

class PositionAsUV1 : public BaseMeshEffect
{
public:
    void ModifyMesh(VertexHelper* vh) override;
    using BaseMeshEffect::ModifyMesh;
};
} // namespace OrvexEngine::UI
