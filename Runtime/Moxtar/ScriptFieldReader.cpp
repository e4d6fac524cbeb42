// Reading script fields in the order the writer wrote them, in this machine's
// byte order or (the swapped reader) in the other one, where every number
// wider than a byte is reversed as it is read. The elements of an array are
// read into a temporary buffer of native values first and then stored into
// the script array: an array whose count matches the stored one is
// overwritten in place, objects already in fields and slots are reused.
// Stored counts are checked against the bytes that remain before anything is
// sized to them: a count that cannot fit fails the stream (reported once by
// the stream) and reads as 0.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/BinaryObjectReader.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <string>
#include <type_traits>

namespace
{
// The fewest bytes one stored element of the kind takes.
template<ScriptFieldKind kKind>
constexpr size_t MinimumStoredElementSize()
{
    if constexpr (IsPlainScriptFieldKind(kKind))
        return size_t(kScriptPlainKinds[kKind].size);
    else if constexpr (kKind == kScriptFieldString)
        return sizeof(int32_t);
    else if constexpr (kKind == kScriptFieldObjectReference)
        return 12;
    else
        return kMinimumStoredSize<typename ScriptElementOf<kKind>::Type>;
}

template<class Reader>
int32_t ReadCount(Reader& reader, size_t minimumElementSize)
{
    int32_t count = 0;
    reader.TransferBasicData(count);
    return reader.GetStream().CheckCount(count, minimumElementSize) ? count : 0;
}

// A new script string of the text up to its first zero byte.
template<class String>
ScriptString* NewScriptString(const String& bytes)
{
    return ScriptStringNew(bytes.c_str());
}

template<class Reader>
InstanceID ReadInstanceID(Reader& reader)
{
    InstanceID instanceID = 0;
    reader.TransferPPtrInstanceID(instanceID);
    return instanceID;
}

// One value of a fixed-layout kind, stored as the script object holds it.
template<ScriptFieldKind kKind, class Reader>
void ReadPlainValue(Reader& reader, void* target)
{
    const ScriptPlainKind& plain = kScriptPlainKinds[kKind];
    if constexpr (kKind == kScriptFieldMatrix4x4)
    {
        float rows[16];
        float columns[16];
        reader.ReadDirect(rows, sizeof(rows), sizeof(float));
        TransposeMatrix(rows, columns);
        std::memcpy(target, columns, sizeof(columns));
    }
    else
        reader.ReadDirect(target, size_t(plain.size), size_t(plain.unit));
}

template<class Record>
void AfterRecordStored(ScriptObject* object)
{
    if constexpr (std::is_same_v<Record, GUIStyle>)
        CallGUIStyleAfterDeserialize(object);
}

// Reads one field's value and stores it at the field address.
template<class Reader, ScriptFieldKind kKind>
void ReadScriptField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    char* target = state.instance.FieldAddress(descriptor.offset);
    if constexpr (IsPlainScriptFieldKind(kKind))
    {
        ReadPlainValue<kKind>(reader, target);
        if (kScriptPlainKinds[kKind].size < 4)
            reader.Align();
    }
    else if constexpr (kKind == kScriptFieldString)
    {
        TempString bytes;
        reader.Transfer(bytes, descriptor.name);
        ScriptString* string = NewScriptString(bytes);
        std::memcpy(target, &string, sizeof(string));
    }
    else if constexpr (kKind == kScriptFieldObjectReference)
    {
        ScriptObject* object =
            ScriptObjectFromSerializedID(ReadInstanceID(reader), descriptor.klass, reader.GetFlags(), descriptor.name);
        std::memcpy(target, &object, sizeof(object));
    }
    else
    {
        typedef typename ScriptElementOf<kKind>::Type Record;
        Record record;
        reader.Transfer(record, descriptor.name);
        ScriptObject** slot = reinterpret_cast<ScriptObject**>(target);
        CopyIntoScriptWrapper(record, slot, descriptor.klass);
        AfterRecordStored<Record>(*slot);
    }
}

// Reads the stored count and that many elements into the buffer.
template<ScriptFieldKind kKind, class Reader>
void ReadScriptFieldBuffer(Reader& reader, ScriptElementBuffer<kKind>& buffer)
{
    const int32_t count = ReadCount(reader, MinimumStoredElementSize<kKind>());
    buffer.resize(size_t(count));
    if constexpr (IsPlainScriptFieldKind(kKind) && kKind != kScriptFieldMatrix4x4)
    {
        // One copy of all elements; the swapped reader reverses each value in it.
        const ScriptPlainKind& plain = kScriptPlainKinds[kKind];
        reader.ReadDirect(buffer.data(), buffer.size() * size_t(plain.size), size_t(plain.unit));
    }
    else
    {
        for (typename ScriptElementOf<kKind>::Type& element : buffer)
        {
            if constexpr (IsPlainScriptFieldKind(kKind))
                ReadPlainValue<kKind>(reader, element.bytes);
            else if constexpr (kKind == kScriptFieldObjectReference)
                element = ReadInstanceID(reader);
            else
                reader.Transfer(element, "data");
        }
    }
}

// Fills the pair's array with the buffer's elements, or a new one of
// exactly their count when the counts differ.
template<ScriptFieldKind kKind>
void StoreScriptArrayElements(const ScriptElementBuffer<kKind>& buffer, ScriptTransferState& state,
                              ScriptClass* elementClass, uint32_t flags, const char* fieldName)
{
    const int32_t count = int32_t(buffer.size());
    PrepareScriptFieldArray(state, elementClass, count);
    if (state.array == nullptr || count == 0)
        return;
    if constexpr (IsPlainScriptFieldKind(kKind))
    {
        const int32_t size = kScriptPlainKinds[kKind].size;
        std::memcpy(ScriptArrayElementAddress(state.array, 0, size), buffer.data(), buffer.size() * size_t(size));
    }
    else if constexpr (kKind == kScriptFieldString)
    {
        for (int32_t i = 0; i < count; ++i)
            ScriptArraySetReference(state.array, i, NewScriptString(buffer[size_t(i)]));
    }
    else if constexpr (kKind == kScriptFieldObjectReference)
    {
        for (int32_t i = 0; i < count; ++i)
            ScriptArraySetReference(state.array, i,
                                    ScriptObjectFromSerializedID(buffer[size_t(i)], elementClass, flags, fieldName));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            CopyIntoScriptWrapper(buffer[size_t(i)], ScriptArrayReferenceAddress(state.array, i), elementClass);
        for (int32_t i = 0; i < count; ++i)
            AfterRecordStored<typename ScriptElementOf<kKind>::Type>(ScriptArrayGetReference(state.array, i));
    }
}

// The element operation of an array or list field.
template<class Reader, ScriptFieldKind kKind>
void ReadScriptArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    ScriptElementBuffer<kKind> buffer(kMemTempAlloc);
    ReadScriptFieldBuffer<kKind>(reader, buffer);
    StoreScriptArrayElements<kKind>(buffer, state, descriptor.elementClass, reader.GetFlags(), descriptor.name);
    if constexpr (IsPlainScriptFieldKind(kKind))
    {
        if (kScriptPlainKinds[kKind].size < 4)
            reader.Align();
    }
}

template<class Reader>
void ReadNestedScriptArray(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    // Elements may have no stored bytes at all; one byte each bounds the count.
    const int32_t count = ReadCount(state.template Get<Reader>(), 1);
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    for (int32_t i = 0; i < count && state.array != nullptr; ++i)
        RunScriptTransferCommands(begin, end, state.transfer,
                                  NestedScriptElementRef(state.array, i, descriptor.elementClass));
}

void ReadArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    descriptor.elementOperation(descriptor, state);
    if (state.count != -1)
        access.Store(state.array, state.count);
    state.array = nullptr;
    state.count = -1;
}

template<class Reader>
struct Reads
{
    template<ScriptFieldKind kKind>
    static void Field(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadScriptField<Reader, kKind>(descriptor, state);
    }
    template<ScriptFieldKind kKind>
    static void Elements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadScriptArrayField<Reader, kKind>(descriptor, state);
    }
};

template<class Reader>
constexpr ScriptFieldOperations MakeReadOperations(uint16_t key)
{
    ScriptFieldOperations operations{};
    operations.key = key;
    SCRIPT_FIELD_FILL_KINDS(operations, Reads<Reader>::template Field, Reads<Reader>::template Elements,
                            kScriptFieldFirstPlain, kScriptFieldObjectReference);
    operations.nested = &RunNestedScriptStep;
    operations.nestedElements = &ReadNestedScriptArray<Reader>;
    operations.array = &ReadArrayField;
    operations.callback = &ReadScriptFieldCallback;
    return operations;
}

// On the loading thread the main thread may destroy an object at any time: a
// live object's script object is taken while the object-map lock keeps it
// alive; any other is produced by the persistent manager.
ScriptObject* ScriptObjectOnLoadingThread(InstanceID instanceID)
{
    {
        ObjectMapLock lock;
        if (Object* live = FindLiveObject(instanceID))
            return GetOrCreateScriptObject(live);
    }
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? GetOrCreateScriptObject(manager->InstanceIDToObjectLocked(instanceID)) : nullptr;
}
} // namespace

void PrepareScriptFieldArray(ScriptTransferState& state, ScriptClass* elementClass, int32_t count)
{
    if (state.array != nullptr && state.count == count)
        return;
    state.array = ScriptArrayNew(elementClass, ScriptClassArrayElementSize(elementClass), count);
    state.count = state.array != nullptr ? count : -1;
}

void ReadScriptFieldCallback(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    if (state.command->afterDeserialize)
        InvokeScriptFieldCallback(state.command->callback, state.instance);
}

ScriptObject* ScriptObjectFromSerializedID(InstanceID instanceID, ScriptClass* expected, uint32_t flags,
                                           const char* fieldName)
{
    if (instanceID == 0)
        return nullptr;
    ScriptObject* object = (flags & kSerializeObjectLoad) != 0 ? ScriptObjectOnLoadingThread(instanceID)
                                                               : ScriptObjectForInstanceID(instanceID);
    if (object == nullptr || expected == nullptr || ScriptClassIsSubclassOf(ScriptObjectClass(object), expected))
        return object;
    const std::string message = std::string("The object stored for field '") + fieldName + "' is a " +
                                ScriptClassName(ScriptObjectClass(object)) + ", not a " + ScriptClassName(expected) +
                                "; the field is set to null.";
    ErrorString(message.c_str());
    return nullptr;
}

void CallGUIStyleAfterDeserialize(ScriptObject* style)
{
    if (style == nullptr)
        return;
    const ScriptMethodRef method =
        ScriptClassFindMethodByName(ScriptObjectClass(style), "InternalOnAfterDeserialize", kFilterRejectStatic);
    if (method)
        InvokeScriptFieldCallback(method, {true, reinterpret_cast<char*>(style), ScriptObjectClass(style)});
}

const ScriptFieldOperations kScriptFieldReadOperations =
    MakeReadOperations<BinaryObjectReader>(kScriptTransferBinaryRead);
const ScriptFieldOperations kScriptFieldSwappedReadOperations =
    MakeReadOperations<SwappedBinaryObjectReader>(kScriptTransferSwappedRead);
