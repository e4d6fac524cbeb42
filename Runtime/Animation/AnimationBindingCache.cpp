#include "Runtime/Animation/AnimationBindingCache.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptClassIDs.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
AnimationBindingCache* gAnimationBindingCache = nullptr;

// Type-tree meta flags read by the field walk.
constexpr uint32_t kMetaNotAnimatable = 0x800000u;
constexpr uint32_t kMetaIntegerIsBool = 0x100u;

// A bool curve value counts as true beyond this distance from zero.
constexpr float kBoolThreshold = 0.001f;

bool IsTrueCurveValue(float value)
{
    return value > kBoolThreshold || value < -kBoolThreshold;
}

uint32_t HashText(uint32_t running, const char* text)
{
    return CRC32Update(running, text, std::strlen(text));
}

// Extends a running property-path hash by "." and the name; the first name
// takes no separator.
uint32_t AppendPropertyHash(uint32_t running, const char* name)
{
    if (running != CRC32Begin())
        running = HashText(running, ".");
    return HashText(running, name);
}

int32_t AnimatableFieldKind(const TypeTreeIterator& node)
{
    if ((node.Node().m_MetaFlag & kMetaNotAnimatable) != 0)
        return kUnbound;
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBoundFloat;
    if (std::strcmp(type, "bool") == 0 ||
        (std::strcmp(type, "UInt8") == 0 && (node.Node().m_MetaFlag & kMetaIntegerIsBool) != 0))
        return kBoundBool;
    return kUnbound;
}

// The field of the name in the script class or the classes it derives from.
const ScriptField* FindScriptField(ScriptClass* klass, const char* name)
{
    for (; klass != nullptr; klass = ScriptClassParent(klass))
        if (const ScriptField* field = ScriptClassFieldFromName(klass, name))
            return field;
    return nullptr;
}

// A script field holding an engine object of a class the curves can name:
// its entry, with the field's offset in the instance and the class.
bool ScriptReferenceField(ScriptClass* scriptClass, const char* name, uint32_t hash, FieldBinding& entry)
{
    const ScriptField* field = FindScriptField(scriptClass, name);
    if (field == nullptr || ScriptTypeCode(ScriptFieldType(field)) != Moxtar::kTypeClass)
        return false;
    const int classID = ClassIDForScriptClass(ScriptTypeToClass(ScriptFieldType(field)));
    const int32_t offset = ScriptFieldOffset(field);
    if (classID == -1 || classID == 0 || classID == ClassID::MoxtarBehaviour || offset == -1)
        return false;
    entry = {hash, offset, kBoundScriptObjectReference, classID};
    return true;
}

// What the walk collects: the fields of the native object, or with a script
// class those of its script instance (offsets with the secondary bit).
struct FieldWalk
{
    ScriptClass* scriptClass;
    dynamic_array<FieldBinding>& entries;
};

void CollectAnimatableFields(const TypeTreeIterator& node, uint32_t parentHash, bool topLevel, FieldWalk& walk)
{
    const uint32_t running = AppendPropertyHash(parentHash, node.Name());
    const int32_t offset = node.ByteOffset();
    const bool inScript = (uint32_t(offset) & kSecondaryByteOffsetBit) != 0;
    if (inScript == (walk.scriptClass != nullptr))
    {
        const int32_t kind = AnimatableFieldKind(node);
        const uint32_t hash = CRC32Finish(running);
        FieldBinding reference;
        if (kind != kUnbound && offset != -1)
            walk.entries.push_back({hash, int32_t(uint32_t(offset) & ~kSecondaryByteOffsetBit), kind, -1});
        else if (walk.scriptClass != nullptr && topLevel &&
                 ScriptReferenceField(walk.scriptClass, node.Name(), hash, reference))
            walk.entries.push_back(reference);
    }
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectAnimatableFields(child, running, false, walk);
}

// With a script instance the table holds the instance's fields, else the
// object's native ones.
FieldBindingTable* BuildFieldBindingTable(int classID, ScriptObject* instance, ScriptClass* scriptClass, Object& target)
{
    TypeTree tree;
    if (instance != nullptr)
        GenerateTypeTree(target, tree, 0, instance, size_t(ScriptClassInstanceSize(scriptClass)));
    else
        GenerateTypeTree(target, tree, 0);
    dynamic_array<FieldBinding> entries(kMemTempAlloc);
    FieldWalk walk{instance != nullptr ? scriptClass : nullptr, entries};
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectAnimatableFields(child, CRC32Begin(), true, walk);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FieldBinding& a, const FieldBinding& b) { return a.attributeHash < b.attributeHash; });

    void* block =
        AllocateWithLabel(sizeof(FieldBindingTable) + entries.size() * sizeof(FieldBinding), 16, kMemAnimation);
    FieldBindingTable* table = new (block) FieldBindingTable();
    table->scriptClass = walk.scriptClass;
    table->classID = classID;
    table->count = uint32_t(entries.size());
    table->entries = reinterpret_cast<FieldBinding*>(table + 1);
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(FieldBinding));
    return table;
}

void FreeTable(FieldBindingTable* table)
{
    if (table != nullptr)
        FreeWithLabel(table, kMemAnimation);
}

void Unbind(BoundCurve& bound)
{
    bound = BoundCurve();
}
} // namespace

const FieldBinding* FindFieldBinding(const FieldBindingTable& table, uint32_t attributeHash)
{
    const FieldBinding* begin = table.entries;
    const FieldBinding* end = begin + table.count;
    const FieldBinding* found = std::lower_bound(
        begin, end, attributeHash, [](const FieldBinding& entry, uint32_t key) { return entry.attributeHash < key; });
    return found != end && found->attributeHash == attributeHash ? found : nullptr;
}

AnimationBindingCache::AnimationBindingCache()
    : m_CustomBindings(size_t(kCustomBindingCount), nullptr), m_ClassTables(size_t(kClassCount), nullptr),
      m_IsActiveHash(CRC32Finish(HashText(CRC32Begin(), "m_IsActive")))
{
}

AnimationBindingCache::~AnimationBindingCache()
{
    for (FieldBindingTable* table : m_ClassTables)
        FreeTable(table);
    ClearScriptFieldTables();
}

void AnimationBindingCache::RegisterCustomBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType <= 0 || customType >= kCustomBindingCount)
        return;
    m_Registrations.push_back({classID, customType});
    m_CustomBindings[size_t(customType)] = binding;
}

bool AnimationBindingCache::ParseCustomAttribute(int classID, const char* attribute, bool isObjectReferenceCurve,
                                                 GenericBinding& binding) const
{
    for (const Registration& registration : m_Registrations)
    {
        const IAnimationBinding* custom = m_CustomBindings[size_t(registration.customType)];
        if (custom != nullptr && IsDerivedFrom(classID, registration.classID) &&
            custom->ParseAttribute(attribute, isObjectReferenceCurve, binding))
            return true;
    }
    return false;
}

int AnimationBindingCache::RegisteredClassOf(int customType) const
{
    for (size_t i = m_Registrations.size(); i-- > 0;)
        if (m_Registrations[i].customType == customType)
            return m_Registrations[i].classID;
    return -1;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int customType) const
{
    return customType > 0 && customType < kCustomBindingCount ? m_CustomBindings[size_t(customType)] : nullptr;
}

void AnimationBindingCache::ClearScriptFieldTables()
{
    for (FieldBindingTable* table : m_ScriptTables)
        FreeTable(table);
    m_ScriptTables.clear();
}

const FieldBindingTable* AnimationBindingCache::GetClassTable(int classID, Object& component)
{
    FieldBindingTable*& table = m_ClassTables[size_t(classID)];
    if (table == nullptr)
        table = BuildFieldBindingTable(classID, nullptr, nullptr, component);
    return table;
}

int32_t AnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& target, BoundCurve& bound)
{
    // A stored custom type outside the slots binds nothing.
    if (binding.customType >= kCustomBindingCount)
        return kBoundValueNone;
    IAnimationBinding* custom = m_CustomBindings[binding.customType];
    GameObject* gameObject = target.GetGameObjectPtr();
    Object* component = binding.classID == ClassID::MoxtarBehaviour ? FindScriptBehaviour(binding, target)
                        : gameObject != nullptr                     ? gameObject->FindComponentOfClass(binding.classID)
                                                                    : nullptr;
    // A stored binding may pair a custom type with any class: the binding
    // serves only components of the class it was registered for.
    if (custom == nullptr || component == nullptr ||
        !IsDerivedFrom(component->GetClassID(), RegisteredClassOf(binding.customType)))
        return kBoundValueNone;
    BoundCurve temporary;
    temporary.kind = binding.customType;
    temporary.target = component;
    const int32_t type = custom->BindValue(*component, binding, temporary);
    if (type == kBoundValueNone)
        return kBoundValueNone;
    bound.value = temporary.value;
    bound.kind = temporary.kind;
    bound.binding = custom;
    bound.target = component;
    return type;
}

MoxtarBehaviour* AnimationBindingCache::FindScriptBehaviour(const GenericBinding& binding, Transform& target)
{
    const Object* script = PPtrToObject(binding.script.GetInstanceID());
    GameObject* gameObject = target.GetGameObjectPtr();
    if (script == nullptr || !IsDerivedFrom(script->GetClassID(), ClassID::MoxtarScript) || gameObject == nullptr)
        return nullptr;
    ScriptClass* scriptClass = static_cast<const MoxtarScript*>(script)->GetScriptClass();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != ClassID::MoxtarBehaviour)
            continue;
        MoxtarBehaviour& behaviour = *static_cast<MoxtarBehaviour*>(component);
        ScriptClass* running = behaviour.GetScriptClass();
        if (behaviour.GetInstance() != nullptr && scriptClass != nullptr && running != nullptr &&
            (running == scriptClass || ScriptClassIsSubclassOf(running, scriptClass)))
            return &behaviour;
    }
    return nullptr;
}

const FieldBindingTable& AnimationBindingCache::GetScriptTable(MoxtarBehaviour& behaviour)
{
    ScriptClass* scriptClass = behaviour.GetScriptClass();
    for (const FieldBindingTable* table : m_ScriptTables)
        if (table->scriptClass == scriptClass)
            return *table;
    m_ScriptTables.push_back(
        BuildFieldBindingTable(ClassID::MoxtarBehaviour, behaviour.GetInstance(), scriptClass, behaviour));
    return *m_ScriptTables.back();
}

int32_t AnimationBindingCache::BindScriptField(const GenericBinding& binding, Transform& target, BoundCurve& bound,
                                               bool isObjectReferenceCurve)
{
    MoxtarBehaviour* behaviour = FindScriptBehaviour(binding, target);
    const FieldBinding* field =
        behaviour != nullptr ? FindFieldBinding(GetScriptTable(*behaviour), binding.attribute) : nullptr;
    // Float curves drive float and bool fields, object-reference curves reference fields.
    if (field == nullptr || (field->kind == kBoundScriptObjectReference) != isObjectReferenceCurve)
    {
        Unbind(bound);
        return kBoundValueNone;
    }
    bound.target = behaviour;
    bound.value = reinterpret_cast<char*>(behaviour->GetInstance()) + field->offset;
    bound.kind = field->kind;
    bound.referencedClassID = field->referencedClassID;
    switch (field->kind)
    {
    case kBoundFloat: return kBoundValueFloat;
    case kBoundBool: return kBoundValueBool;
    default: return field->referencedClassID;
    }
}

int32_t AnimationBindingCache::BindFloat(const GenericBinding& binding, Transform& target, BoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, target, bound);
    switch (binding.classID)
    {
    case ClassID::MoxtarBehaviour: return BindScriptField(binding, target, bound, false);
    case ClassID::Animator: return kBoundValueFloat;
    case ClassID::GameObject:
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || target.GetGameObjectPtr() == nullptr)
            return kBoundValueNone;
        bound.value = nullptr;
        bound.kind = kBoundGameObjectActive;
        bound.target = target.GetGameObjectPtr();
        return kBoundValueBool;
    default: break;
    }
    // A stored class ID outside the class tables binds nothing.
    if (binding.classID >= kClassCount)
        return kBoundValueNone;
    GameObject* gameObject = target.GetGameObjectPtr();
    Object* component = gameObject != nullptr ? gameObject->FindComponentOfClass(binding.classID) : nullptr;
    if (component == nullptr)
        return kBoundValueNone;
    const FieldBinding* field = FindFieldBinding(*GetClassTable(binding.classID, *component), binding.attribute);
    if (field == nullptr || field->kind == kBoundScriptObjectReference)
    {
        Unbind(bound);
        return kBoundValueNone;
    }
    bound.target = component;
    bound.value = reinterpret_cast<uint8_t*>(component) + field->offset;
    bound.kind = field->kind;
    return field->kind == kBoundFloat ? kBoundValueFloat : kBoundValueBool;
}

int32_t AnimationBindingCache::BindObjectReference(const GenericBinding& binding, Transform& target, BoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, target, bound);
    if (binding.classID == ClassID::MoxtarBehaviour)
        return BindScriptField(binding, target, bound, true);
    return kBoundValueNone;
}

AnimationBindingCache* GetAnimationBindingCache()
{
    return gAnimationBindingCache;
}

namespace
{
// The script tables point into the script classes' layouts: a new script
// domain has new classes, so the tables are made again on next use.
void ClearCachedScriptFieldTables()
{
    if (gAnimationBindingCache != nullptr)
        gAnimationBindingCache->ClearScriptFieldTables();
}
} // namespace

void InitializeAnimationBindingCache()
{
    if (gAnimationBindingCache != nullptr)
        return;
    void* storage = AllocateWithLabel(sizeof(AnimationBindingCache), 16, kMemAnimation);
    gAnimationBindingCache = new (storage) AnimationBindingCache();
    GetGlobalCallbacks().scriptDomainReloaded.Register(&ClearCachedScriptFieldTables);
}

void CleanupAnimationBindingCache()
{
    if (gAnimationBindingCache == nullptr)
        return;
    GetGlobalCallbacks().scriptDomainReloaded.Unregister(&ClearCachedScriptFieldTables);
    gAnimationBindingCache->~AnimationBindingCache();
    FreeWithLabel(gAnimationBindingCache, kMemAnimation);
    gAnimationBindingCache = nullptr;
}

// A curve bound through a custom binding is served by it whatever its kind:
// custom types below 21 share their numbers with the built-in kinds.
bool SetBoundFloatValue(const BoundCurve& bound, float value)
{
    if (bound.binding != nullptr)
    {
        bound.binding->SetFloatValue(bound, value);
        return false;
    }
    switch (bound.kind)
    {
    case kBoundFloat:
    {
        float& field = *static_cast<float*>(bound.value);
        // A NaN on either side compares unequal, so it always counts as a change.
        const bool changed = !(field == value);
        field = value;
        return changed;
    }
    case kBoundBool:
    {
        uint8_t& field = *static_cast<uint8_t*>(bound.value);
        const uint8_t stored = IsTrueCurveValue(value) ? 1 : 0;
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kBoundGameObjectActive:
        static_cast<GameObject*>(bound.target)->SetActive(IsTrueCurveValue(value));
        return false;
    default: return false;
    }
}

float GetBoundFloatValue(const BoundCurve& bound)
{
    if (bound.binding != nullptr)
        return bound.binding->GetFloatValue(bound);
    switch (bound.kind)
    {
    case kBoundFloat: return *static_cast<const float*>(bound.value);
    case kBoundBool: return *static_cast<const uint8_t*>(bound.value) != 0 ? 1.0f : 0.0f;
    case kBoundGameObjectActive: return static_cast<GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

bool SetBoundObjectReference(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.binding != nullptr)
    {
        bound.binding->SetObjectReferenceValue(bound, instanceID);
        return false;
    }
    if (bound.kind != kBoundScriptObjectReference)
        return false;
    // Clips come from files: an object of another class than the field's
    // stays out of it.
    Object* object = PPtrToObject(instanceID);
    if (object != nullptr && !IsDerivedFrom(object->GetClassID(), bound.referencedClassID))
        object = nullptr;
    ScriptObject* script = object != nullptr ? GetOrCreateScriptObject(object) : nullptr;
    ScriptObject*& field = *static_cast<ScriptObject**>(bound.value);
    const bool changed = field != script;
    field = script;
    return changed;
}

int32_t GetBoundObjectReference(const BoundCurve& bound)
{
    if (bound.binding != nullptr)
        return bound.binding->GetObjectReferenceValue(bound);
    if (bound.kind != kBoundScriptObjectReference)
        return 0;
    return ScriptObjectInstanceID(*static_cast<ScriptObject* const*>(bound.value));
}

namespace
{
// Wakes each run of changed curves' target once.
class AnimatedTargetNotifier
{
public:
    void Changed(Object* target)
    {
        if (target == m_Remembered)
            return;
        Flush();
        m_Remembered = target;
    }
    void Flush()
    {
        if (m_Remembered != nullptr)
            m_Remembered->AwakeAfterLoad(kNotifyAnimatedTarget);
        m_Remembered = nullptr;
    }

private:
    Object* m_Remembered = nullptr;
};
} // namespace

void WriteBoundFloatValues(const BoundCurve* curves, uint32_t count, const float* values)
{
    AnimatedTargetNotifier notifier;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (curves[i].kind == kUnbound || !SetBoundFloatValue(curves[i], values[i]))
            continue;
        // A RectTransform's fields place it: its change notification goes
        // out with the flush of the hierarchy.
        Object* target = curves[i].target;
        if (target != nullptr && IsDerivedFrom(target->GetClassID(), ClassID::RectTransform))
            static_cast<Transform*>(target)->AddPendingChanges(kPositionChanged);
        notifier.Changed(target);
    }
    notifier.Flush();
}

void WriteBoundObjectReferences(const BoundCurve* curves, uint32_t count, const int32_t* values)
{
    AnimatedTargetNotifier notifier;
    for (uint32_t i = 0; i < count; ++i)
        if (curves[i].kind != kUnbound && SetBoundObjectReference(curves[i], values[i]))
            notifier.Changed(curves[i].target);
    notifier.Flush();
}
