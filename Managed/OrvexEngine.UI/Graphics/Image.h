#pragma once

// A graphic that draws a sprite into its rect: stretched, as a nine-slice
// grid whose borders keep their size, as repeated tiles, or filled to a
// fraction. It also answers layout queries with the sprite's size and can
// refuse pointer events where the sprite is transparent.

#include "Managed/OrvexEngine.UI/Graphics/MaskableGraphic.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"

namespace OrvexEngine
{
class Sprite;
}

namespace OrvexEngine::UI
{
class Image : public MaskableGraphic,
              public ICanvasRaycastFilter,
              public ISerializationCallbackReceiver,
              public ILayoutElement
{
public:
    enum class Type : int32_t
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
        Filled = 3,
    };
    enum class FillMethod : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4,
    };

    void _ctor();

    Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(Sprite* value);
    // The override sprite when one is set and alive, else the sprite. A
    // destroyed sprite counts as none here and wherever the image draws,
    // measures or hit-tests, as engine objects compare with null.
    Sprite* get_overrideSprite();
    void set_overrideSprite(Sprite* value);
    Type get_type() { return m_Type; }
    void set_type(Type value);
    bool get_preserveAspect() { return m_PreserveAspect; }
    void set_preserveAspect(bool value);
    bool get_fillCenter() { return m_FillCenter; }
    void set_fillCenter(bool value);
    FillMethod get_fillMethod() { return m_FillMethod; }
    // A new method starts from origin 0.
    void set_fillMethod(FillMethod value);
    float get_fillAmount() { return m_FillAmount; }
    // Kept within [0, 1].
    void set_fillAmount(float value);
    bool get_fillClockwise() { return m_FillClockwise; }
    void set_fillClockwise(bool value);
    int32_t get_fillOrigin() { return m_FillOrigin; }
    void set_fillOrigin(int32_t value);
    float get_eventAlphaThreshold() { return m_EventAlphaThreshold; }
    void set_eventAlphaThreshold(float value) { m_EventAlphaThreshold = value; }

    Texture* get_mainTexture() override;
    bool get_hasBorder();
    // Sprite pixels per rect unit: the sprite's own over the canvas's reference.
    float get_pixelsPerUnit();
    void SetNativeSize() override;
    void OnPopulateMesh(VertexHelper* toFill) override;
    using Graphic::OnPopulateMesh;

    void OnBeforeSerialize() override {}
    // Brings stored fill settings back into their ranges.
    void OnAfterDeserialize() override;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0.0f; }
    float get_preferredWidth() override;
    float get_flexibleWidth() override { return -1.0f; }
    float get_minHeight() override { return 0.0f; }
    float get_preferredHeight() override;
    float get_flexibleHeight() override { return -1.0f; }
    int32_t get_layoutPriority() override { return 0; }

    // Whether the sprite's alpha under the point reaches the threshold.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    // The drawn rectangle (x0, y0, x1, y1) in the rect's space: the sprite's
    // padding cut off, letterboxed when the aspect is kept.
    Vector4 ComputeDrawnRect(bool shouldPreserveAspect);
    static void AddQuad(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin,
                        Vector2 uvMax);
    static void AddQuad(VertexHelper* vertexHelper, Moxtar::Array<Vector3>* quadPositions, Color32 color,
                        Moxtar::Array<Vector3>* quadUVs);
    // Borders (left, bottom, right, top) scaled down to fit the rect.
    static Vector4 FitBordersToRect(Vector4 border, Rect rect);
    // Cuts the quad to the wedge of `fill` round `corner`; false when nothing is left.
    static bool CutRadially(Moxtar::Array<Vector3>* xy, Moxtar::Array<Vector3>* uv, float fill, bool invert,
                            int32_t corner);
    static void CutQuadCorners(Moxtar::Array<Vector3>* xy, float cos, float sin, bool invert, int32_t corner);

    static Moxtar::Array<Vector2>* s_VertScratch;
    static Moxtar::Array<Vector2>* s_UVScratch;
    static Moxtar::Array<Vector3>* s_Xy;
    static Moxtar::Array<Vector3>* s_Uv;

    Sprite* m_Sprite;
    Sprite* m_OverrideSprite;
    Type m_Type;
    bool m_PreserveAspect;
    bool m_FillCenter;
    FillMethod m_FillMethod;
    float m_FillAmount;
    bool m_FillClockwise;
    int32_t m_FillOrigin;
    float m_EventAlphaThreshold;

private:
    void GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect);
    void GenerateSlicedSprite(VertexHelper* toFill);
    void GenerateTiledSprite(VertexHelper* toFill);
    void BuildFilledMesh(VertexHelper* toFill, bool preserveAspect);
    Vector2 MapCoordinate(Vector2 local, Rect rect);
};
} // namespace OrvexEngine::UI
