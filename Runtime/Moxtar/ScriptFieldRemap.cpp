// Visiting the references held in script fields. The remapper's functor sees
// each instance ID with the meta flags of every enclosing field. With
// write-back (the remap after cloning) its answers replace the references;
// the collectors only look, and a field then keeps its object, re-resolved so
// that a reference to a destroyed object reads null.

#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
typedef PPtrRemapper Remapper;

bool WritesBack(const Remapper& remapper)
{
    bool onLoadingThread = false;
    return remapper.ResolvesObjectPointers(onLoadingThread);
}

// Pushes the flags for the scope's lifetime when there are any.
class MetaFlagScope
{
public:
    MetaFlagScope(Remapper& remapper, uint32_t flags) : m_Remapper(remapper), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Remapper.PushMetaFlag(flags);
    }
    ~MetaFlagScope()
    {
        if (m_Pushed)
            m_Remapper.PopMetaFlag();
    }
    MetaFlagScope(const MetaFlagScope&) = delete;
    MetaFlagScope& operator=(const MetaFlagScope&) = delete;

private:
    Remapper& m_Remapper;
    bool m_Pushed;
};

// One visit: the functor sees the ID with the flags pushed on the stack; its
// answer replaces the ID only under write-back.
void VisitRemappedID(Remapper& remapper, InstanceID& instanceID, uint32_t metaFlags)
{
    MetaFlagScope scope(remapper, metaFlags);
    InstanceID visited = instanceID;
    remapper.TransferPPtrInstanceID(visited);
    if (WritesBack(remapper))
        instanceID = visited;
}

void RemapScriptReferenceField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    InstanceID instanceID = ScriptObjectInstanceID(*slot);
    VisitRemappedID(remapper, instanceID, descriptor.metaFlags);
    *slot = ScriptObjectFromSerializedID(instanceID, descriptor.klass, remapper.GetFlags(), descriptor.name);
}

// Every element's ID is collected first and visited in element order; only
// then are the elements resolved again, so that no object is looked up (or
// loaded) between two of the functor's visits.
void RemapScriptReferenceArray(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    dynamic_array<InstanceID> instanceIDs(size_t(state.count), kMemTempAlloc);
    for (int32_t i = 0; i < state.count; ++i)
        instanceIDs[size_t(i)] = ScriptObjectInstanceID(ScriptArrayGetReference(state.array, i));
    {
        MetaFlagScope scope(remapper, descriptor.metaFlags);
        for (InstanceID& instanceID : instanceIDs)
            VisitRemappedID(remapper, instanceID, 0);
    }
    for (int32_t i = 0; i < state.count; ++i)
        ScriptArraySetReference(state.array, i,
                                ScriptObjectFromSerializedID(instanceIDs[size_t(i)], descriptor.elementClass,
                                                             remapper.GetFlags(), descriptor.name));
}

// The nine references of a style: the eight states' backgrounds, then the
// font, each with the flags on top of the stack.
void RemapGUIStyleReferences(Remapper& remapper, GUIStyle& style)
{
    for (GUIStyleState& state : style.m_States)
    {
        InstanceID background = state.background.GetInstanceID();
        VisitRemappedID(remapper, background, 0);
        state.background.SetInstanceID(background);
    }
    InstanceID font = style.m_Font.GetInstanceID();
    VisitRemappedID(remapper, font, 0);
    style.m_Font.SetInstanceID(font);
}

void RemapGUIStyleField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    GUIStyle style;
    CopyOutOfScriptWrapper(slot, descriptor.klass, style);
    {
        MetaFlagScope scope(remapper, descriptor.metaFlags);
        RemapGUIStyleReferences(remapper, style);
    }
    CopyIntoScriptWrapper(style, slot, descriptor.klass);
    CallGUIStyleAfterDeserialize(*slot);
}

// A null slot keeps the default style value until it is copied back into a new style object.
void RemapGUIStyleArray(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    dynamic_array<GUIStyle> styles(size_t(state.count), kMemTempAlloc);
    for (int32_t i = 0; i < state.count; ++i)
        if (const GUIStyle* source = ScriptWrapperRecord<GUIStyle>(ScriptArrayGetReference(state.array, i)))
            styles[size_t(i)] = *source;
    {
        MetaFlagScope scope(remapper, descriptor.metaFlags);
        for (GUIStyle& style : styles)
            RemapGUIStyleReferences(remapper, style);
    }
    for (int32_t i = 0; i < state.count; ++i)
        CopyIntoScriptWrapper(styles[size_t(i)], ScriptArrayReferenceAddress(state.array, i), descriptor.elementClass);
    for (int32_t i = 0; i < state.count; ++i)
        CallGUIStyleAfterDeserialize(ScriptArrayGetReference(state.array, i));
}

void RemapNested(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    MetaFlagScope scope(state.Get<Remapper>(), descriptor.metaFlags);
    RunNestedScriptStep(descriptor, state);
}

void RemapNestedScriptArray(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    MetaFlagScope scope(state.Get<Remapper>(), descriptor.metaFlags);
    for (int32_t i = 0; i < state.count; ++i)
        RunScriptTransferCommands(begin, end, state.transfer,
                                  NestedScriptElementRef(state.array, i, descriptor.elementClass));
}

// A null array is visited as an empty one; it is stored back only under write-back.
void RemapArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    if (state.array == nullptr)
    {
        state.array = ScriptArrayNew(descriptor.elementClass, ScriptClassArrayElementSize(descriptor.elementClass), 0);
        state.count = 0;
    }
    descriptor.elementOperation(descriptor, state);
    if (WritesBack(state.Get<Remapper>()))
        access.Store(state.array, state.count);
    state.array = nullptr;
    state.count = -1;
}

void RemapCallback(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    if (state.command->beforeSerialize || WritesBack(state.Get<Remapper>()))
        InvokeScriptFieldCallback(state.command->callback, state.instance);
}

void Ignore(const ScriptFieldDescriptor&, ScriptTransferState&) {}

constexpr ScriptFieldOperations MakeRemapOperations()
{
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferRemap | kScriptTransferReferencesOnly;
    // A references-only plan holds no command of the other kinds.
    for (int kind = 0; kind < kScriptFieldKindCount; ++kind)
        operations.single[kind] = operations.element[kind] = &Ignore;
    operations.single[kScriptFieldGUIStyle] = &RemapGUIStyleField;
    operations.element[kScriptFieldGUIStyle] = &RemapGUIStyleArray;
    operations.single[kScriptFieldObjectReference] = &RemapScriptReferenceField;
    operations.element[kScriptFieldObjectReference] = &RemapScriptReferenceArray;
    operations.nested = &RemapNested;
    operations.nestedElements = &RemapNestedScriptArray;
    operations.array = &RemapArrayField;
    operations.callback = &RemapCallback;
    return operations;
}
} // namespace

const ScriptFieldOperations kScriptFieldRemapOperations = MakeRemapOperations();
