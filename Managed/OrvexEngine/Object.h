#pragma once

#include "Managed/OrvexEngine/EngineValues.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace OrvexEngine
{
using Moxtar::CastTo;

// Every engine object's script object. The native side writes the instance
// ID and the address of the engine object; the address is cleared when the
// engine object is destroyed, and from then on the object behaves as null.
class Object : public System::Object
{
public:
    void _ctor() {}

    int32_t GetInstanceID() { return m_InstanceID; }
    int32_t GetHashCode() override { return m_InstanceID; }
    void* GetCachedPtr() { return m_CachedPtr; }
    bool Equals(System::Object* other) override;
    System::String* ToString() override;

    System::String* get_name();
    void set_name(System::String* value);
    void set_hideFlags(int32_t value);

    // The copy of an object, or of a game object with its hierarchy.
    template<class T>
    static T* Instantiate(T* original)
    {
        CheckNullArgument(original, u"The Object you want to instantiate is null."_s);
        return CastTo<T>(Internal_CloneSingle(original));
    }
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* Internal_CloneSingle(Object* data);
    static Object* Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation);
    static void Destroy(Object* obj, float t = 0.0f);
    static void DestroyImmediate(Object* obj, bool allowDestroyingAssets = false);
    static Moxtar::Array<Object*>* FindObjectsOfType(System::Type* type);
    static Object* FindObjectOfType(System::Type* type);
    static void DontDestroyOnLoad(Object* target);

    static bool CompareBaseObjects(Object* lhs, Object* rhs);
    static bool IsNativeObjectAlive(Object* o);
    static bool op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }
    static bool op_Implicit(Object* exists) { return exists != nullptr && IsNativeObjectAlive(exists); }
    static void CheckNullArgument(System::Object* arg, System::String* message);

    int32_t m_InstanceID;
    void* m_CachedPtr;
};

// The System.Type object of a script class, as `typeof(T)` gives it.
template<class T>
System::Type* TypeOf()
{
    return Moxtar::TypeOf<T>()->GetTypeObject();
}

} // namespace OrvexEngine
