// Visiting the references held in script fields. The remapper's functor sees
// each instance ID with the meta flags of every enclosing field. With
// write-back (the remap after cloning) its answers replace the references;
// the collectors only look, and a field then keeps its object, re-resolved so
// that a reference to a destroyed object reads null.

#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/PPtrRemapper.h"

#include <vector>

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

void VisitID(Remapper& remapper, InstanceID& instanceID)
{
    InstanceID visited = instanceID;
    remapper.TransferPPtrInstanceID(visited);
    if (WritesBack(remapper))
        instanceID = visited;
}

ScriptObject* Remapped(Remapper& remapper, ScriptObject* object, ScriptClass* klass, const char* name)
{
    InstanceID instanceID = ScriptObjectInstanceID(object);
    VisitID(remapper, instanceID);
    return ScriptObjectFromSerializedID(instanceID, klass, remapper.GetFlags(), name);
}

void RemapReferenceField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    MetaFlagScope scope(remapper, descriptor.metaFlags);
    *slot = Remapped(remapper, *slot, descriptor.klass, descriptor.name);
}

void RemapReferenceElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    MetaFlagScope scope(remapper, descriptor.metaFlags);
    for (int32_t i = 0; i < state.count; ++i)
        ScriptArraySetReference(
            state.array, i,
            Remapped(remapper, ScriptArrayGetReference(state.array, i), descriptor.elementClass, descriptor.name));
}

// The nine references of a style; the visited copy is kept only under write-back.
void RemapStyle(Remapper& remapper, ScriptObject** slot, ScriptClass* klass)
{
    GUIStyle style;
    CopyOutOfScriptWrapper(slot, klass, style);
    GUIStyle visited = style;
    remapper.Transfer(visited, "data");
    if (WritesBack(remapper))
        style = visited;
    CopyIntoScriptWrapper(style, slot, klass);
}

void RemapStyleField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    {
        MetaFlagScope scope(remapper, descriptor.metaFlags);
        RemapStyle(remapper, slot, descriptor.klass);
    }
    CallGUIStyleAfterDeserialize(*slot);
}

void RemapStyleElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Remapper& remapper = state.Get<Remapper>();
    {
        MetaFlagScope scope(remapper, descriptor.metaFlags);
        for (int32_t i = 0; i < state.count; ++i)
            RemapStyle(remapper, ScriptArrayReferenceAddress(state.array, i), descriptor.elementClass);
    }
    for (int32_t i = 0; i < state.count; ++i)
        CallGUIStyleAfterDeserialize(ScriptArrayGetReference(state.array, i));
}

void RemapNested(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    MetaFlagScope scope(state.Get<Remapper>(), descriptor.metaFlags);
    RunNestedScriptStep(descriptor, state);
}

void RemapNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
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
    operations.single[kScriptFieldGUIStyle] = &RemapStyleField;
    operations.element[kScriptFieldGUIStyle] = &RemapStyleElements;
    operations.single[kScriptFieldObjectReference] = &RemapReferenceField;
    operations.element[kScriptFieldObjectReference] = &RemapReferenceElements;
    operations.nested = &RemapNested;
    operations.nestedElements = &RemapNestedElements;
    operations.array = &RemapArrayField;
    operations.callback = &RemapCallback;
    return operations;
}
} // namespace

const ScriptFieldOperations kScriptFieldRemapOperations = MakeRemapOperations();
