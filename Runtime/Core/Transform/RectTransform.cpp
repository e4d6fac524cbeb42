/*
 * Places a rectangle inside its parent's rectangle from anchors, size, anchored position and
 * pivot. The setters go through SetVector to UpdateRect, which recomputes the local position and
 * m_Rect, then works down the children and sends the dimensions message where a rect changed. The
 * opposite path is OnTransformChanged: when other code moves the transform, the move is folded
 * back into the anchored position. A flag in the change mask keeps the two paths from triggering
 * each other.
 */
#include "Runtime/Core/Transform/RectTransform.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "Runtime/Core/Graphics/SpriteMetrics.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{
// A move counts as coming from outside when kPositionChanged is set and the other two bits are
// not.
constexpr uint32_t kOutsideChangeBits = kPositionChanged | kSelfRecalculation | kSiblingOrderChanged;

bool ApproximatelyEqual(float a, float b)
{
    // The absolute floor of 8e-5 governs values up to 80; above that the tolerance grows with the
    // value, for example 1e-4 at 100.
    float tolerance = std::max(8e-5f, 1e-6f * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) < tolerance;
}

bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    // The change mask travels through the message as an int and becomes unsigned bits again here.
    static_cast<RectTransform*>(receiver)->OnTransformChanged(uint32_t(data.GetData<int>()));
}

void SendDimensionsChanged(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(kOnRectTransformDimensionsChange, data);
    }
}
} // namespace

RectTransform::RectTransform(MemoryLabel label) : Transform(label)
{
    m_HasTransformChangedReceivers = true;
}

void RectTransform::InitializeClass()
{
    // Without a built message registry the message has no index to register under.
    if (kOnTransformChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

void RectTransform::Reset()
{
    Transform::Reset();
    // With both anchors on the same point the anchor span is zero, so the size delta below is the
    // whole size: 100 by 100.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f();
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_DeriveAnchoredFromPosition = false;
}

void RectTransform::ApplyContextDefaults()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Component* renderer =
        gameObject != nullptr ? gameObject->FindComponentOfClass(ClassID::SpriteRenderer) : nullptr;
    if (renderer == nullptr)
        return;
    SpriteMetrics sprite;
    if (!GetSpriteRendererSprite(*renderer, sprite))
    {
        m_SizeDelta = Vector2f(1.0f, 1.0f);
        return;
    }
    m_SizeDelta = Vector2f(sprite.rectWidth / sprite.pixelsPerUnit, sprite.rectHeight / sprite.pixelsPerUnit);
    // The pivot below divides by the size, so an empty sprite keeps the pivot it had.
    if (m_SizeDelta.x == 0.0f || m_SizeDelta.y == 0.0f)
        return;
    // The pivot is placed so that the rect covers the sprite's bounds. With a width of 2 and
    // bounds from -0.5 to 1.5, it becomes 0.5 / 2 = 0.25.
    const Vector3f minimum = sprite.bounds.m_Center - sprite.bounds.m_Extent;
    m_Pivot = Vector2f(-minimum.x / m_SizeDelta.x, -minimum.y / m_SizeDelta.y);
}

void RectTransform::AwakeAfterLoad(int mode)
{
    Transform::AwakeAfterLoad(mode);
    // The anchor data wins over the loaded local x and y, which are overwritten if they disagree.
    UpdateRect();
    m_DeriveAnchoredFromPosition = false;
    SendReapplyDrivenProperties();
}

void RectTransform::SupportedMessagesChanged(uint32_t /*mask*/)
{
    // The class handles "OnTransformChanged" itself, whatever its siblings do.
    m_HasTransformChangedReceivers = true;
}

void RectTransform::Deactivate(int mode)
{
    constexpr int kComponentDestroyed = 1;
    if (mode == kComponentDestroyed)
    {
        MessageData data;
        BroadcastMessage(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (!ManagerContextSlotIsSet(ManagerContext::kMoxtarManager))
        return;
    GetScriptingBridge().InvokeStaticMethodWithObject("OrvexEngine.dll", "OrvexEngine", "RectTransform",
                                                      "SendReapplyDrivenProperties", this);
}

void RectTransform::SetVector(Vector2f& member, const Vector2f& value)
{
    // A change within tolerance is dropped entirely: the old value stays, and no recalculation or
    // message follows.
    if (ApproximatelyEqual(member, value))
        return;
    member = value;
    UpdateRect();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetVector(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetVector(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetVector(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetVector(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetVector(m_Pivot, value);
}

const Rectf& RectTransform::GetRect()
{
    // A default rect stands for one not computed yet; a rect that really equals the default is
    // computed again on each call.
    if (m_Rect == Rectf())
        RecalculateRectAndPosition();
    return m_Rect;
}

Rectf RectTransform::RectInParentSpace() const
{
    Transform* father = GetParent();
    Rectf parentRect;
    // GetRect may compute the parent's rect first, and so on up the chain. A parent of another
    // class, or none, leaves the default rect as the frame.
    if (father && father->GetClassID() == kClassID)
        parentRect = static_cast<RectTransform*>(father)->GetRect();
    Vector2f anchorMinPosition(parentRect.x + parentRect.width * m_AnchorMin.x,
                               parentRect.y + parentRect.height * m_AnchorMin.y);
    Vector2f anchorMaxPosition(parentRect.x + parentRect.width * m_AnchorMax.x,
                               parentRect.y + parentRect.height * m_AnchorMax.y);
    // Say the parent spans x -100 to 100, the anchors are 0.25 and 0.75, the size delta 20, the
    // anchored position 10 and the pivot 0.5. The anchors fall at -50 and 50, the width is 100 +
    // 20 = 120, and the left edge is -50 + 10 - 10 = -50.
    float width = anchorMaxPosition.x - anchorMinPosition.x + m_SizeDelta.x;
    float height = anchorMaxPosition.y - anchorMinPosition.y + m_SizeDelta.y;
    return Rectf(anchorMinPosition.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x,
                 anchorMinPosition.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y, width, height);
}

Vector2f RectTransform::PivotPlace(const Rectf& inParent) const
{
    return Vector2f(inParent.x + inParent.width * m_Pivot.x, inParent.y + inParent.height * m_Pivot.y);
}

// Returns bits telling which of position and rect changed. Notifying children and sending the
// dimensions message is left to the caller, which lets UpdateRect and UpdateChildRects decide how
// far to go.
int RectTransform::RecalculateRectAndPosition()
{
    Rectf inParent = RectInParentSpace();
    Vector2f pivot = PivotPlace(inParent);
    int result = 0;
    if (m_LocalPosition.x != pivot.x || m_LocalPosition.y != pivot.y)
    {
        m_LocalPosition.x = pivot.x;
        m_LocalPosition.y = pivot.y;
        m_PendingChanges |= kPositionChanged;
        // The extra bit marks the move as this class's own, so OnTransformChanged ignores it
        // instead of feeding it back into the anchored position.
        SendTransformChanged(kPositionChanged | kSelfRecalculation);
        result |= kRecalculatedPosition;
    }
    // The stored rect is relative to the pivot: a left edge of -50 with the pivot at 10 gives x =
    // -60. A pure move therefore leaves it unchanged.
    Rectf rect(inParent.x - pivot.x, inParent.y - pivot.y, inParent.width, inParent.height);
    if (!(rect == m_Rect))
    {
        m_Rect = rect;
        result |= kRecalculatedRect;
    }
    return result;
}

void RectTransform::UpdateRect()
{
    // Children depend on this rect and not on the position, so a pure move stops here. They are
    // brought up to date before the message goes out.
    if (RecalculateRectAndPosition() & kRecalculatedRect)
    {
        UpdateChildRects();
        SendDimensionsChanged(*this);
    }
}

void RectTransform::UpdateChildRects()
{
    for (int i = 0; i < GetChildCount(); ++i)
    {
        Transform* child = GetChild(i);
        if (child->GetClassID() != kClassID)
            continue;
        RectTransform* rectChild = static_cast<RectTransform*>(child);
        // The descent ends at a child whose rect stays the same, such as one with coinciding
        // anchors that merely moved. Children of another class are skipped together with
        // everything below them.
        if (rectChild->RecalculateRectAndPosition() & kRecalculatedRect)
        {
            rectChild->UpdateChildRects();
            SendDimensionsChanged(*rectChild);
        }
    }
}

void RectTransform::OnTransformChanged(uint32_t mask)
{
    if (mask & kParentChanged)
    {
        // Under a new parent the anchor data is kept and the position follows from it, not the
        // other way round.
        UpdateRect();
        return;
    }
    if ((mask & kOutsideChangeBits) != kPositionChanged)
        return;
    Vector2f pivot = PivotPlace(RectInParentSpace());
    // With the flag set the move is undone: the local position returns to the pivot's place, so
    // the sum below gives the present anchored position and SetVector has nothing to change.
    if (m_DeriveAnchoredFromPosition)
    {
        m_LocalPosition.x = pivot.x;
        m_LocalPosition.y = pivot.y;
        m_PendingChanges |= kPositionChanged;
        m_DeriveAnchoredFromPosition = false;
    }
    // Adds the distance moved: with the pivot's place at 10, a local x of 25 and an anchored x of
    // 10, the new anchored x is 25. The recalculation that follows then agrees with the moved
    // position.
    SetAnchoredPosition(Vector2f(m_LocalPosition.x + m_AnchoredPosition.x - pivot.x,
                                 m_LocalPosition.y + m_AnchoredPosition.y - pivot.y));
}

RectTransform::SavedPlacement RectTransform::RememberRectAndPosition() const
{
    return SavedPlacement{m_Rect, GetPosition()};
}

void RectTransform::RestoreRectAndPosition(const SavedPlacement& saved)
{
    // Brings m_Rect in line with the present parent and anchors, so that the size differences
    // below are measured against current values.
    RecalculateRectAndPosition();
    m_SizeDelta.x += saved.rect.width - m_Rect.width;
    m_SizeDelta.y += saved.rect.height - m_Rect.height;
    // Changing the size can shift the pivot, so the position has to be recomputed before its
    // difference is taken.
    RecalculateRectAndPosition();
    Vector3f difference = saved.worldPosition - GetPosition();
    Matrix4x4f worldToLocal = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The difference is an offset, not a point, so the matrix's translation is left out. Its z
    // part contributes to x and y, but the local z is not restored.
    m_AnchoredPosition.x += worldToLocal.Get(0, 0) * difference.x + worldToLocal.Get(0, 1) * difference.y +
                            worldToLocal.Get(0, 2) * difference.z;
    m_AnchoredPosition.y += worldToLocal.Get(1, 0) * difference.x + worldToLocal.Get(1, 1) * difference.y +
                            worldToLocal.Get(1, 2) * difference.z;
    UpdateRect();
}

template<class TransferFunction>
void RectTransform::Serialize(TransferFunction& transfer)
{
    // The transfer order fixes the layout of the binary data. m_Rect is derived and not stored;
    // AwakeAfterLoad computes it again.
    Transform::Serialize(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kMetaVectorValue);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kMetaVectorValue);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kMetaVectorValue);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kMetaVectorValue);
    transfer.Transfer(m_Pivot, "m_Pivot", kMetaVectorValue);
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
INSTANTIATE_OBJECT_SERIALIZE(RectTransform)
