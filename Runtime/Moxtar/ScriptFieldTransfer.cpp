/*
 * Turns a script class into a plan, a flat list of commands, and runs it over an object with the
 * operations of one back-end. TransferScriptFields takes the plan from the class's cache, filled
 * for five back-ends at first use, or builds a temporary one. BuildScriptTransferCommands walks
 * base classes first, filters and classifies each field, and puts a nested type's commands right
 * behind the step that owns them. RunScriptTransferCommands moves a cursor over the list and hands
 * each operation its descriptor and the shared ScriptTransferState, from which a nested step must
 * take its own commands.
 */
#include "Runtime/Moxtar/ScriptFieldTransfer.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace
{
constexpr uint32_t kFieldNeverSerialized = Moxtar::kFieldStatic | Moxtar::kFieldInitOnly | Moxtar::kFieldNotSerialized;

bool DerivesFrom(ScriptClass* klass, ScriptClass* base)
{
    return klass != nullptr && base != nullptr && ScriptClassIsSubclassOf(klass, base);
}

std::string QualifiedClassName(ScriptClass* klass)
{
    const char* nameSpace = ScriptClassNamespace(klass);
    if (nameSpace == nullptr || *nameSpace == 0)
        return ScriptClassName(klass);
    return std::string(nameSpace) + "::" + ScriptClassName(klass);
}

// The script asset of the class, named as the log's context on the main thread only.
InstanceID DepthErrorContext(ScriptClass* klass)
{
    MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr || !IsMainThread())
        return 0;
    MoxtarScript* script =
        manager->FindScript([klass](const MoxtarScript& candidate) { return candidate.GetScriptClass() == klass; });
    return script != nullptr ? script->GetInstanceID() : 0;
}

// The message names the class where the walk stopped, while the log context is the script the walk
// started from. target.reported keeps it to one message per list, and callers carry the flag from
// list to list to widen that.
void ReportDepthLimit(ScriptTransferCommandList& target, const ScriptFieldWalkContext& context)
{
    if (target.reported)
        return;
    const std::string message = "Serialization depth limit exceeded at '" + QualifiedClassName(context.klass) +
                                "'. There may be an object composition cycle in one or more of your serialized "
                                "classes.";
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, DepthErrorContext(context.startClass));
    target.reported = true;
}

// Adds a callback step when the class implements the receiver interface. The method is resolved
// here, once, so running the plan needs no lookup.
void AppendCallbackStep(const ScriptFieldWalkContext& context, const ScriptFieldOperations& operations,
                        ScriptTransferCommandList& target, bool before)
{
    const CommonScriptingClasses& common = *context.common;
    if (!DerivesFrom(context.klass, common.iSerializationCallbackReceiver))
        return;
    const ScriptMethodRef interfaceMethod = before ? common.onBeforeSerialize : common.onAfterDeserialize;
    if (!interfaceMethod)
        return;
    ScriptTransferCommand command;
    command.operation = operations.callback;
    // The implementation an instance runs, found on an instance whose constructor does not run.
    ScriptObject* probe = ScriptObjectNewOrNull(context.klass);
    if (probe == nullptr)
        return;
    command.callback = ScriptMethodRefFromMethod(ScriptObjectVirtualMethod(probe, interfaceMethod.method));
    // Exactly one of the two flags is set; the back-ends' callback operations decide by them which
    // steps to run.
    command.beforeSerialize = before;
    command.afterDeserialize = !before;
    if (command.callback)
        target.commands.push_back(command);
}

// The engine's own base classes end the walk, so their fields do not enter a plan.
bool StopsBaseWalk(ScriptClass* base, const CommonScriptingClasses& common)
{
    return base == nullptr || base == common.moxtarBehaviour || base == common.scriptableObject ||
           base == common.systemObject;
}

// One copy of every list of former names, so that plans, which own nothing,
// can point at them; plans may be built on several threads at once.
const ScriptFieldFormerNames* InternFormerNames(ScriptFieldFormerNames names)
{
    static std::mutex mutex;
    static std::set<ScriptFieldFormerNames> lists;
    std::lock_guard<std::mutex> lock(mutex);
    // A set's nodes do not move when others are inserted and nothing is erased here, so the
    // address stays valid for the life of the program; an equal list yields the address of the one
    // already stored.
    return &*lists.insert(std::move(names)).first;
}

// The names in the former-name attributes on the field, or null for none.
const ScriptFieldFormerNames* FindFormerNames(const ScriptField* field, const CommonScriptingClasses& common)
{
    ScriptClass* attributeClass = common.formerlySerializedAsAttribute;
    if (attributeClass == nullptr || !ScriptFieldHasAttribute(field, attributeClass))
        return nullptr;
    const ScriptField* nameField = ScriptClassFieldFromName(attributeClass, "m_oldName");
    if (nameField == nullptr)
        return nullptr;
    ScriptFieldFormerNames names;
    ScriptFieldVisitAttributes(field, attributeClass, [&](ScriptObject* attribute) {
        // The field's offset counts from the start of the object, header included, so it is added
        // to the attribute's own address.
        auto* name = reinterpret_cast<ScriptString* const*>(reinterpret_cast<const char*>(attribute) +
                                                            ScriptFieldOffset(nameField));
        if (!ScriptStringRefIsNull(name))
            names.push_back(ScriptStringRefToUTF8(name));
    });
    return names.empty() ? nullptr : InternFormerNames(std::move(names));
}

ScriptFieldDescriptor DescribeField(const ScriptFieldCandidate& candidate, const ScriptFieldWalkContext& context)
{
    ScriptFieldDescriptor descriptor;
    // Only the converting reader looks fields up by name.
    if (context.key == kScriptTransferMatchingRead)
        descriptor.formerNames = FindFormerNames(candidate.field, *context.common);
    descriptor.name = candidate.name;
    descriptor.klass = candidate.klass;
    descriptor.typeCode = candidate.typeCode;
    descriptor.offset = ScriptFieldOffset(candidate.field);
    descriptor.metaFlags = candidate.metaFlags;
    descriptor.elementClass = candidate.klass;
    return descriptor;
}

bool IsReferencesOnly(uint16_t key)
{
    return (key & kScriptTransferReferencesOnly) != 0;
}

// Walks a nested type into its own list; false when a reference-only plan drops it.
bool WalkNestedType(ScriptClass* klass, int32_t depth, const ScriptFieldWalkContext& context,
                    const ScriptFieldOperations& operations, ScriptTransferCommandList& nested)
{
    // startClass passes down unchanged so that a depth error still points at the script. The walk
    // is not an inner one, so a nested type brings its own callback steps.
    ScriptFieldWalkContext inner{klass, context.startClass, context.common, depth, context.key};
    BuildScriptTransferCommands(inner, operations, nested, false);
    // A type with no references but with a callback step still has commands and is kept. In plans
    // that are not references-only, an empty type keeps its step too.
    return !(IsReferencesOnly(context.key) && nested.commands.empty());
}

// subCommandCount covers all deeper levels, as the nested list is already flat. A type with two
// ints and a struct of one float gives int, int, struct step, float: the outer step counts 4 and
// the struct step 1.
void AppendNested(ScriptTransferCommandList& target, ScriptTransferCommand step,
                  const ScriptTransferCommandList& nested)
{
    step.descriptor.subCommandCount = int32_t(nested.commands.size());
    target.commands.push_back(step);
    for (const ScriptTransferCommand& command : nested.commands)
        target.commands.push_back(command);
}

void AddScriptArrayFieldCommands(const ScriptFieldCandidate& candidate, const ScriptFieldWalkContext& context,
                                 const ScriptFieldOperations& operations, ScriptTransferCommandList& target)
{
    // The copy keeps the field's name and attributes and differs in class, type code and depth, so
    // the element is classified as a field of its own type would be.
    ScriptFieldCandidate element = candidate;
    element.klass = ScriptArrayOrListElementClass(candidate.klass);
    if (element.klass == nullptr)
        return;
    element.typeCode = ScriptTypeCode(element.klass);
    element.depth = candidate.depth + 1;

    ScriptTransferCommand step;
    step.operation = operations.array;
    step.descriptor = DescribeField(candidate, context);
    step.descriptor.elementClass = element.klass;

    bool holdsReferences = false;
    const ScriptFieldKind kind = SelectScriptFieldKind(element, step.descriptor.metaFlags, holdsReferences);
    if (kind != kScriptFieldNone)
    {
        step.descriptor.elementOperation = operations.element[kind];
        if (!IsReferencesOnly(context.key) || holdsReferences)
            target.commands.push_back(step);
        return;
    }
    // An element that is itself an array has neither type code, so an array of arrays gets no
    // command.
    if ((element.typeCode != Moxtar::kTypeValueType && element.typeCode != Moxtar::kTypeClass) ||
        !IsSerializableNestedType(element.klass))
        return;
    // Each element walk reports a too deep composition on its own.
    ScriptTransferCommandList nested;
    if (!WalkNestedType(element.klass, element.depth, context, operations, nested))
        return;
    step.descriptor.elementOperation = operations.nestedElements;
    AppendNested(target, step, nested);
}

void AddScriptFieldCommands(const ScriptFieldCandidate& candidate, const ScriptFieldWalkContext& context,
                            const ScriptFieldOperations& operations, ScriptTransferCommandList& target)
{
    if (IsScriptArrayOrList(candidate.klass))
    {
        AddScriptArrayFieldCommands(candidate, context, operations, target);
        return;
    }
    ScriptTransferCommand command;
    command.descriptor = DescribeField(candidate, context);
    bool holdsReferences = false;
    const ScriptFieldKind kind = SelectScriptFieldKind(candidate, command.descriptor.metaFlags, holdsReferences);
    if (kind != kScriptFieldNone)
    {
        command.operation = operations.single[kind];
        if (!IsReferencesOnly(context.key) || holdsReferences)
            target.commands.push_back(command);
        return;
    }
    if ((candidate.typeCode != Moxtar::kTypeValueType && candidate.typeCode != Moxtar::kTypeClass) ||
        !IsSerializableNestedType(candidate.klass))
        return;
    ScriptTransferCommandList nested;
    // The flag goes into the nested list and comes back with a type that is kept, so a cycle met
    // again at a later field of the same class is not logged twice.
    nested.reported = target.reported;
    if (!WalkNestedType(candidate.klass, candidate.depth + 1, context, operations, nested))
        return;
    target.reported = target.reported || nested.reported;
    command.operation = operations.nested;
    AppendNested(target, command, nested);
}

ScriptTransferCommandList* BuildPlan(ScriptTransferCommandList& list, ScriptClass* klass,
                                     const CommonScriptingClasses& common, const ScriptFieldOperations& operations)
{
    ScriptFieldWalkContext context{klass, klass, &common, 0, operations.key};
    BuildScriptTransferCommands(context, operations, list, false);
    return &list;
}

// The back-ends whose plans a script class's cache holds, in the order they are built.
const ScriptFieldOperations* const kCachedBackends[] = {&kScriptFieldReadOperations, &kScriptFieldWriteOperations,
                                                        &kScriptFieldTypeTreeOperations, &kScriptFieldRemapOperations,
                                                        &kScriptFieldMatchingReadOperations};

ScriptTransferCache* BuildScriptTransferCache(ScriptClass* klass, const CommonScriptingClasses& common)
{
    ScriptTransferCache* cache = new ScriptTransferCache;
    // Each back-end's walk meets the same cycle; passing the flag from list to list logs it once
    // instead of five times.
    bool reported = false;
    for (const ScriptFieldOperations* operations : kCachedBackends)
    {
        ScriptTransferCache::Entry& entry = cache->entries[cache->count++];
        entry.key = operations->key;
        entry.list.reported = reported;
        BuildPlan(entry.list, klass, common, *operations);
        reported = entry.list.reported;
    }
    return cache;
}

// klass matters only while the cache is empty: later calls return the plans already there, so one
// MoxtarScriptCache has to belong to one class.
const ScriptTransferCommandList* FindCachedPlan(MoxtarScriptCache& scriptCache, ScriptClass* klass,
                                                const CommonScriptingClasses& common, uint16_t key)
{
    // Acquire pairs with the release in the exchange below: a thread that sees the pointer also
    // sees the finished plans.
    ScriptTransferCache* cache = scriptCache.m_TransferCache.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        ScriptTransferCache* built = BuildScriptTransferCache(klass, common);
        // Two threads may build at once. The first to exchange wins; for the other the failed
        // exchange puts the winner's pointer in cache, and its own build is deleted.
        if (scriptCache.m_TransferCache.compare_exchange_strong(cache, built, std::memory_order_acq_rel))
            cache = built;
        else
            DeleteScriptTransferCache(built);
    }
    return cache->Find(key);
}
} // namespace

ScriptClass* ScriptArrayOrListElementClass(ScriptClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (ScriptTypeCode(klass) == Moxtar::kTypeArray)
        return ScriptTypeClassOrElementClass(klass);
    // A list is recognised by its backing array: the items field has the type T[], whose element
    // class is T.
    if (const ScriptField* items = GenericListItemsField(klass))
        return ScriptTypeClassOrElementClass(ScriptFieldType(items));
    return nullptr;
}

bool IsScriptArrayOrList(ScriptClass* klass)
{
    return ScriptArrayOrListElementClass(klass) != nullptr;
}

bool IsSerializableNestedType(ScriptClass* klass)
{
    const uint32_t flags = ScriptClassFlags(klass);
    // A generic instance is refused even when it is marked serializable, as is an abstract class,
    // of which no instance could be made to fill a null field.
    if ((flags & Moxtar::kClassSerializable) == 0 ||
        (flags & (Moxtar::kClassAbstract | Moxtar::kClassInterface | Moxtar::kClassGenericParameter |
                  Moxtar::kClassGenericInstance)) != 0)
        return false;
    const MoxtarManager* manager = GetMoxtarManager();
    ScriptImage* image = ScriptClassImage(klass);
    // Only types from assemblies the manager knows qualify; the core library's are left out, and
    // without a manager nothing qualifies.
    return manager != nullptr && image != ScriptCorlibImage() && manager->AssemblyIndexOfImage(image) >= 0;
}

// Also sets candidate.metaFlags, so it has to run before AddScriptFieldCommands uses them.
bool ShouldSerializeScriptField(ScriptTransferCommandList& target, const ScriptFieldWalkContext& context,
                                ScriptFieldCandidate& candidate)
{
    const CommonScriptingClasses& common = *context.common;
    candidate.metaFlags = kScriptFieldMetaDefault;
    if ((candidate.attributes & kFieldNeverSerialized) != 0)
        return false;
    if (candidate.typeCode == Moxtar::kTypeClass)
    {
        if (DerivesFrom(candidate.klass, common.systemMulticastDelegate))
            return false;
        // A class field of its own declaring class, as in a Node with a Node next, would nest
        // without end. An engine object is let through because only its reference is stored. A
        // longer loop, A to B to A, is not seen here and ends at the depth limit.
        if (candidate.klass == context.klass && !DerivesFrom(candidate.klass, common.object))
            return false;
    }
    // A struct may pass at the limit, as it cannot contain itself except through a class or an
    // array, and those stop here.
    if (candidate.depth >= kScriptFieldDepthLimit &&
        (candidate.typeCode == Moxtar::kTypeClass || IsScriptArrayOrList(candidate.klass)))
    {
        ReportDepthLimit(target, context);
        return false;
    }
    if (std::strchr(candidate.name, '.') != nullptr)
        return false;
    // One of the three is enough. The class attribute is looked up on the class being walked, so
    // for a base class's private fields the base is asked, not the derived class.
    return ScriptFieldIsPublic(candidate.attributes) ||
           ScriptClassHasAttribute(context.klass, common.serializePrivateVariables) ||
           ScriptFieldHasAttribute(candidate.field, common.serializeField);
}

// Maps a field or an array element to a stored kind. Flags are only added to metaFlags, and
// kScriptFieldNone tells the caller to try the type as a nested one.
ScriptFieldKind SelectScriptFieldKind(const ScriptFieldCandidate& candidate, uint32_t& metaFlags, bool& holdsReferences)
{
    using namespace Moxtar;
    holdsReferences = false;
    switch (candidate.typeCode)
    {
    // Bool and char share the kinds of the integers they are stored as; the meta flag keeps the
    // difference.
    case kTypeBoolean: metaFlags |= kScriptFieldMetaBool; return kScriptFieldByte;
    case kTypeChar: metaFlags |= kScriptFieldMetaChar; return kScriptFieldUInt16;
    case kTypeSByte: return kScriptFieldSByte;
    case kTypeByte: return kScriptFieldByte;
    case kTypeInt16: return kScriptFieldInt16;
    case kTypeUInt16: return kScriptFieldUInt16;
    case kTypeInt32: return kScriptFieldInt32;
    case kTypeUInt32: return kScriptFieldUInt32;
    case kTypeInt64: return kScriptFieldInt64;
    case kTypeUInt64: return kScriptFieldUInt64;
    case kTypeSingle: return kScriptFieldSingle;
    case kTypeDouble: return kScriptFieldDouble;
    case kTypeString: return kScriptFieldString;
    default: break;
    }
    const CommonScriptingClasses& common = *candidate.common;
    ScriptClass* klass = candidate.klass;
    const std::pair<ScriptClass*, ScriptFieldKind> valueKinds[] = {{common.vector3, kScriptFieldVector3},
                                                                   {common.vector2, kScriptFieldVector2},
                                                                   {common.vector4, kScriptFieldVector4},
                                                                   {common.rect, kScriptFieldRect},
                                                                   {common.quaternion, kScriptFieldQuaternion},
                                                                   {common.matrix4x4, kScriptFieldMatrix4x4},
                                                                   {common.bounds, kScriptFieldBounds},
                                                                   {common.color, kScriptFieldColor},
                                                                   {common.color32, kScriptFieldColor32},
                                                                   {common.layerMask, kScriptFieldLayerMask},
                                                                   {common.animationCurve, kScriptFieldAnimationCurve},
                                                                   {common.gradient, kScriptFieldGradient},
                                                                   {common.rectOffset, kScriptFieldRectOffset},
                                                                   {common.guiStyle, kScriptFieldGUIStyle}};
    for (const auto& [valueClass, kind] : valueKinds)
    {
        if (klass != valueClass || valueClass == nullptr)
            continue;
        // A style holds a font and the backgrounds of its states, so it stays in references-only
        // plans; the other kinds in the table do not.
        holdsReferences = kind == kScriptFieldGUIStyle;
        return kind;
    }
    if (ScriptClassIsEnum(klass))
    {
        // An enum is stored as its underlying integer, and only Int32 and Byte are taken; one
        // based on Int16 logs an error and gets no kind.
        const int32_t underlying = ScriptTypeCode(ScriptClassEnumBaseType(klass));
        if (underlying == kTypeInt32)
            return kScriptFieldInt32;
        if (underlying == kTypeByte)
            return kScriptFieldByte;
        ErrorString(FormatUnsupportedEnumFieldMessage(candidate.field).c_str());
        return kScriptFieldNone;
    }
    if (candidate.typeCode == kTypeClass && DerivesFrom(klass, common.object))
    {
        holdsReferences = true;
        return kScriptFieldObjectReference;
    }
    return kScriptFieldNone;
}

// inner is true for the recursive calls on base classes, which keeps the callback steps to one
// pair around the whole object. For C derived from B derived from A the list is: before step,
// fields of A, of B, of C, after step. Plans for reading and for writing come from this same walk,
// so changing the order here changes the order of the stored bytes.
void BuildScriptTransferCommands(const ScriptFieldWalkContext& context, const ScriptFieldOperations& operations,
                                 ScriptTransferCommandList& target, bool inner)
{
    const CommonScriptingClasses& common = *context.common;
    if (!inner)
        AppendCallbackStep(context, operations, target, true);
    ScriptClass* base = ScriptClassParent(context.klass);
    if (!StopsBaseWalk(base, common))
    {
        ScriptFieldWalkContext baseContext = context;
        baseContext.klass = base;
        BuildScriptTransferCommands(baseContext, operations, target, true);
    }
    std::vector<const ScriptField*> fields;
    ScriptClassGetFields(context.klass, fields);
    for (const ScriptField* field : fields)
    {
        ScriptFieldCandidate candidate;
        candidate.field = field;
        candidate.klass = ScriptTypeToClass(ScriptFieldType(field));
        candidate.typeCode = ScriptTypeCode(ScriptFieldType(field));
        candidate.attributes = ScriptFieldFlags(field);
        candidate.name = ScriptFieldName(field);
        candidate.depth = context.depth;
        candidate.common = context.common;
        if (ShouldSerializeScriptField(target, context, candidate))
            AddScriptFieldCommands(candidate, context, operations, target);
    }
    if (!inner)
        AppendCallbackStep(context, operations, target, false);
}

void RunScriptTransferCommands(const ScriptTransferCommand* begin, const ScriptTransferCommand* end, void* transfer,
                               const ScriptInstanceRef& instance)
{
    // Each run has a state of its own, so a nested run cannot disturb the outer one's cursor or
    // its current array.
    ScriptTransferState state;
    state.instance = instance;
    state.current = begin;
    state.end = end;
    state.transfer = transfer;
    while (state.current < state.end)
    {
        // The cursor moves before the operation runs, so a nested step finds its first sub-command
        // there. In int, nested(2), x, y, int, the nested step takes x and y and the loop goes on
        // at the last int.
        const ScriptTransferCommand& command = *state.current++;
        state.command = &command;
        command.operation(command.descriptor, state);
    }
}

// The constructor runs, so members that the data does not fill start from the class's own
// defaults.
ScriptObject* NewDefaultScriptObject(ScriptClass* klass)
{
    ScriptObject* object = ScriptObjectNewOrNull(klass);
    ScriptObjectRunConstructorLogged(object);
    return object;
}

// An object already in the field is used as it is. A new one made without a holder, or with store
// false, is attached to nothing, and only the returned reference leads to it.
ScriptInstanceRef GetOrCreateNestedScriptObject(const ScriptFieldDescriptor& descriptor,
                                                const ScriptInstanceRef& holder, bool store)
{
    if (holder.data == nullptr)
        return {true, reinterpret_cast<char*>(NewDefaultScriptObject(descriptor.klass)), descriptor.klass};
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(holder.FieldAddress(descriptor.offset));
    ScriptObject* object = *slot;
    if (object == nullptr)
    {
        object = NewDefaultScriptObject(descriptor.klass);
        if (store)
            *slot = object;
    }
    return {true, reinterpret_cast<char*>(object), descriptor.klass};
}

ScriptInstanceRef NestedScriptInstanceRef(const ScriptFieldDescriptor& descriptor, const ScriptInstanceRef& holder)
{
    // A struct lies inside its holder and has no header of its own; with no holder the data is
    // null, which RunNestedScriptStep treats as nothing to do.
    if (descriptor.typeCode == Moxtar::kTypeValueType)
        return {false, holder.data != nullptr ? holder.FieldAddress(descriptor.offset) : nullptr, descriptor.klass};
    return GetOrCreateNestedScriptObject(descriptor, holder, true);
}

ScriptInstanceRef NestedScriptElementRef(ScriptArray* array, int32_t index, ScriptClass* elementClass)
{
    if (ScriptClassIsValueType(elementClass))
    {
        const int32_t size = ScriptClassArrayElementSize(elementClass);
        return {false, static_cast<char*>(ScriptArrayElementAddress(array, index, size)), elementClass};
    }
    ScriptObject* object = ScriptArrayGetReference(array, index);
    if (object == nullptr)
    {
        object = NewDefaultScriptObject(elementClass);
        ScriptArraySetReference(array, index, object);
    }
    return {true, reinterpret_cast<char*>(object), elementClass};
}

void RunNestedScriptStep(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    // The commands are taken even when the nested object turns out null, or the outer loop would
    // run them against the holder.
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    const ScriptInstanceRef nested = NestedScriptInstanceRef(descriptor, state.instance);
    if (nested.data != nullptr)
        RunScriptTransferCommands(begin, end, state.transfer, nested);
}

void InvokeScriptFieldCallback(ScriptMethodRef method, const ScriptInstanceRef& instance)
{
    if (instance.data == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(method);
    // A struct in place is called as its boxed form would be: the header's room precedes its data.
    invocation.m_Object =
        reinterpret_cast<ScriptObject*>(instance.hasHeader ? instance.data : instance.data - Moxtar::kObjectHeaderSize);
    invocation.InvokeDiscardingException();
}

ScriptArrayFieldAccess ScriptArrayFieldAccess::For(const ScriptFieldDescriptor& descriptor,
                                                   const ScriptInstanceRef& instance)
{
    ScriptArrayFieldAccess access;
    access.fieldAddress = instance.data != nullptr ? instance.FieldAddress(descriptor.offset) : nullptr;
    access.isArray = ScriptTypeCode(descriptor.klass) == Moxtar::kTypeArray;
    if (access.isArray || access.fieldAddress == nullptr)
        return access;
    // A missing list is made here but reaches the field only through Store.
    access.list = *reinterpret_cast<ScriptObject**>(access.fieldAddress);
    if (access.list == nullptr)
        access.list = NewDefaultScriptObject(descriptor.klass);
    return access;
}

// A count of -1 stands for no array, as distinct from an empty one with 0.
void ScriptArrayFieldAccess::Get(ScriptArray*& array, int32_t& count) const
{
    array = nullptr;
    count = -1;
    if (fieldAddress == nullptr || (!isArray && list == nullptr))
        return;
    if (isArray)
    {
        array = *reinterpret_cast<ScriptArray**>(fieldAddress);
        if (array != nullptr)
            count = ScriptArrayLength(array);
        return;
    }
    char* items = reinterpret_cast<char*>(list) + ScriptFieldOffset(GenericListItemsField(ScriptObjectClass(list)));
    array = *reinterpret_cast<ScriptArray**>(items);
    // The count is read from right behind the items pointer, so this relies on a list keeping its
    // size next to its items. It is the used length, not the capacity: 5 for a list with room for
    // 8.
    if (array != nullptr)
        std::memcpy(&count, items + sizeof(ScriptArray*), sizeof(count));
}

void ScriptArrayFieldAccess::Store(ScriptArray* array, int32_t count) const
{
    if (fieldAddress == nullptr)
        return;
    if (isArray)
    {
        *reinterpret_cast<ScriptArray**>(fieldAddress) = array;
        return;
    }
    if (list == nullptr)
        return;
    // Array and count are replaced together, so the list does not claim more elements than its
    // items hold. The list itself is then put in the field, which attaches one made by For.
    char* items = reinterpret_cast<char*>(list) + ScriptFieldOffset(GenericListItemsField(ScriptObjectClass(list)));
    *reinterpret_cast<ScriptArray**>(items) = array;
    std::memcpy(items + sizeof(ScriptArray*), &count, sizeof(count));
    *reinterpret_cast<ScriptObject**>(fieldAddress) = list;
}

// Gives null for a back-end that is not cached, which makes TransferScriptFields build a temporary
// plan.
const ScriptTransferCommandList* ScriptTransferCache::Find(uint16_t key) const
{
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].key == key)
            return &entries[i].list;
    return nullptr;
}

// The plans go with the cache; the interned lists of former names stay, as plans only point at
// them.
void DeleteScriptTransferCache(ScriptTransferCache* cache)
{
    delete cache;
}

void TransferScriptFields(void* transfer, const ScriptFieldOperations& operations, ScriptObject* object,
                          ScriptClass* klass, MoxtarScriptCache* cache)
{
    MoxtarManager* manager = GetMoxtarManager();
    if (object == nullptr || klass == nullptr || manager == nullptr)
        return;
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    const ScriptInstanceRef instance{true, reinterpret_cast<char*>(object), klass};
    const ScriptTransferCommandList* plan =
        cache != nullptr ? FindCachedPlan(*cache, klass, common, operations.key) : nullptr;
    if (plan != nullptr)
    {
        RunScriptTransferCommands(plan->commands.begin(), plan->commands.end(), transfer, instance);
        return;
    }
    // This plan lives only for the call and is rebuilt the next time.
    ScriptTransferCommandList temporary;
    BuildPlan(temporary, klass, common, operations);
    RunScriptTransferCommands(temporary.commands.begin(), temporary.commands.end(), transfer, instance);
}
