#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/SerializeMacros.h"

// The transform of user-interface elements: a rectangle placed against the
// father's rectangle by two anchors, an anchored position, a size delta and
// a pivot. The local x and y follow from the rectangle; moving the local
// position from outside moves the anchored position instead.
class RectTransform : public Transform
{
public:
    DECLARE_CLASS_CONSTANTS(RectTransform)

    // Bits of RecalculateRectAndPosition's result.
    enum RecalculateResult
    {
        kRecalculatedPosition = 1,
        kRecalculatedRect = 2,
    };

    // What SetParent keeps across a re-parenting with the world position kept.
    struct SavedPlacement
    {
        Rectf rect;
        Vector3f worldPosition;
    };

    DECLARE_OBJECT_SERIALIZE()

    explicit RectTransform(MemoryLabel label);

    // Class initialise callback: registers the "OnTransformChanged" handler.
    static void InitializeClass();

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    // Beside a SpriteRenderer the sprite decides the size and the pivot.
    void ApplyContextDefaults() override;
    int GetClassID() const override { return kClassID; }
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int mode) override;

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Setters compare approximately and update the rectangle on a change.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // Recomputed first while it is still all zero.
    const Rectf& GetRect();
    void UpdateRect();
    int RecalculateRectAndPosition();
    void UpdateChildRects();
    // (corner x, corner y, width, height) in the father's local space.
    Rectf RectInParentSpace() const;
    void OnTransformChanged(uint32_t mask);

    // The canvas marks the transforms it drives; layout code re-applies what
    // it drives through the script side, so nothing is kept here.
    void SetDrivenByObject(Object* /*driver*/) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(int /*mask*/) {}
    // Asks the script side to re-apply what layout components drive; nothing
    // happens without a script runtime and its manager.
    void SendReapplyDrivenProperties();

    SavedPlacement RememberRectAndPosition() const;
    void RestoreRectAndPosition(const SavedPlacement& saved);

    // The serialized fields in their fixed order; defined in the class's source
    // file, which instantiates it for every transfer back-end.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    Vector2f PivotPlace(const Rectf& inParent) const;
    void SetVector(Vector2f& member, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin{0.5f, 0.5f};
    Vector2f m_AnchorMax{0.5f, 0.5f};
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta{100.0f, 100.0f};
    Vector2f m_Pivot{0.5f, 0.5f};
    bool m_DeriveAnchoredFromPosition = false;
};
