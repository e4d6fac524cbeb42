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

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    return GetByReference<"OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix(OrvexEngine.Matrix4x4&)", Matrix4x4>(
        this);
}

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

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    InternalCall<"OrvexEngine.Transform::SetParent(OrvexEngine.Transform,System.Boolean)",
                 void(Transform*, Transform*, bool)>()(this, parent, worldPositionStays);
}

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

namespace
{
const auto s_Transform =
    Moxtar::ClassBuilder<Transform>("OrvexEngine.dll", "OrvexEngine", "Transform").Parent<Component>();
const auto s_RectTransform =
    Moxtar::ClassBuilder<RectTransform>("OrvexEngine.dll", "OrvexEngine", "RectTransform").Parent<Transform>();
const auto s_Enumerator = Moxtar::ClassBuilder<Transform::Enumerator>("OrvexEngine.dll", "", "Enumerator", false)
                              .DeclaredIn<Transform>()
                              .Implements<System::Collections::IEnumerator>()
                              .Constructor<&Transform::Enumerator::_ctor>();
const auto s_Space = Moxtar::ClassBuilder<Space>("OrvexEngine.dll", "OrvexEngine", "Space");
} // namespace
} // namespace OrvexEngine
