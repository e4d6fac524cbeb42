/*
 * Gives engine objects their script-side identity and forwards the rest to native functions.
 * Equals and the header's == and != all go through CompareBaseObjects, which works from two fields
 * the native side writes: the instance ID and the engine object's address. Once that address is
 * cleared, the script object still exists but compares equal to null. Code that needs this rule
 * must use these methods and not a bare pointer test.
 */
#include "Managed/OrvexEngine/Object.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine
{
// Shares the rules of ==, so Equals(nullptr) on a destroyed object is true.
bool Object::Equals(System::Object* other)
{
    return CompareBaseObjects(this, Moxtar::As<Object>(other));
}

System::String* Object::ToString()
{
    return InternalCall<"OrvexEngine.Object::ToString()", System::String*(Object*)>()(this);
}

System::String* Object::get_name()
{
    return InternalCall<"OrvexEngine.Object::get_name()", System::String*(Object*)>()(this);
}

void Object::set_name(System::String* value)
{
    InternalCall<"OrvexEngine.Object::set_name(System.String)", void(Object*, System::String*)>()(this, value);
}

// The value is a plain int32_t in C++, but the signature text must keep the managed enum's name,
// since the function is looked up by that text.
void Object::set_hideFlags(int32_t value)
{
    InternalCall<"OrvexEngine.Object::set_hideFlags(OrvexEngine.HideFlags)", void(Object*, int32_t)>()(this, value);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    // Checked before the native call, so a null original throws an ArgumentException with this
    // message.
    CheckNullArgument(original, u"The Object you want to instantiate is null."_s);
    return Internal_InstantiateSingle(original, position, rotation);
}

Object* Object::Internal_CloneSingle(Object* data)
{
    return InternalCall<"OrvexEngine.Object::Internal_CloneSingle(OrvexEngine.Object)", Object*(Object*)>()(data);
}

Object* Object::Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation)
{
    // The native function takes both structs by reference. The addresses are those of this
    // method's own copies, which live until the call returns, so the caller's values cannot
    // change.
    return InternalCall<"OrvexEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(OrvexEngine.Object,"
                        "OrvexEngine.Vector3&,OrvexEngine.Quaternion&)",
                        Object*(Object*, Vector3*, Quaternion*)>()(data, &position, &rotation);
}

void Object::Destroy(Object* obj, float t)
{
    InternalCall<"OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)", void(Object*, float)>()(obj, t);
}

void Object::DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    InternalCall<"OrvexEngine.Object::DestroyImmediate(OrvexEngine.Object,System.Boolean)", void(Object*, bool)>()(
        obj, allowDestroyingAssets);
}

Moxtar::Array<Object*>* Object::FindObjectsOfType(System::Type* type)
{
    return InternalCall<"OrvexEngine.Object::FindObjectsOfType(System.Type)", Moxtar::Array<Object*>*(System::Type*)>()(
        type);
}

Object* Object::FindObjectOfType(System::Type* type)
{
    // The full array is fetched even though only its first element is used, so this costs as much
    // as FindObjectsOfType. An empty array gives null.
    Moxtar::Array<Object*>* objects = FindObjectsOfType(type);
    return Moxtar::NotNull(objects)->get_Length() > 0 ? (*objects)[0] : nullptr;
}

void Object::DontDestroyOnLoad(Object* target)
{
    InternalCall<"OrvexEngine.Object::DontDestroyOnLoad(OrvexEngine.Object)", void(Object*)>()(target);
}

bool Object::CompareBaseObjects(Object* lhs, Object* rhs)
{
    // Both-null is settled first; otherwise the next test would hand a null lhs to
    // IsNativeObjectAlive.
    if (lhs == nullptr && rhs == nullptr)
        return true;
    // With one side null, the answer is whether the other has been destroyed: an object with ID 42
    // and a cleared address equals null, and a live one does not.
    if (rhs == nullptr)
        return !IsNativeObjectAlive(lhs);
    if (lhs == nullptr)
        return !IsNativeObjectAlive(rhs);
    // Two non-null objects are compared by ID alone, whether or not their engine objects still
    // exist.
    return lhs->m_InstanceID == rhs->m_InstanceID;
}

// Needs a non-null object; callers test for null first, as op_Implicit does.
bool Object::IsNativeObjectAlive(Object* o)
{
    return Moxtar::NotNull(o)->GetCachedPtr() != nullptr;
}

void Object::CheckNullArgument(System::Object* arg, System::String* message)
{
    // A bare pointer test, unlike ==, so a destroyed object that still has its script object does
    // not throw here.
    if (arg == nullptr)
        Moxtar::Throw<System::ArgumentException>(message);
}

static const auto s_Object =
    Moxtar::ClassBuilder<Object>("OrvexEngine.dll", "OrvexEngine", "Object").Constructor<&Object::_ctor>();
} // namespace OrvexEngine
