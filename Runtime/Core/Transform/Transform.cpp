/*
 * Keeps a tree of local positions, rotations and scales and derives world values from it. Point,
 * rotation and scale queries climb the father links and read local values, while the matrix query
 * fills a cache in each transform from the top down. SendTransformChanged clears that cache,
 * merges pending deferred writes, notifies the game object and goes on to the children. The silent
 * and pending setters skip this step, so their callers have to announce or flush the change
 * afterwards. Re-parenting and merging update both ends of a link, the father pointer and the
 * father's child list, and path searches walk the same tree by name.
 */
#include "Runtime/Core/Transform/Transform.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Tolerance for comparing scale axes with each other and with 1.
constexpr float kScaleEpsilon = 1e-4f;
// Serves both as the smallest magnitude a scale is inverted at and as the smallest length a
// quaternion is normalised at.
constexpr float kReciprocalEpsilon = 1e-5f;
// Compared with squared distances, so it stands for a difference of about 0.00001.
constexpr float kDeferredEpsilon = 9.9999994e-11f;
// Ancestors whose matrices one call computes in its chain; deeper ones are walked.
constexpr int kMaxWorldMatrixChain = 31;
constexpr int kMaxPathNesting = 2000;

// Counts the nested calls of FindRelativeTransformWithPath, including those that come back through
// FindActiveTransformWithPath.
int gPathNesting = 0;

Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a.Get(row, k) * b.Get(k, column);
            result.Get(row, column) = sum;
        }
    }
    return result;
}

Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// A nearly flat axis yields 0 instead of a huge or infinite factor, so inverse conversions
// collapse that axis. For example, 0.5 gives 2, and 0.000001 gives 0.
float SafeReciprocal(float value)
{
    return std::fabs(value) <= kReciprocalEpsilon ? 0.0f : 1.0f / value;
}

Vector3f SafeReciprocal(const Vector3f& value)
{
    return {SafeReciprocal(value.x), SafeReciprocal(value.y), SafeReciprocal(value.z)};
}

bool IsFiniteValue(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    // In an IEEE 754 float, exponent bits that are all ones mean an infinity or a NaN. 1.0f is
    // 0x3F800000 and passes.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Takes the address of the first component and relies on the others following it in memory.
void ZeroNonFinite(float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!IsFiniteValue(values[i]))
            values[i] = 0.0f;
    }
}

bool NearlyEqualDeferred(const Vector3f& a, const Vector3f& b)
{
    // A distance of 0.000005 squares to 2.5e-11 and counts as equal; 0.0001 squares to 1e-8 and
    // does not.
    return SqrMagnitude(a - b) <= kDeferredEpsilon;
}

void SendNoArgumentMessage(GameObject* gameObject, const MessageIdentifier& message)
{
    // Callers pass a father's game object without a check, so null is a normal case.
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessage(message, data);
}
} // namespace

// A length near zero gives the identity rather than a division by almost nothing. A NaN passes the
// length test and spreads, which is why CheckConsistency zeroes such components first.
Quaternionf NormalizeSafe(const Quaternionf& rotation)
{
    float length = std::sqrt(Dot(rotation, rotation));
    if (length < kReciprocalEpsilon)
        return Quaternionf();
    return rotation * (1.0f / length);
}

// Applies a unit quaternion without building a matrix; any other length would also scale the
// result. A quarter turn about z, (0, 0, 0.7071, 0.7071), on (1, 0, 0) gives t = (0, 1.4142, 0),
// and the sum is (1, 0, 0) + (0, 1, 0) + (-1, 0, 0) = (0, 1, 0).
Vector3f RotateVector(const Quaternionf& rotation, const Vector3f& vector)
{
    Vector3f axis{rotation.x, rotation.y, rotation.z};
    Vector3f t = Cross(axis, vector) * 2.0f;
    return vector + t * rotation.w + Cross(axis, t);
}

Transform::Transform(MemoryLabel label) : Component(label), m_Children(label) {}

// Writes the members directly instead of calling three setters, so receivers hear of one change.
void Transform::Reset()
{
    m_LocalRotation = Quaternionf();
    m_LocalPosition = Vector3f();
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    RecalculateScaleType();
    m_WorldMatrixValid = false;
    m_HasChanged = true;
    if (GetGameObjectPtr())
        SendTransformChanged(kTRSChanged);
}

void Transform::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    // In other modes nothing is marked or announced.
    if (mode != kDefaultAwakeFromLoad)
        return;
    // Clears the caches of the whole subtree before the first message. SendTransformChanged
    // reaches a child only after its father's handlers have run, and those could otherwise read a
    // child's old matrix.
    MarkChangedRecursively();
    RecalculateScaleType();
    SendTransformChanged(kTRSChanged | kSelfRecalculation);
}

uint32_t Transform::GetSupportedMessagesMask() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->WillHandleMessage(kOnTransformChanged) ? kTransformChangedMessageBit : 0;
}

void Transform::SupportedMessagesChanged(uint32_t mask)
{
    // Keeps the answer as a flag, so SendTransformChanged need not ask the game object about its
    // receivers on each change.
    m_HasTransformChangedReceivers = (mask & kTransformChangedMessageBit) != 0;
}

// Has to run after a write to m_LocalScale, because the matrix and inverse conversions leave the
// scale out when the type is kNoScale. Uniform scales are decided by sign: (-2, -2, -2) is
// mirrored. Otherwise the sign of the product decides: (1, 2, -3) gives -6 and is mirrored, while
// (-1, -2, 3) gives 6 and is merely non-uniform.
void Transform::RecalculateScaleType()
{
    const Vector3f& s = m_LocalScale;
    bool uniform = std::fabs(s.x - s.y) <= kScaleEpsilon && std::fabs(s.y - s.z) <= kScaleEpsilon;
    if (uniform)
    {
        if (std::fabs(s.x - 1.0f) <= kScaleEpsilon)
            m_ScaleType = kNoScale;
        else
            m_ScaleType = s.x >= 0.0f ? kUniformScale : kMirroredScale;
    }
    else
        m_ScaleType = s.x * s.y * s.z < 0.0f ? kMirroredScale : kNonUniformScale;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// Stores the value as given, so the caller has to pass a unit quaternion: the rotation and
// conjugate formulas depend on it.
void Transform::SetLocalRotationRaw(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    SetLocalRotationRaw(NormalizeSafe(rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    RecalculateScaleType();
    // Announces all three bits, while the deferred scale setter records the scale bit alone.
    SendTransformChanged(kTRSChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Quaternionf normalized = NormalizeSafe(rotation);
    bool scaleEqual = scale == m_LocalScale;
    // The normalised rotation is compared, because that is the form in which it is stored.
    if (normalized == m_LocalRotation && position == m_LocalPosition && scaleEqual)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    if (!scaleEqual)
        m_LocalScale = scale;
    RecalculateScaleType();
    // One message covers all the writes, and the scale bit is included only if the scale differs.
    SendTransformChanged(scaleEqual ? (kPositionChanged | kRotationChanged) : kTRSChanged);
}

void Transform::SetPosition(const Vector3f& position)
{
    // The father's inverse turns the world position into a local one; without a father the two are
    // the same.
    SetLocalPosition(m_Father ? m_Father->InverseTransformPoint(position) : position);
}

void Transform::SetRotationRaw(const Quaternionf& rotation)
{
    // World rotation is father * local, so local is the father's inverse * world. For unit
    // quaternions the conjugate is that inverse.
    SetLocalRotationRaw(m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    SetLocalRotationRaw(NormalizeSafe(local));
}

// Sends its message even when neither value differs from the old one.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationSilently(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Neither clears the cached matrix nor sends a message; the caller does both through
// SendTransformChanged. The father's placement is read here, so m_Father has to be the final one
// by now.
void Transform::SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionSilently(position);
    Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    m_LocalRotation = NormalizeSafe(local);
}

void Transform::SetPositionSilently(const Vector3f& position)
{
    m_LocalPosition = m_Father ? m_Father->InverseTransformPoint(position) : position;
}

void Transform::SetRotationSilently(const Quaternionf& rotation)
{
    m_LocalRotation = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

// Finds the local scale that comes closest to a given world matrix. With the own scale set to 1,
// the inverse of the current world matrix times the target leaves the missing scale. Under a
// father scaled by 2 a target of 6 gives 6 / 2 = 3. Only the diagonal is kept, so shear is lost,
// and the own rotation has to be set beforehand.
void Transform::SetWorldRotationAndScaleSilently(const Matrix3x3f& rotationAndScale)
{
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    Matrix3x3f product = Multiply(inverse, rotationAndScale);
    m_LocalScale = Vector3f(product.Get(0, 0), product.Get(1, 1), product.Get(2, 2));
    RecalculateScaleType();
}

void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    if (!NearlyEqualDeferred(position, m_LocalPosition))
        SetLocalPositionPending(position);
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    Quaternionf difference = rotation - m_LocalRotation;
    Quaternionf sum = rotation + m_LocalRotation;
    // q and -q are the same rotation.
    if (Dot(difference, difference) > kDeferredEpsilon && Dot(sum, sum) > kDeferredEpsilon)
        SetLocalRotationPending(rotation);
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (!NearlyEqualDeferred(scale, m_LocalScale))
        SetLocalScalePending(scale);
}

// The new value is visible at once to GetPosition, which reads local values. A cached world matrix
// stays as it was until the flush.
void Transform::SetLocalPositionPending(const Vector3f& position)
{
    m_LocalPosition = position;
    m_PendingChanges |= kPositionChanged;
}

void Transform::SetLocalRotationPending(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_PendingChanges |= kRotationChanged;
}

void Transform::SetLocalScalePending(const Vector3f& scale)
{
    m_LocalScale = scale;
    // The type cannot wait for the flush, since InverseTransformPoint reads it together with the
    // scale.
    RecalculateScaleType();
    m_PendingChanges |= kScaleChanged;
}

// Searches downwards for the topmost transforms with pending writes.
void Transform::FlushDeferredChanges()
{
    if (m_PendingChanges != 0)
    {
        // A mask of 0 adds nothing to the pending bits. The call visits the whole subtree and
        // merges what is pending there, so descending further would be wasted.
        SendTransformChanged(0);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->FlushDeferredChanges();
}

// Climbs to the root, applying each father's scale, then rotation, then offset. The own rotation
// and scale play no part. A local x of 3 under a father at 1 with scale 2 gives 3 * 2 + 1 = 7.
Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    for (const Transform* father = m_Father; father; father = father->m_Father)
        position =
            RotateVector(father->m_LocalRotation, Scale(father->m_LocalScale, position)) + father->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    // Each father is multiplied on the left, so the root's rotation is applied last. Scales are
    // ignored, mirrors included.
    for (const Transform* father = m_Father; father; father = father->m_Father)
        rotation = father->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* father = m_Father; father; father = father->m_Father)
    {
        position =
            RotateVector(father->m_LocalRotation, Scale(father->m_LocalScale, position)) + father->m_LocalPosition;
        rotation = father->m_LocalRotation * rotation;
    }
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = point;
    // Starts at this transform and not at its father, so the own scale and rotation apply as well.
    for (const Transform* t = this; t; t = t->m_Father)
        result = RotateVector(t->m_LocalRotation, Scale(t->m_LocalScale, result)) + t->m_LocalPosition;
    return result;
}

// Undoes the levels from the root down, and within a level the offset, then the rotation, then the
// scale, the reverse of TransformPoint. With an offset of 1 and a scale of 2, an x of 7 becomes (7
// - 1) / 2 = 3.
Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    Vector3f local = m_Father ? m_Father->InverseTransformPoint(point) : point;
    local = RotateVector(Conjugate(m_LocalRotation), local - m_LocalPosition);
    if (m_ScaleType != kNoScale)
        local = Scale(local, SafeReciprocal(m_LocalScale));
    return local;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    // Scale and position are left out, so a direction keeps its length.
    return RotateVector(GetRotation(), direction);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f local;
    QuaternionToMatrix3x3(m_LocalRotation, local);
    // Scaling the columns equals multiplying by the scale matrix on the right, so the scale acts
    // before the rotation.
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            local.Get(row, column) *= m_LocalScale[column];
    }
    return m_Father ? Multiply(m_Father->GetWorldRotationAndScale(), local) : local;
}

// Removes the world rotation from the combined matrix. What is left is scale plus any shear from
// rotated children under non-uniform fathers.
Matrix3x3f Transform::GetWorldScaleMatrix() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return Multiply(inverseRotation, GetWorldRotationAndScale());
}

Vector3f Transform::GetWorldScaleLossy() const
{
    Matrix3x3f scale = GetWorldScaleMatrix();
    // The diagonal alone is returned, so shear is dropped; that makes the result lossy.
    return {scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)};
}

Matrix4x4f Transform::GetWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    // The matrix applies no scale, but the position still includes the fathers' scales.
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

// Multiplies the inverses in reverse order: inverse scale, then inverse rotation and offset, then
// the father's inverse on the right.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_ScaleType != kNoScale)
    {
        Matrix4x4f scale;
        scale.SetScale(SafeReciprocal(m_LocalScale));
        // The result is also an input here, so the multiplication has to allow that.
        MultiplyMatrices4x4(scale, matrix, matrix);
    }
    if (m_Father)
        MultiplyMatrices4x4(matrix, m_Father->GetWorldToLocalMatrix(), matrix);
    return matrix;
}

int Transform::GetLocalMatrix(Matrix4x4f& out) const
{
    if (m_ScaleType == kNoScale)
        out.SetTR(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_ScaleType;
}

// Settles the type bits after they were merged with OR. OR cannot cancel two mirrors, so when the
// odd bit is set the chain is walked again and the bits are combined with XOR. Mirrored under
// mirrored gives 1 ^ 1 = 0, not mirrored.
int Transform::CombineTransformType(int bits) const
{
    if (bits & kTransformOddNegativeScale)
    {
        int parity = 0;
        int others = 0;
        for (const Transform* t = this; t; t = t->m_Father)
        {
            parity ^= t->m_ScaleType & kTransformOddNegativeScale;
            others |= t->m_ScaleType & ~kTransformOddNegativeScale;
        }
        bits = (bits & ~kTransformOddNegativeScale) | parity | others;
    }
    // Non-uniform outranks uniform, so a result does not carry both bits.
    if (bits & kTransformNonUniformScale)
        bits &= ~kTransformUniformScale;
    return bits;
}

void Transform::StoreWorldMatrix(const Matrix4x4f& matrix, int type) const
{
    m_CachedWorldMatrix = matrix;
    m_CachedTransformType = uint8_t(type);
    m_WorldMatrixValid = true;
}

// Computes one matrix without storing those of its ancestors, so it needs no list of them and
// works at any depth.
void Transform::ComputeWorldMatrixByWalk() const
{
    Matrix4x4f accumulated;
    int bits = GetLocalMatrix(accumulated);
    for (const Transform* t = m_Father; t; t = t->m_Father)
    {
        if (t->m_WorldMatrixValid)
        {
            // A valid cached matrix already contains everything above it, so the climb can end
            // here.
            MultiplyMatrices4x4(t->m_CachedWorldMatrix, accumulated, accumulated);
            bits |= t->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        bits |= t->GetLocalMatrix(local);
        MultiplyMatrices4x4(local, accumulated, accumulated);
    }
    StoreWorldMatrix(accumulated, CombineTransformType(bits));
}

// Collects transforms without a valid cache, nearest first, and then fills them from the top down.
// In an uncached chain of 40 links, a query for link 39 collects 39 to 9 and has link 8 computed
// by the walk.
int Transform::GetWorldMatrixAndType(Matrix4x4f& out) const
{
    if (!m_WorldMatrixValid)
    {
        const Transform* chain[kMaxWorldMatrixChain];
        int count = 0;
        const Transform* top = this;
        for (; top && !top->m_WorldMatrixValid && count < kMaxWorldMatrixChain; top = top->m_Father)
            chain[count++] = top;
        // The loop stopped at its limit. This ancestor has to be valid before the links below can
        // build on it.
        if (top && !top->m_WorldMatrixValid)
            top->ComputeWorldMatrixByWalk();
        // The topmost link comes first, so each father's cache is valid by the time its child
        // reads it.
        for (int i = count - 1; i >= 0; --i)
        {
            const Transform* level = chain[i];
            Matrix4x4f local;
            int bits = level->GetLocalMatrix(local);
            if (const Transform* father = level->m_Father)
            {
                bits |= father->m_CachedTransformType;
                Matrix4x4f world;
                MultiplyMatrices4x4(father->m_CachedWorldMatrix, local, world);
                level->StoreWorldMatrix(world, level->CombineTransformType(bits));
            }
            else
                level->StoreWorldMatrix(local, level->CombineTransformType(bits));
        }
    }
    out = m_CachedWorldMatrix;
    return m_CachedTransformType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetWorldMatrixAndType(matrix);
    return matrix;
}

void Transform::SendTransformChanged(uint32_t mask)
{
    uint32_t pending = m_PendingChanges;
    // Cleared before any handler runs, so a deferred write made by a handler stays pending for the
    // next flush.
    m_PendingChanges = 0;
    uint32_t combined = mask | pending;
    // A transform with pending writes of its own has changed itself, so the inherited bit is
    // removed from its message: 256 + 8 + 1 is announced as 9. The children still get it through
    // the combined mask.
    uint32_t announced = pending ? combined & ~uint32_t(kInheritedChange) : combined;
    // Invalid before the message goes out, so a handler that asks for this matrix gets a fresh
    // one.
    m_WorldMatrixValid = false;
    m_HasChanged = true;
    GameObject* gameObject = GetGameObjectPtr();
    // A new father has consequences even without receivers of the change message: the active state
    // and the parent message.
    if (gameObject && (m_HasTransformChangedReceivers || (announced & kParentChanged)))
    {
        if (m_HasTransformChangedReceivers)
        {
            MessageData data;
            data.SetData(int(announced), kMessageParameterInt);
            gameObject->SendMessage(kOnTransformChanged, data);
        }
        if (announced & (kParentChanged | kSiblingOrderChanged))
        {
            gameObject->RefreshActiveState();
            SendNoArgumentMessage(gameObject, kOnTransformParentChanged);
        }
    }
    // The position bit is added because a father's rotation or scale moves its children too. A
    // rotation alone, 2, reaches them as 2 + 1 + 256 = 259.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendTransformChanged(combined | kPositionChanged | kInheritedChange);
}

// Runs before a link is changed, so handlers still see the old father.
void Transform::SendBeforeParentChanged()
{
    SendNoArgumentMessage(GetGameObjectPtr(), kOnBeforeTransformParentChanged);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendBeforeParentChanged();
}

void Transform::MarkChangedRecursively()
{
    m_WorldMatrixValid = false;
    m_HasChanged = true;
    for (Transform* child : m_Children)
        child->MarkChangedRecursively();
}

// Climbs from the first transform, so it is true when the second one is that transform or one of
// its ancestors. A null first argument gives false.
bool IsChildOrSameTransform(const Transform* transform, const Transform* other)
{
    for (const Transform* t = transform; t; t = t->GetParent())
    {
        if (t == other)
            return true;
    }
    return false;
}

// Returns true when the father is the wanted one at the end, also if it already was. A refusal
// returns false before any message or link change. The child goes to the end of the new father's
// list.
bool Transform::SetParent(Transform* father, int flags)
{
    if (father == m_Father)
        return true;
    GameObject* gameObject = GetGameObjectPtr();
    GameObject* newFatherObject = father ? father->GetGameObjectPtr() : nullptr;
    GameObject* oldFatherObject = m_Father ? m_Father->GetGameObjectPtr() : nullptr;
    if ((gameObject && gameObject->IsDestroying()) || (newFatherObject && newFatherObject->IsDestroying()))
        return false;
    if ((oldFatherObject && oldFatherObject->IsActivating()) || (newFatherObject && newFatherObject->IsActivating()))
    {
        ReportMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, __FILE__,
                      __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // A father at or below this transform would close a loop, and the climbs to the root would not
    // end.
    if (father && IsChildOrSameTransform(father, this))
        return false;

    bool notify = (flags & kDisableTransformMessage) == 0;
    bool keepWorld = (flags & kWorldPositionStays) != 0;
    if (notify)
        SendBeforeParentChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    RectTransform::SavedPlacement savedPlacement;
    RectTransform* rect = GetClassID() == RectTransform::kClassID ? static_cast<RectTransform*>(this) : nullptr;
    if (keepWorld)
    {
        // World values depend on the father chain, so they have to be read before the links
        // change.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
        if (rect)
            savedPlacement = rect->RememberRectAndPosition();
    }

    if (m_Father)
        m_Father->RemoveChild(this);
    if (father)
        father->m_Children.push_back(this);
    // Set before the silent setters run, because they convert through the new father.
    m_Father = father;

    if (notify)
    {
        if (keepWorld)
        {
            // Rotation goes before scale, because the scale step divides the current rotation out.
            SetPositionAndRotationSilently(worldPosition, worldRotation);
            SetWorldRotationAndScaleSilently(worldRotationAndScale);
            if (rect)
                rect->RestoreRectAndPosition(savedPlacement);
            // The world placement is unchanged, so the father bit alone is announced. In the other
            // case the local values stay and the world placement moves.
            SendTransformChanged(kParentChanged);
        }
        else
            SendTransformChanged(kParentChanged | kTRSChanged);
        SendNoArgumentMessage(oldFatherObject, kOnTransformChildrenChanged);
        SendNoArgumentMessage(newFatherObject, kOnTransformChildrenChanged);
    }
    // Needed for the silent path above all, where no SendTransformChanged has cleared the
    // subtree's caches.
    MarkChangedRecursively();
    return true;
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    if (unsigned(index) < siblings.size() && siblings[size_t(index)] == this)
        return;
    auto current = std::find(siblings.begin(), siblings.end(), this);
    if (current == siblings.end())
        return;
    size_t last = siblings.size() - 1;
    // A negative index turns into a huge unsigned number and so also ends up as the last place.
    size_t target = std::min(size_t(unsigned(index)), last);
    siblings.erase(current);
    // The list is one shorter after the erase, so inserting at the old last index appends. Moving
    // "a" in [a, b, c] to 7 gives target 2, then [b, c], then [b, c, a].
    siblings.insert(siblings.begin() + target, this);
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const dynamic_array<Transform*>& siblings = m_Father->m_Children;
    return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// Leaves the father's list but keeps m_Father, which is still used below to reach the old father's
// game object. A caller that does not destroy the transform has to clear the pointer itself.
void Transform::RemoveFromParent(bool notify)
{
    if (m_Father == nullptr)
        return;
    if (notify && GetGameObjectPtr())
        SendBeforeParentChanged();
    m_Father->RemoveChild(this);
    if (notify)
    {
        SendTransformChanged(kParentChanged);
        SendNoArgumentMessage(m_Father->GetGameObjectPtr(), kOnTransformChildrenChanged);
    }
}

void Transform::RemoveChild(Transform* child)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end())
        m_Children.erase(it);
}

// Returns the end of the list when the child is not there, so compare the result with
// ChildrenEnd().
Transform* const* Transform::FindChild(const Transform* child) const
{
    return std::find(m_Children.begin(), m_Children.end(), child);
}

// The scale type is copied along with the scale it describes. Nothing is announced and the cached
// matrix is not cleared.
void Transform::CopyLocalTRS(const Transform& from)
{
    m_LocalRotation = from.m_LocalRotation;
    m_LocalPosition = from.m_LocalPosition;
    m_LocalScale = from.m_LocalScale;
    m_ScaleType = from.m_ScaleType;
}

void Transform::BroadcastMessage(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(message, data);
    // The same data object is passed down the subtree, so what a handler writes into it is seen by
    // later ones.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessage(message, data);
}

// Puts one transform in the place of another, taking over its father, its children and, on
// request, its local values.
void Transform::MergeTransform(Transform& from, Transform& into, bool copyLocalValues)
{
    if (Transform* father = from.m_Father)
    {
        auto it = std::find(father->m_Children.begin(), father->m_Children.end(), &from);
        // Overwriting the list entry keeps the sibling index. A target that already has a father
        // stays there, and the source is just taken off its list.
        if (into.m_Father == nullptr && it != father->m_Children.end())
        {
            *it = &into;
            into.m_Father = father;
        }
        else
            father->RemoveChild(&from);
    }
    for (Transform* child : from.m_Children)
    {
        if (std::find(into.m_Children.begin(), into.m_Children.end(), child) != into.m_Children.end())
            continue;
        into.m_Children.push_back(child);
        child->m_Father = &into;
    }
    from.m_Children.clear();
    // A RectTransform handles the change message itself and always keeps its receiver flag.
    into.m_HasTransformChangedReceivers =
        from.m_HasTransformChangedReceivers || into.GetClassID() == RectTransform::kClassID;
    if (!copyLocalValues)
        return;
    into.m_LocalPosition = from.m_LocalPosition;
    into.m_LocalRotation = from.m_LocalRotation;
    into.m_LocalScale = from.m_LocalScale;
    // Nothing is sent here; the copied values are announced with the next flush or change.
    into.m_PendingChanges |= kTRSChanged;
    into.RecalculateScaleType();
    // A rectangle derives its local x and y from the anchored position, so the copied x and y have
    // to be stored there too.
    if (into.GetClassID() == RectTransform::kClassID)
        static_cast<RectTransform&>(into).SetAnchoredPosition(Vector2f(from.m_LocalPosition.x, from.m_LocalPosition.y));
}

// Keeps the link at the index and erases later ones, so the caller's loop index stays valid.
// Several extra links lead to one report.
void Transform::RemoveDuplicateChildren(size_t index)
{
    Transform* child = m_Children[index];
    size_t before = m_Children.size();
    for (size_t j = index + 1; j < m_Children.size();)
    {
        if (m_Children[j] == child)
            m_Children.erase(m_Children.begin() + j);
        else
            ++j;
    }
    if (m_Children.size() != before)
        ReportMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                      "from parent",
                      0, __FILE__, __LINE__, kLogModeError, child->GetInstanceID());
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();
    // Zeroing goes before the normalisation, since one NaN would otherwise fill the whole
    // quaternion.
    ZeroNonFinite(&m_LocalRotation.x, 4);
    ZeroNonFinite(&m_LocalPosition.x, 3);
    ZeroNonFinite(&m_LocalScale.x, 3);
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    // The child's father pointer wins over the list: a father that does not list this transform
    // gets it appended.
    if (m_Father && m_Father->FindChild(this) == m_Father->ChildrenEnd())
        m_Father->m_Children.push_back(this);
    // The index moves on only past an entry that is kept; after an erase the next entry has moved
    // into its place.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ReportMessage("CheckConsistency: Transform child can't be loaded", 0, __FILE__, __LINE__, kLogModeError,
                          GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            // Only the list entry goes. The child keeps the father it names.
            m_Children.erase(m_Children.begin() + i);
            ReportMessage("CheckConsistency: Transform child has another parent", 0, __FILE__, __LINE__, kLogModeError,
                          child->GetInstanceID());
            continue;
        }
        RemoveDuplicateChildren(i);
        ++i;
    }
}

// Resolves one name per call and recurses for the rest, so the nesting depth equals the number of
// steps taken.
Transform* FindRelativeTransformWithPath(Transform* transform, const char* path, bool onlyActive)
{
    // The destructor lowers the count on each way out of the function.
    struct NestingGuard
    {
        NestingGuard() { ++gPathNesting; }
        ~NestingGuard() { --gPathNesting; }
    } guard;
    if (gPathNesting > kMaxPathNesting)
        return nullptr;
    // Ends the recursion; it also makes a trailing slash harmless, so "a/" finds "a".
    if (path[0] == '\0')
        return transform;
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);
    // The third character is checked so that a name such as "..x" is still looked up as a child.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        Transform* father = transform->GetParent();
        if (father == nullptr || path[2] == '\0')
            return father;
        return FindRelativeTransformWithPath(father, path + 3, false);
    }
    const char* end = strchr(path, '/');
    size_t length = end ? size_t(end - path) : strlen(path);
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        GameObject* gameObject = child->GetGameObjectPtr();
        // The active check covers this step alone, as the recursive calls pass false.
        if (onlyActive && (gameObject == nullptr || !gameObject->IsActive()))
            continue;
        const char* name = child->GetName();
        // Comparing the length first keeps "Cam" from matching "Camera".
        if (strlen(name) != length || memcmp(name, path, length) != 0)
            continue;
        if (end == nullptr)
            return child;
        // A failed branch does not end the search, so a later sibling of the same name gets its
        // turn.
        if (Transform* found = FindRelativeTransformWithPath(child, end + 1, false))
            return found;
    }
    return nullptr;
}

namespace
{
// Tries each object whose name begins the path and follows the remainder through its children. For
// "Camera", an object "Cam" leaves "era", and one with a child "era" matches.
Transform* FindInActiveList(const ActiveGameObjectList& list, const char* path, bool absolute)
{
    for (GameObject* gameObject = list.first; gameObject; gameObject = gameObject->GetNextActive())
    {
        const char* name = gameObject->GetName();
        size_t length = strlen(name);
        if (strncmp(path, name, length) != 0)
            continue;
        const char* rest = path + length;
        if (*rest == '/')
            ++rest;
        Transform* transform = gameObject->GetTransform();
        // An absolute path has to start at an object without a father.
        if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
            continue;
        if (*rest == '\0' && gameObject->IsActive())
            return transform;
        if (Transform* found = FindRelativeTransformWithPath(transform, rest, true))
            return found;
    }
    return nullptr;
}
} // namespace

Transform* FindActiveTransformWithPath(const char* path)
{
    bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    // Covers an empty path and a lone "/" too, since the slash was skipped above.
    if (path[0] == '\0' || lists == nullptr)
        return nullptr;
    // Tagged objects take precedence over untagged ones of the same name.
    if (Transform* found = FindInActiveList(lists->tagged, path, absolute))
        return found;
    return FindInActiveList(lists->untagged, path, absolute);
}

// Builds the path from the end by putting names in front. The root itself is left out; if it is
// null or not an ancestor, the path starts at the topmost transform.
EngineString CalculateTransformPath(const Transform* transform, const Transform* root)
{
    EngineString path;
    for (const Transform* t = transform; t && t != root; t = t->GetParent())
    {
        if (!path.empty())
            path.insert(0, "/");
        path.insert(0, t->GetName());
    }
    return path;
}

template<class TransferFunction>
void Transform::Serialize(TransferFunction& transfer)
{
    using namespace SceneGraphSerialization;
    Component::Serialize(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransformValueMeta | kMetaVectorValue);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransformValueMeta | kMetaVectorValue);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransformValueMeta | kMetaVectorValue);
    // The scale type is not stored, so reading has to derive it from the scale that was just
    // loaded.
    if constexpr (TransferFunction::IsReading())
        RecalculateScaleType();
    // A clone transfer stops after the local values, so the copy does not take over links to the
    // source's father and children.
    if (transfer.HasFlag(kSerializeClone))
        return;
    transfer.Transfer(m_Children, "m_Children", kOwnedReferenceMeta);
    transfer.Transfer(m_Father, "m_Father", kBackReferenceMeta);
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)
INSTANTIATE_OBJECT_SERIALIZE(Transform)
