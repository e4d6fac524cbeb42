#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/IAnimation.h"

#include <cstdint>

class MoxtarBehaviour;
class Transform;

// One animatable field of a class: the CRC-32 of its dotted property path,
// its byte offset inside the object, its kind (kBoundFloat, kBoundBool or
// kBoundScriptObjectReference) and, for a reference, the referenced class.
struct FieldBinding
{
    uint32_t attributeHash;
    int32_t offset;
    int32_t kind;
    int32_t referencedClassID;
};

// The animatable fields of one class, sorted by attribute hash (unsigned),
// held with this header in one allocation.
struct FieldBindingTable
{
    const void* scriptClass;
    int32_t classID;
    uint32_t count;
    FieldBinding* entries;
};

// The first entry with this hash, or null.
const FieldBinding* FindFieldBinding(const FieldBindingTable& table, uint32_t attributeHash);

// Resolves clips' generic bindings to live addresses in the objects below an
// animator, building each class's table of animatable fields once from its
// type tree, and holds the custom bindings other subsystems register.
class AnimationBindingCache
{
public:
    // Custom binding slots, indexed by custom type.
    static constexpr int kCustomBindingCount = 25;

    AnimationBindingCache();
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    // A later registration of the same custom type replaces the slot. The
    // caller keeps the binding.
    void RegisterCustomBinding(int classID, int customType, IAnimationBinding* binding);
    // The binding in the custom slot, or null.
    IAnimationBinding* GetCustomBinding(int customType) const;
    // Fills the binding's attribute, class and custom type from the first
    // custom binding registered for the class (or a base of it) that serves
    // the property path; false when none does.
    bool ParseCustomAttribute(int classID, const char* attribute, bool isObjectReferenceCurve,
                              GenericBinding& binding) const;

    // Both bind the property of the object below `target` (the transform whose
    // path hash is the binding's path) and answer the bound value type; the
    // caller starts with an unbound curve.
    int32_t BindFloat(const GenericBinding& binding, Transform& target, BoundCurve& bound);
    int32_t BindObjectReference(const GenericBinding& binding, Transform& target, BoundCurve& bound);

    // Frees the script tables, which are rebuilt on next use.
    void ClearScriptFieldTables();

private:
    struct Registration
    {
        int classID;
        int customType;
    };

    int32_t BindCustom(const GenericBinding& binding, Transform& target, BoundCurve& bound);
    int32_t BindScriptField(const GenericBinding& binding, Transform& target, BoundCurve& bound,
                            bool isObjectReferenceCurve);
    // The first script behaviour of the target's game object with an
    // instance of the binding's script class (or one derived from it).
    static MoxtarBehaviour* FindScriptBehaviour(const GenericBinding& binding, Transform& target);
    const FieldBindingTable& GetScriptTable(MoxtarBehaviour& behaviour);
    // The class the custom type was last registered for, -1 for none.
    int RegisteredClassOf(int customType) const;
    const FieldBindingTable* GetClassTable(int classID, Object& component);

    dynamic_array<Registration> m_Registrations;
    dynamic_array<IAnimationBinding*> m_CustomBindings;
    dynamic_array<FieldBindingTable*> m_ClassTables;
    dynamic_array<FieldBindingTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// Null before InitializeAnimationBindingCache and after CleanupAnimationBindingCache.
AnimationBindingCache* GetAnimationBindingCache();
void InitializeAnimationBindingCache();
void CleanupAnimationBindingCache();

// Write one value; true when the stored value changed (never for the active
// flag and custom bindings, which notify their own way).
bool SetBoundFloatValue(const BoundCurve& bound, float value);
float GetBoundFloatValue(const BoundCurve& bound);
bool SetBoundObjectReference(const BoundCurve& bound, int32_t instanceID);
int32_t GetBoundObjectReference(const BoundCurve& bound);

// The i-th curve takes the i-th value; each run of changed curves with one
// target wakes that target once with kNotifyAnimatedTarget.
void WriteBoundFloatValues(const BoundCurve* curves, uint32_t count, const float* values);
void WriteBoundObjectReferences(const BoundCurve* curves, uint32_t count, const int32_t* values);

// The AwakeAfterLoad mode that tells an object animation wrote its fields.
constexpr int kNotifyAnimatedTarget = 16;
