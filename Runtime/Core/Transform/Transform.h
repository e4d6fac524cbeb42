#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// The change bits that transform notifications carry.
enum TransformChangeMask : uint32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kTRSChanged = 0x0B,
    kParentChanged = 0x20,
    // Engine recalculation: derived state must not be pushed back.
    kSelfRecalculation = 0x40,
    kSiblingOrderChanged = 0x80,
    kInheritedChange = 0x100,
};

// Classification of a local scale.
enum TransformScaleType : uint8_t
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2,
    kMirroredScale = 6,
};

// Bits of the world matrix's transform type.
enum TransformTypeBits
{
    kTransformUniformScale = 1,
    kTransformNonUniformScale = 2,
    kTransformOddNegativeScale = 4,
};

// SetParent flags.
enum SetParentFlags
{
    kWorldPositionStays = 1,
    // What the scripting API passes to keep the local values; any call
    // without kWorldPositionStays keeps them.
    kLocalValuesStay = 2,
    kDisableTransformMessage = 8,
};

// The hierarchy component: position, rotation and scale relative to the
// father, the children in sibling order, and a cached local-to-world matrix.
class Transform : public Component
{
public:
    DECLARE_CLASS_CONSTANTS(Transform)
    static constexpr uint32_t kTransformChangedMessageBit = 8;

    DECLARE_OBJECT_SERIALIZE()

    explicit Transform(MemoryLabel label);
    ~Transform() override = default;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    uint32_t GetSupportedMessagesMask() const override;
    void SupportedMessagesChanged(uint32_t mask) override;

    // Local state.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    uint8_t GetScaleType() const { return m_ScaleType; }
    bool HasChanged() const { return m_HasChanged; }
    bool HasTransformChangedReceivers() const { return m_HasTransformChangedReceivers; }

    // Local setters: exact comparison, notification only on a change.
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotationRaw(const Quaternionf& rotation);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // World setters.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationRaw(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);

    // Silent setters: no comparison, no notification, no cache invalidation.
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionSilently(const Vector3f& position);
    void SetRotationSilently(const Quaternionf& rotation);
    void SetWorldRotationAndScaleSilently(const Matrix3x3f& rotationAndScale);

    // Deferred setters: the change is announced by FlushDeferredChanges. They
    // ignore a value within a squared distance of 1e-10 of the current one.
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);
    // The same without the comparison: the value is stored and its change
    // left pending.
    void SetLocalPositionPending(const Vector3f& position);
    void SetLocalRotationPending(const Quaternionf& rotation);
    void SetLocalScalePending(const Vector3f& scale);
    // Marks changes (TransformChangeMask bits) for FlushDeferredChanges to announce.
    void AddPendingChanges(uint8_t changes) { m_PendingChanges |= changes; }
    void FlushDeferredChanges();
    uint8_t GetPendingChanges() const { return m_PendingChanges; }

    // World queries, computed by walking up the father chain.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScaleMatrix() const;
    Vector3f GetWorldScaleLossy() const;
    Matrix4x4f GetWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // Uses and fills the cached world matrix; returns the transform-type bits.
    int GetWorldMatrixAndType(Matrix4x4f& out) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    // Returns the scale type.
    int GetLocalMatrix(Matrix4x4f& out) const;

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    int GetChildCount() const { return int(m_Children.size()); }
    Transform* GetChild(int index) const { return m_Children[size_t(index)]; }
    bool SetParent(Transform* father, int flags);
    void SetSiblingIndex(int index, bool notify);
    int GetSiblingIndex() const;
    void RemoveFromParent(bool notify);
    void RemoveChild(Transform* child);
    Transform* const* FindChild(const Transform* child) const;
    Transform* const* ChildrenEnd() const { return m_Children.end(); }
    void CopyLocalTRS(const Transform& from);
    void BroadcastMessage(const MessageIdentifier& message, MessageData& data);

    // The one notification path; reaches the whole subtree.
    void SendTransformChanged(uint32_t mask);
    void SendBeforeParentChanged();
    void MarkChangedRecursively();
    void RecalculateScaleType();

    // Merging of a duplicate transform into the kept one (game-object repair).
    static void MergeTransform(Transform& from, Transform& into, bool copyLocalValues);

    // The serialized fields in their fixed order; defined in the class's source
    // file, which instantiates it for every transfer back-end.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Loading: the hierarchy links as read.
    void SetParentInternal(Transform* father) { m_Father = father; }
    void AppendChildInternal(Transform* child) { m_Children.push_back(child); }

protected:
    Vector3f m_LocalPosition;
    bool m_HasTransformChangedReceivers = false;
    uint8_t m_PendingChanges = kTRSChanged;

private:
    int CombineTransformType(int bits) const;
    void ComputeWorldMatrixByWalk() const;
    void StoreWorldMatrix(const Matrix4x4f& matrix, int type) const;
    void RemoveDuplicateChildren(size_t index);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalScale{1.0f, 1.0f, 1.0f};
    mutable Matrix4x4f m_CachedWorldMatrix;
    mutable uint8_t m_CachedTransformType = 0;
    mutable bool m_WorldMatrixValid = false;
    bool m_HasChanged = true;
    uint8_t m_ScaleType = kNoScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
};

// True when other is the transform itself or one of its ancestors.
bool IsChildOrSameTransform(const Transform* transform, const Transform* other);
// "..", leading "/" and name segments relative to transform; null when not found.
Transform* FindRelativeTransformWithPath(Transform* transform, const char* path, bool onlyActive);
// Searches the active game objects; a leading "/" asks for a root.
Transform* FindActiveTransformWithPath(const char* path);
// The names below root down to transform, joined by "/".
EngineString CalculateTransformPath(const Transform* transform, const Transform* root);
// Normalises; a quaternion shorter than 1e-5 becomes the identity.
Quaternionf NormalizeSafe(const Quaternionf& rotation);
Vector3f RotateVector(const Quaternionf& rotation, const Vector3f& vector);
