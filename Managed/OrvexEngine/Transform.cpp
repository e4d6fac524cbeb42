/*
 * Gives scripts access to an object's place in the scene: position, rotation, scale and parenting
 * for Transform, anchors and size for RectTransform. Plain properties go straight to native
 * functions, with structs passed by address through two small templates. The rectangle helpers are
 * computed here from those properties, by reading the current values, working out new ones and
 * writing them back, so a single call can make several native changes. One static handler, shared
 * by all rectangles, is told when driven properties must be applied again.
 */
#include "Managed/OrvexEngine/Transform.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCall.h"

namespace OrvexEngine
{
namespace
{
// The getters pass a zeroed local by address; the setters pass a copy.
template<InternalCallName Name, class Value, class Self>
Value GetByReference(Self* self)
{
    Value value{};
    InternalCall<Name, void(Self*, Value*)>()(self, &value);
    return value;
}

// Value is deduced from the argument, so setters name only the native, while getters must also
// name the type they return.
template<InternalCallName Name, class Value, class Self>
void SetByReference(Self* self, Value value)
{
    InternalCall<Name, void(Self*, Value*)>()(self, &value);
}
} // namespace

Vector3 Transform::get_position()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_position(OrvexEngine.Vector3&)", Vector3>(this);
}

void Transform::set_position(Vector3 value)
{
    SetByReference<"OrvexEngine.Transform::INTERNAL_set_position(OrvexEngine.Vector3&)">(this, value);
}

Vector3 Transform::get_localPosition()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_localPosition(OrvexEngine.Vector3&)", Vector3>(this);
}

void Transform::set_localPosition(Vector3 value)
{
    SetByReference<"OrvexEngine.Transform::INTERNAL_set_localPosition(OrvexEngine.Vector3&)">(this, value);
}

Quaternion Transform::get_rotation()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_rotation(OrvexEngine.Quaternion&)", Quaternion>(this);
}

void Transform::set_rotation(Quaternion value)
{
    SetByReference<"OrvexEngine.Transform::INTERNAL_set_rotation(OrvexEngine.Quaternion&)">(this, value);
}

Quaternion Transform::get_localRotation()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_localRotation(OrvexEngine.Quaternion&)", Quaternion>(
        this);
}

void Transform::set_localRotation(Quaternion value)
{
    SetByReference<"OrvexEngine.Transform::INTERNAL_set_localRotation(OrvexEngine.Quaternion&)">(this, value);
}

Vector3 Transform::get_localScale()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_localScale(OrvexEngine.Vector3&)", Vector3>(this);
}

void Transform::set_localScale(Vector3 value)
{
    SetByReference<"OrvexEngine.Transform::INTERNAL_set_localScale(OrvexEngine.Vector3&)">(this, value);
}

// Read-only here: there is a getter but no matching setter.
Matrix4x4 Transform::get_worldToLocalMatrix()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix(OrvexEngine.Matrix4x4&)", Matrix4x4>(
        this);
}

// The warning does not stop the change; the parent is set either way. The test is for exactly
// RectTransform, so a plain Transform passes silently.
void Transform::set_parent(Transform* value)
{
    if (GetClass() == Moxtar::TypeOf<RectTransform>())
        Debug::LogWarning(u"Parent of RectTransform is being set with parent property. Consider using the SetParent "
                          u"method instead, with the worldPositionStays argument set to false. This will retain local "
                          u"orientation and scale rather than world orientation and scale, which can prevent common "
                          u"UI scaling issues."_s,
                          this);
    set_parentInternal(value);
}

Transform* Transform::get_parentInternal()
{
    return InternalCall<"OrvexEngine.Transform::get_parentInternal()", Transform*(Transform*)>()(this);
}

void Transform::set_parentInternal(Transform* value)
{
    InternalCall<"OrvexEngine.Transform::set_parentInternal(OrvexEngine.Transform)", void(Transform*, Transform*)>()(
        this, value);
}

// Lets the caller choose whether the world position stays, and never logs the warning of
// set_parent.
void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    InternalCall<"OrvexEngine.Transform::SetParent(OrvexEngine.Transform,System.Boolean)",
                 void(Transform*, Transform*, bool)>()(this, parent, worldPositionStays);
}

// Moves by adding to the world position. In World space a translation of (0, 1, 0) takes (1, 2, 3)
// to (1, 3, 3); for any other space the translation is first turned from the object's own axes
// into world ones, since the sum is made in world coordinates.
void Transform::Translate(Vector3 translation, Space relativeTo)
{
    Vector3 position = get_position();
    if (relativeTo != Space::World)
        translation = TransformDirection(translation);
    set_position(Vector3{position.x + translation.x, position.y + translation.y, position.z + translation.z});
}

Vector3 Transform::TransformDirection(Vector3 direction)
{
    return InternalCall<"OrvexEngine.Transform::INTERNAL_CALL_TransformDirection(OrvexEngine.Transform,"
                        "OrvexEngine.Vector3&)",
                        Vector3(Transform*, Vector3*)>()(this, &direction);
}

// The native gets the address of the by-value parameter, so the caller's vector is not touched.
// GetWorldCorners relies on this for its conversion.
Vector3 Transform::TransformPoint(Vector3 position)
{
    return InternalCall<"OrvexEngine.Transform::INTERNAL_CALL_TransformPoint(OrvexEngine.Transform,"
                        "OrvexEngine.Vector3&)",
                        Vector3(Transform*, Vector3*)>()(this, &position);
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    return InternalCall<"OrvexEngine.Transform::INTERNAL_CALL_InverseTransformPoint(OrvexEngine.Transform,"
                        "OrvexEngine.Vector3&)",
                        Vector3(Transform*, Vector3*)>()(this, &position);
}

int32_t Transform::get_childCount()
{
    return InternalCall<"OrvexEngine.Transform::get_childCount()", int32_t(Transform*)>()(this);
}

Transform* Transform::GetChild(int32_t index)
{
    return InternalCall<"OrvexEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t)>()(this,
                                                                                                            index);
}

void Transform::SetAsFirstSibling()
{
    InternalCall<"OrvexEngine.Transform::SetAsFirstSibling()", void(Transform*)>()(this);
}

void Transform::SetSiblingIndex(int32_t index)
{
    InternalCall<"OrvexEngine.Transform::SetSiblingIndex(System.Int32)", void(Transform*, int32_t)>()(this, index);
}

int32_t Transform::GetSiblingIndex()
{
    return InternalCall<"OrvexEngine.Transform::GetSiblingIndex()", int32_t(Transform*)>()(this);
}

bool Transform::IsChildOf(Transform* parent)
{
    return InternalCall<"OrvexEngine.Transform::IsChildOf(OrvexEngine.Transform)", bool(Transform*, Transform*)>()(
        this, parent);
}

// Each call makes a new enumerator for this transform, so nested loops over the same children do
// not share one object.
System::Collections::IEnumerator* Transform::GetEnumerator()
{
    return Moxtar::New<Enumerator>(this);
}

Rect RectTransform::get_rect()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_rect(OrvexEngine.Rect&)", Rect>(this);
}

Vector2 RectTransform::get_anchorMin()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_anchorMin(OrvexEngine.Vector2&)", Vector2>(this);
}

void RectTransform::set_anchorMin(Vector2 value)
{
    SetByReference<"OrvexEngine.RectTransform::INTERNAL_set_anchorMin(OrvexEngine.Vector2&)">(this, value);
}

Vector2 RectTransform::get_anchorMax()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_anchorMax(OrvexEngine.Vector2&)", Vector2>(this);
}

void RectTransform::set_anchorMax(Vector2 value)
{
    SetByReference<"OrvexEngine.RectTransform::INTERNAL_set_anchorMax(OrvexEngine.Vector2&)">(this, value);
}

Vector2 RectTransform::get_anchoredPosition()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition(OrvexEngine.Vector2&)", Vector2>(
        this);
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    SetByReference<"OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition(OrvexEngine.Vector2&)">(this, value);
}

Vector2 RectTransform::get_sizeDelta()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_sizeDelta(OrvexEngine.Vector2&)", Vector2>(this);
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    SetByReference<"OrvexEngine.RectTransform::INTERNAL_set_sizeDelta(OrvexEngine.Vector2&)">(this, value);
}

Vector2 RectTransform::get_pivot()
{
    return GetByReference<"OrvexEngine.RectTransform::INTERNAL_get_pivot(OrvexEngine.Vector2&)", Vector2>(this);
}

void RectTransform::set_pivot(Vector2 value)
{
    SetByReference<"OrvexEngine.RectTransform::INTERNAL_set_pivot(OrvexEngine.Vector2&)">(this, value);
}

// Each value is read into a local first: the order of the native calls is
// part of the behaviour.
void RectTransform::set_offsetMin(Vector2 value)
{
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    // The bracket is the present lower-left corner relative to the anchors, so offset is how far
    // that corner has to move. Along one axis, with position 50, size 100 and pivot 0.5, the
    // corner is at 0; a value of 10 gives an offset of 10.
    const Vector2 offset = value - (anchoredPosition - Vector2::Scale(sizeDelta, pivot));
    // Moving the lower corner up shrinks the rectangle: 100 - 10 = 90 in the example.
    set_sizeDelta(get_sizeDelta() - offset);
    const Vector2 position = get_anchoredPosition();
    // The pivot point moves by the share of the offset that lies beyond it, which keeps the
    // opposite corner still: 10 * (1 - 0.5) = 5 puts the position at 55, and the corners at 55 -
    // 45 = 10 and 55 + 45 = 100.
    const Vector2 movedBy = Vector2::Scale(offset, Vector2::get_one() - get_pivot());
    set_anchoredPosition(position + movedBy);
}

// The mirror of set_offsetMin: the upper-right corner moves and the lower-left one stays, so the
// size grows with the offset and the pivot weight is not inverted.
void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    // With position 50, size 100 and pivot 0.5 the upper corner is at 100. A value of 120 gives an
    // offset of 20, a size of 120 and a position of 60, so the corners end at 0 and 120.
    const Vector2 offset = value - (anchoredPosition + Vector2::Scale(sizeDelta, Vector2::get_one() - pivot));
    set_sizeDelta(get_sizeDelta() + offset);
    const Vector2 position = get_anchoredPosition();
    const Vector2 movedBy = Vector2::Scale(offset, get_pivot());
    set_anchoredPosition(position + movedBy);
}

// Pins the rectangle to one edge of its parent, at a given distance and size along that edge's
// axis; the other axis keeps its values. An edge code other than 1, 2 or 3 is handled as the left
// edge.
void RectTransform::SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size)
{
    constexpr int32_t kRight = 1, kTop = 2, kBottom = 3;
    // Axis 0 is x and axis 1 is y, as the vector item index expects.
    const int32_t axis = edge == kTop || edge == kBottom ? 1 : 0;
    const bool farEdge = edge == kRight || edge == kTop;
    const float anchor = farEdge ? 1.0f : 0.0f;

    // Each vector is read whole, changed in one component and written back, which preserves the
    // other axis.
    Vector2 anchorMin = get_anchorMin();
    anchorMin.set_Item(axis, anchor);
    set_anchorMin(anchorMin);
    Vector2 anchorMax = get_anchorMax();
    anchorMax.set_Item(axis, anchor);
    set_anchorMax(anchorMax);
    // Both anchors now coincide on this axis, so the parent adds nothing to the size and sizeDelta
    // is the size itself.
    Vector2 sizeDelta = get_sizeDelta();
    sizeDelta.set_Item(axis, size);
    set_sizeDelta(sizeDelta);
    Vector2 anchoredPosition = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(axis);
    // The position is that of the pivot, measured from the anchored edge. With inset 10, size 100
    // and pivot 0.5 a near edge gives 10 + 50 = 60, and a far edge gives -10 - 50 = -60, since the
    // rectangle then lies on the negative side of its anchor.
    anchoredPosition.set_Item(axis, farEdge ? -inset - (1.0f - pivot) * size : inset + size * pivot);
    set_anchoredPosition(anchoredPosition);
}

// Sets the size along one axis without moving the anchors. sizeDelta holds just the difference
// from the span between the anchors: in a parent 400 wide with anchors at 0.25 and 0.75 the span
// is 200, so a size of 300 stores 100 and a size of 150 stores -50.
void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size)
{
    Vector2 sizeDelta = get_sizeDelta();
    const Vector2 parentSize = GetParentSize();
    const Vector2 anchorMax = get_anchorMax();
    const Vector2 anchorMin = get_anchorMin();
    sizeDelta.set_Item(axis, size - parentSize.get_Item(axis) * (anchorMax.get_Item(axis) - anchorMin.get_Item(axis)));
    set_sizeDelta(sizeDelta);
}

Vector2 RectTransform::GetParentSize()
{
    // The cast yields null for a parent that is not a RectTransform. The size then counts as zero,
    // and SetSizeWithCurrentAnchors stores the requested size unchanged.
    auto* parent = Moxtar::As<RectTransform>(get_parentInternal());
    if (!Object::op_Implicit(parent))
        return Vector2::get_zero();
    return parent->get_rect().get_size();
}

// Writes the corners in the order lower left, upper left, upper right, lower right, with z at 0. A
// null or too short array is reported and left as it is; in a longer one the elements after the
// fourth are not touched.
void RectTransform::GetLocalCorners(Moxtar::Array<Vector3>* fourCornersArray)
{
    if (fourCornersArray == nullptr || fourCornersArray->get_Length() < 4)
    {
        Debug::LogError(u"GetLocalCorners needs an array of four corners."_s);
        return;
    }
    const Rect rect = get_rect();
    const float x = rect.x, y = rect.y, xMax = rect.get_xMax(), yMax = rect.get_yMax();
    Moxtar::Array<Vector3>& corners = *fourCornersArray;
    corners[0] = Vector3{x, y, 0.0f};
    corners[1] = Vector3{x, yMax, 0.0f};
    corners[2] = Vector3{xMax, yMax, 0.0f};
    corners[3] = Vector3{xMax, y, 0.0f};
}

void RectTransform::GetWorldCorners(Moxtar::Array<Vector3>* fourCornersArray)
{
    // Checked here as well, though GetLocalCorners has the same test: that one only logs and
    // returns, and the loop below would still index the array.
    if (fourCornersArray == nullptr || fourCornersArray->get_Length() < 4)
    {
        Debug::LogError(u"GetWorldCorners needs an array of four corners."_s);
        return;
    }
    // The caller's array first holds the local corners, and each is then replaced by its world
    // position, so no second array is needed.
    GetLocalCorners(fourCornersArray);
    Transform* transform = get_transform();
    Moxtar::Array<Vector3>& corners = *fourCornersArray;
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = transform->TransformPoint(corners[i]);
}

// Stays null while nobody has subscribed.
RectTransform::DrivenPropertiesHandler* RectTransform::drivenPropertiesHandler = nullptr;

void RectTransform::add_drivenPropertiesHandler(DrivenPropertiesHandler* value)
{
    Moxtar::AddHandler(drivenPropertiesHandler, value);
}

void RectTransform::remove_drivenPropertiesHandler(DrivenPropertiesHandler* value)
{
    Moxtar::RemoveHandler(drivenPropertiesHandler, value);
}

// Does nothing without a subscriber. It is also registered by name below, which makes it reachable
// through the script runtime.
void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    if (drivenPropertiesHandler != nullptr)
        drivenPropertiesHandler->Invoke(driven);
}

Moxtar::Class* RectTransform::DrivenPropertiesHandler::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<DrivenPropertiesHandler>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "DrivenPropertiesHandler", 0));
    // Stores the address of the type lookup function and not its result, so building this class
    // does not itself ask for the RectTransform class.
    klass->m_DeclaringType = &Moxtar::TypeOf<RectTransform>;
    return klass;
}

namespace
{
const auto s_Transform =
    Moxtar::ClassBuilder<Transform>("OrvexEngine.dll", "OrvexEngine", "Transform").Parent<Component>();
const auto s_RectTransform =
    Moxtar::ClassBuilder<RectTransform>("OrvexEngine.dll", "OrvexEngine", "RectTransform")
        .Parent<Transform>()
        .StaticField("drivenPropertiesHandler", &RectTransform::drivenPropertiesHandler, Moxtar::kFieldPrivate)
        .Method<&RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties");
const auto s_DrivenPropertiesTracker =
    Moxtar::ClassBuilder<DrivenPropertiesTracker>("OrvexEngine.dll", "OrvexEngine", "DrivenPropertiesTracker");
// Registered as a type nested in Transform, together with the IEnumerator interface under which
// GetEnumerator returns it.
const auto s_Enumerator = Moxtar::ClassBuilder<Transform::Enumerator>("OrvexEngine.dll", "", "Enumerator", false)
                              .DeclaredIn<Transform>()
                              .Implements<System::Collections::IEnumerator>()
                              .Constructor<&Transform::Enumerator::_ctor>();
const auto s_Space = Moxtar::ClassBuilder<Space>("OrvexEngine.dll", "OrvexEngine", "Space");
} // namespace
} // namespace OrvexEngine
