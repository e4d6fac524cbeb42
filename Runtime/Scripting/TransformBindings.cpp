/*
 * Connects script calls on Transform and RectTransform objects to their native counterparts. A
 * call arrives with the script object as self, one of two helpers turns it into a native reference
 * or leaves by exception, and a thin function then reads or writes through that reference.
 * Properties cross the border through a value pointer, while the CALL natives return their vector
 * by value. Parents and children go back as script objects. No state is kept here between calls;
 * the two register functions at the end hand the tables of names and functions to the registry.
 */
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Shared entry step of the Transform natives. The converted pointer is dereferenced at once, so
// callers get a reference and need no null test of their own; a self without a native object has
// to end in the conversion's exception.
Transform& TransformOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Transform>(self);
}

// Same contract as TransformOf, but asks for the RectTransform type, so the rectangle natives can
// reach members that a plain Transform reference does not offer.
RectTransform& RectTransformOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<RectTransform>(self);
}

void Transform_INTERNAL_get_position(ScriptObject* self, Vector3f* value)
{
    *value = TransformOf(self).GetPosition();
}

// As in the other setters, value is read without a null test, so it must point to a complete
// vector for the length of the call.
void Transform_INTERNAL_set_position(ScriptObject* self, const Vector3f* value)
{
    TransformOf(self).SetPosition(*value);
}

void Transform_INTERNAL_get_localPosition(ScriptObject* self, Vector3f* value)
{
    *value = TransformOf(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(ScriptObject* self, const Vector3f* value)
{
    TransformOf(self).SetLocalPosition(*value);
}

void Transform_INTERNAL_get_rotation(ScriptObject* self, Quaternionf* value)
{
    *value = TransformOf(self).GetRotation();
}

// The quaternion goes on exactly as the script gave it; this layer does not normalise it.
void Transform_INTERNAL_set_rotation(ScriptObject* self, const Quaternionf* value)
{
    TransformOf(self).SetRotation(*value);
}

void Transform_INTERNAL_get_localRotation(ScriptObject* self, Quaternionf* value)
{
    *value = TransformOf(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(ScriptObject* self, const Quaternionf* value)
{
    TransformOf(self).SetLocalRotation(*value);
}

void Transform_INTERNAL_get_localScale(ScriptObject* self, Vector3f* value)
{
    *value = TransformOf(self).GetLocalScale();
}

// Scale is offered in local form only: unlike position and rotation, it has no world counterpart
// in the table below.
void Transform_INTERNAL_set_localScale(ScriptObject* self, const Vector3f* value)
{
    TransformOf(self).SetLocalScale(*value);
}

// The native parent pointer goes straight into the wrapper call. There is no branch here for a
// transform without a parent, so that case is left to GetOrCreateScriptObject.
ScriptObject* Transform_get_parentInternal(ScriptObject* self)
{
    return GetOrCreateScriptObject(TransformOf(self).GetParent());
}

// A null or destroyed parent makes the transform a root, without an exception.
void SetParentOf(ScriptObject* self, ScriptObject* parent, int flags)
{
    // Only self uses the throwing conversion. The parent is read through its cached pointer
    // because null is a valid argument here; with TransformOf, detaching a transform would raise
    // an exception. The static_cast checks no type at run time, so parent must be a Transform
    // object.
    TransformOf(self).SetParent(static_cast<Transform*>(ScriptObjectCachedPtr(parent)), flags);
}

// Assigning the property has no flag to pass, so it behaves like SetParent with worldPositionStays
// set to true.
void Transform_set_parentInternal(ScriptObject* self, ScriptObject* parent)
{
    SetParentOf(self, parent, kWorldPositionStays);
}

void Transform_SetParent(ScriptObject* self, ScriptObject* parent, bool worldPositionStays)
{
    // The script's bool selects one of two flag values: true gives kWorldPositionStays, false
    // gives kLocalValuesStay.
    SetParentOf(self, parent, worldPositionStays ? kWorldPositionStays : kLocalValuesStay);
}

void Transform_INTERNAL_get_worldToLocalMatrix(ScriptObject* self, Matrix4x4f* value)
{
    *value = TransformOf(self).GetWorldToLocalMatrix();
}

// The input is only read and the result comes back by value, unlike the property getters, which
// write through a pointer.
Vector3f Transform_INTERNAL_CALL_TransformDirection(ScriptObject* self, const Vector3f* direction)
{
    return TransformOf(self).TransformDirection(*direction);
}

Vector3f Transform_INTERNAL_CALL_TransformPoint(ScriptObject* self, const Vector3f* point)
{
    return TransformOf(self).TransformPoint(*point);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(ScriptObject* self, const Vector3f* point)
{
    return TransformOf(self).InverseTransformPoint(*point);
}

int32_t Transform_get_childCount(ScriptObject* self)
{
    return TransformOf(self).GetChildCount();
}

// Same native call as SetSiblingIndex with index 0, including the second argument, so the two have
// to change together.
void Transform_SetAsFirstSibling(ScriptObject* self)
{
    TransformOf(self).SetSiblingIndex(0, true);
}

// The index reaches the transform as given; no range is applied here, in contrast to GetChild.
void Transform_SetSiblingIndex(ScriptObject* self, int32_t index)
{
    TransformOf(self).SetSiblingIndex(index, true);
}

int32_t Transform_GetSiblingIndex(ScriptObject* self)
{
    return TransformOf(self).GetSiblingIndex();
}

bool Transform_IsChildOf(ScriptObject* self, ScriptObject* parent)
{
    // Both objects go through the throwing conversion, so a null parent is not treated as a root
    // here the way SetParentOf treats it.
    return IsChildOrSameTransform(&TransformOf(self), &TransformOf(parent));
}

ScriptObject* Transform_GetChild(ScriptObject* self, int32_t index)
{
    Transform& transform = TransformOf(self);
    // With three children, 0 to 2 pass while -1 and 3 raise; without children every index raises.
    // The check must come before GetChild, and it relies on the raise not returning, since no
    // return follows it.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseOrvexException("Transform child out of bounds");
    return GetOrCreateScriptObject(transform.GetChild(index));
}

void RectTransform_INTERNAL_get_rect(ScriptObject* self, Rectf* value)
{
    *value = RectTransformOf(self).GetRect();
}

// The rectangle's pairs: a getter reads the field, a setter goes through the
// transform so that only a change marks the layout.
template<const Vector2f& (RectTransform::*Get)() const>
void GetRectPair(ScriptObject* self, Vector2f* value)
{
    *value = (RectTransformOf(self).*Get)();
}

// The setter is a template argument rather than a parameter, so each instantiation is a separate
// function with the plain (self, value) signature that the table needs.
template<void (RectTransform::*Set)(const Vector2f&)>
void SetRectPair(ScriptObject* self, const Vector2f* value)
{
    (RectTransformOf(self).*Set)(*value);
}
} // namespace

// Each entry pairs a script-side name with its native. A new native needs both the function above
// and a line here, and the name must match the script declaration exactly.
void RegisterTransformBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Transform::INTERNAL_get_position", &Transform_INTERNAL_get_position},
        {"OrvexEngine.Transform::INTERNAL_set_position", &Transform_INTERNAL_set_position},
        {"OrvexEngine.Transform::INTERNAL_get_localPosition", &Transform_INTERNAL_get_localPosition},
        {"OrvexEngine.Transform::INTERNAL_set_localPosition", &Transform_INTERNAL_set_localPosition},
        {"OrvexEngine.Transform::INTERNAL_get_rotation", &Transform_INTERNAL_get_rotation},
        {"OrvexEngine.Transform::INTERNAL_set_rotation", &Transform_INTERNAL_set_rotation},
        {"OrvexEngine.Transform::INTERNAL_get_localRotation", &Transform_INTERNAL_get_localRotation},
        {"OrvexEngine.Transform::INTERNAL_set_localRotation", &Transform_INTERNAL_set_localRotation},
        {"OrvexEngine.Transform::INTERNAL_get_localScale", &Transform_INTERNAL_get_localScale},
        {"OrvexEngine.Transform::INTERNAL_set_localScale", &Transform_INTERNAL_set_localScale},
        {"OrvexEngine.Transform::get_parentInternal", &Transform_get_parentInternal},
        {"OrvexEngine.Transform::set_parentInternal", &Transform_set_parentInternal},
        {"OrvexEngine.Transform::SetParent", &Transform_SetParent},
        {"OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix", &Transform_INTERNAL_get_worldToLocalMatrix},
        {"OrvexEngine.Transform::INTERNAL_CALL_TransformDirection", &Transform_INTERNAL_CALL_TransformDirection},
        {"OrvexEngine.Transform::INTERNAL_CALL_TransformPoint", &Transform_INTERNAL_CALL_TransformPoint},
        {"OrvexEngine.Transform::INTERNAL_CALL_InverseTransformPoint", &Transform_INTERNAL_CALL_InverseTransformPoint},
        {"OrvexEngine.Transform::get_childCount", &Transform_get_childCount},
        {"OrvexEngine.Transform::SetAsFirstSibling", &Transform_SetAsFirstSibling},
        {"OrvexEngine.Transform::SetSiblingIndex", &Transform_SetSiblingIndex},
        {"OrvexEngine.Transform::GetSiblingIndex", &Transform_GetSiblingIndex},
        {"OrvexEngine.Transform::IsChildOf", &Transform_IsChildOf},
        {"OrvexEngine.Transform::GetChild", &Transform_GetChild},
    });
}

// The rect entry has a getter only; scripts change the rectangle through the five pairs below it,
// each with a getter and a setter.
void RegisterRectTransformBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.RectTransform::INTERNAL_get_rect", &RectTransform_INTERNAL_get_rect},
        {"OrvexEngine.RectTransform::INTERNAL_get_anchorMin", &GetRectPair<&RectTransform::GetAnchorMin>},
        {"OrvexEngine.RectTransform::INTERNAL_set_anchorMin", &SetRectPair<&RectTransform::SetAnchorMin>},
        {"OrvexEngine.RectTransform::INTERNAL_get_anchorMax", &GetRectPair<&RectTransform::GetAnchorMax>},
        {"OrvexEngine.RectTransform::INTERNAL_set_anchorMax", &SetRectPair<&RectTransform::SetAnchorMax>},
        {"OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition", &GetRectPair<&RectTransform::GetAnchoredPosition>},
        {"OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition", &SetRectPair<&RectTransform::SetAnchoredPosition>},
        {"OrvexEngine.RectTransform::INTERNAL_get_sizeDelta", &GetRectPair<&RectTransform::GetSizeDelta>},
        {"OrvexEngine.RectTransform::INTERNAL_set_sizeDelta", &SetRectPair<&RectTransform::SetSizeDelta>},
        {"OrvexEngine.RectTransform::INTERNAL_get_pivot", &GetRectPair<&RectTransform::GetPivot>},
        {"OrvexEngine.RectTransform::INTERNAL_set_pivot", &SetRectPair<&RectTransform::SetPivot>},
    });
}
