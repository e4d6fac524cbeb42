#include "Runtime/Animation/AnimationBindingCache.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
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

// Native fields of a built-in class; script fields (offsets with the
// secondary bit) belong to script tables.
void CollectAnimatableFields(const TypeTreeIterator& node, uint32_t parentHash, dynamic_array<FieldBinding>& entries)
{
    const uint32_t running = AppendPropertyHash(parentHash, node.Name());
    const int32_t offset = node.ByteOffset();
    if ((uint32_t(offset) & kSecondaryByteOffsetBit) == 0)
    {
        const int32_t kind = AnimatableFieldKind(node);
        if (kind != kUnbound)
            entries.push_back({CRC32Finish(running), offset, kind, -1});
    }
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectAnimatableFields(child, running, entries);
}

FieldBindingTable* BuildFieldBindingTable(int classID, Object& target)
{
    TypeTree tree;
    GenerateTypeTree(target, tree, 0);
    dynamic_array<FieldBinding> entries(kMemTempAlloc);
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectAnimatableFields(child, CRC32Begin(), entries);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FieldBinding& a, const FieldBinding& b) { return a.attributeHash < b.attributeHash; });

    void* block =
        AllocateWithLabel(sizeof(FieldBindingTable) + entries.size() * sizeof(FieldBinding), 16, kMemAnimation);
    FieldBindingTable* table = new (block) FieldBindingTable();
    table->scriptClass = nullptr;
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
        table = BuildFieldBindingTable(classID, component);
    return table;
}

int32_t AnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& target, BoundCurve& bound)
{
    // A stored custom type outside the slots binds nothing.
    if (binding.customType >= kCustomBindingCount)
        return kBoundValueNone;
    IAnimationBinding* custom = m_CustomBindings[binding.customType];
    GameObject* gameObject = target.GetGameObjectPtr();
    Object* component = gameObject != nullptr ? gameObject->FindComponentOfClass(binding.classID) : nullptr;
    if (custom == nullptr || component == nullptr)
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

// Stand-in: script fields are not bound yet; a script property curve stays
// unbound, as when no behaviour runs the script.
int32_t AnimationBindingCache::BindScriptField(const GenericBinding&, Transform&, BoundCurve& bound, bool)
{
    Unbind(bound);
    return kBoundValueNone;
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

// Stand-in: script reference fields are not bound yet (see BindScriptField),
// so every bound reference goes through its custom binding.
bool SetBoundObjectReference(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.binding != nullptr)
        bound.binding->SetObjectReferenceValue(bound, instanceID);
    return false;
}

int32_t GetBoundObjectReference(const BoundCurve& bound)
{
    return bound.binding != nullptr ? bound.binding->GetObjectReferenceValue(bound) : 0;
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
        if (curves[i].kind != kUnbound && SetBoundFloatValue(curves[i], values[i]))
            notifier.Changed(curves[i].target);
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
