// Reading script fields in the order the writer wrote them, in this machine's
// byte order or (the swapped reader) in the other one, where every number
// wider than a byte is reversed as it is read. Script arrays
// whose count matches the stored one are overwritten in place, objects already
// in fields and slots are reused. Stored counts are checked against the bytes
// that remain before anything is sized to them: a count that cannot fit fails
// the stream (reported once by the stream) and reads as 0.

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/BinaryObjectReader.h"

#include <string>

namespace
{
// minimumElementSize is the fewest bytes one element can occupy in the stream, not its size in
// memory; passing more than that would make valid short data fail. The count is read before the
// check, so the cursor has moved past it in either case.
template<class Reader>
int32_t ReadCount(Reader& reader, size_t minimumElementSize)
{
    int32_t count = 0;
    reader.TransferBasicData(count);
    return reader.GetStream().CheckCount(count, minimumElementSize) ? count : 0;
}

ScriptString* NewScriptString(const std::string& bytes)
{
    return ScriptStringNew(bytes.c_str());
}

template<class Reader>
std::string ReadStringBytes(Reader& reader)
{
    std::string bytes;
    reader.Transfer(bytes, "data");
    return bytes;
}

// The ID is taken from the stream before anything is resolved, so the next value starts at the
// right place even when the reference ends up null.
template<class Reader>
ScriptObject* ReadReference(Reader& reader, ScriptClass* expected, const char* fieldName)
{
    InstanceID instanceID = 0;
    reader.TransferPPtrInstanceID(instanceID);
    return ScriptObjectFromSerializedID(instanceID, expected, reader.GetFlags(), fieldName);
}

// The unit is the width of one number inside the value, which is what the swapped reader reverses;
// the size is that of the whole value. A matrix goes through two buffers of 16 floats because its
// order in the stream is the transpose of its order in the script object.
template<ScriptFieldKind kKind, class Reader>
void ReadPlainValue(Reader& reader, char* target)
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

template<class Reader, ScriptFieldKind kKind>
void ReadPlainField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    ReadPlainValue<kKind, Reader>(reader, state.instance.FieldAddress(descriptor.offset));
    if (kScriptPlainKinds[kKind].size < 4)
        reader.Align();
}

template<class Reader>
void ReadStringField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    // A string is not reused like the other objects: each read makes a new one and replaces the
    // pointer in the field.
    ScriptString* string = NewScriptString(ReadStringBytes(state.template Get<Reader>()));
    std::memcpy(state.instance.FieldAddress(descriptor.offset), &string, sizeof(string));
}

template<class Reader>
void ReadReferenceField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    // A null result is written too, so an object left in the field from before does not survive a
    // stored null or an object of the wrong class.
    ScriptObject* object = ReadReference(state.template Get<Reader>(), descriptor.klass, descriptor.name);
    std::memcpy(state.instance.FieldAddress(descriptor.offset), &object, sizeof(object));
}

template<class Record>
void AfterRecordStored(ScriptObject* object)
{
    if constexpr (std::is_same_v<Record, GUIStyle>)
        CallGUIStyleAfterDeserialize(object);
}

template<class Reader, class Record>
void ReadBuiltinField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Record record;
    state.template Get<Reader>().Transfer(record, descriptor.name);
    // The slot's address is passed on, not its object, so that a null slot can receive a new
    // wrapper. For the same reason *slot is read again for the callback, which has to come after
    // the copy to see the new values.
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    CopyIntoScriptWrapper(record, slot, descriptor.klass);
    AfterRecordStored<Record>(*slot);
}

template<class Reader, ScriptFieldKind kKind>
void ReadPlainElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    const ScriptPlainKind& plain = kScriptPlainKinds[kKind];
    const int32_t count = ReadCount(reader, size_t(plain.size));
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    // Plain elements are read in one block; matrices go one by one since each is transposed. The
    // factors are widened to size_t before multiplying: 300,000,000 elements of 8 bytes are
    // 2,400,000,000 bytes, more than an int32_t holds.
    if (state.array != nullptr && kKind != kScriptFieldMatrix4x4)
        reader.ReadDirect(ScriptArrayElementAddress(state.array, 0, plain.size), size_t(count) * size_t(plain.size),
                          size_t(plain.unit));
    else
    {
        for (int32_t i = 0; i < count && state.array != nullptr; ++i)
            ReadPlainValue<kKind, Reader>(reader,
                                          static_cast<char*>(ScriptArrayElementAddress(state.array, i, plain.size)));
    }
    // Alignment follows the whole array, not each element: three two-byte values take 6 bytes in a
    // row and only then is the padding skipped.
    if (plain.size < 4)
        reader.Align();
}

template<class Reader>
void ReadStringElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    const int32_t count = ReadCount(reader, sizeof(int32_t));
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    for (int32_t i = 0; i < count && state.array != nullptr; ++i)
        ScriptArraySetReference(state.array, i, NewScriptString(ReadStringBytes(reader)));
}

template<class Reader>
void ReadReferenceElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    // Each reference counts for at least 12 stored bytes: with 40 bytes left, a count of 4 would
    // need 48, so it fails the stream and becomes 0.
    const int32_t count = ReadCount(reader, 12);
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    for (int32_t i = 0; i < count && state.array != nullptr; ++i)
        ScriptArraySetReference(state.array, i, ReadReference(reader, descriptor.elementClass, descriptor.name));
}

template<class Reader, class Record>
void ReadBuiltinElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.template Get<Reader>();
    const int32_t count = ReadCount(reader, kMinimumStoredSize<Record>);
    // All records are read into temporary native storage before the script array is touched, so
    // the stream moves past them even when the array cannot be made and the function returns
    // early.
    dynamic_array<Record> records(static_cast<size_t>(count), kMemTempAlloc);
    for (Record& record : records)
        reader.Transfer(record, "data");
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    if (state.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        CopyIntoScriptWrapper(records[size_t(i)], ScriptArrayReferenceAddress(state.array, i), descriptor.elementClass);
    // This is a second pass so that the wrappers in the array are all filled before the first
    // style callback runs.
    for (int32_t i = 0; i < count; ++i)
        AfterRecordStored<Record>(ScriptArrayGetReference(state.array, i));
}

template<class Reader>
void ReadNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    // The commands are taken before the count is read, since the outer loop must step over them
    // even when the array is empty; otherwise it would run them against the object that holds the
    // array. The same range is then run once per element.
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    // Elements may have no stored bytes at all; one byte each bounds the count.
    const int32_t count = ReadCount(state.template Get<Reader>(), 1);
    PrepareScriptFieldArray(state, descriptor.elementClass, count);
    for (int32_t i = 0; i < count && state.array != nullptr; ++i)
        RunScriptTransferCommands(begin, end, state.transfer,
                                  NestedScriptElementRef(state.array, i, descriptor.elementClass));
}

// Both readers share this step, as it reads no bytes itself: it loads the field's array and count
// into the state, lets the element operation fill or replace them, and stores the result.
void ReadArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    descriptor.elementOperation(descriptor, state);
    // A count of -1 means that no array could be made, and the field then keeps what it had.
    if (state.count != -1)
        access.Store(state.array, state.count);
    // The state lives on for the commands that follow, so it goes back to holding no array.
    state.array = nullptr;
    state.count = -1;
}

template<class Reader>
struct PlainReads
{
    template<ScriptFieldKind kKind>
    static void Field(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadPlainField<Reader, kKind>(descriptor, state);
    }
    template<ScriptFieldKind kKind>
    static void Elements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadPlainElements<Reader, kKind>(descriptor, state);
    }
};

template<class Reader>
constexpr ScriptFieldOperations MakeReadOperations(uint16_t key)
{
    ScriptFieldOperations operations{};
    operations.key = key;
    SCRIPT_FIELD_FILL_PLAIN_KINDS(operations, PlainReads<Reader>::template Field,
                                  PlainReads<Reader>::template Elements);
    operations.single[kScriptFieldString] = &ReadStringField<Reader>;
    operations.element[kScriptFieldString] = &ReadStringElements<Reader>;
    operations.single[kScriptFieldAnimationCurve] = &ReadBuiltinField<Reader, AnimationCurve>;
    operations.element[kScriptFieldAnimationCurve] = &ReadBuiltinElements<Reader, AnimationCurve>;
    operations.single[kScriptFieldGradient] = &ReadBuiltinField<Reader, Gradient>;
    operations.element[kScriptFieldGradient] = &ReadBuiltinElements<Reader, Gradient>;
    operations.single[kScriptFieldRectOffset] = &ReadBuiltinField<Reader, RectOffset>;
    operations.element[kScriptFieldRectOffset] = &ReadBuiltinElements<Reader, RectOffset>;
    operations.single[kScriptFieldGUIStyle] = &ReadBuiltinField<Reader, GUIStyle>;
    operations.element[kScriptFieldGUIStyle] = &ReadBuiltinElements<Reader, GUIStyle>;
    operations.single[kScriptFieldObjectReference] = &ReadReferenceField<Reader>;
    operations.element[kScriptFieldObjectReference] = &ReadReferenceElements<Reader>;
    operations.nested = &RunNestedScriptStep;
    operations.nestedElements = &ReadNestedElements<Reader>;
    operations.array = &ReadArrayField;
    operations.callback = &ReadScriptFieldCallback;
    return operations;
}
} // namespace

// Makes state.array hold exactly count elements. With 3 elements present and 3 stored the array
// stays; with 5 stored a new array of 5 replaces it and the old elements are not carried over. A
// null array with a stored count of 0 becomes an empty array.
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
    ScriptObject* object = (flags & kSerializeObjectLoad) != 0
                               ? GetOrCreateScriptObject(InstanceIDToObject(instanceID, true))
                               : ScriptObjectForInstanceID(instanceID);
    // A null expected class turns the type check off. A missing object gives null without a
    // message; an object of another class is logged first and then gives null.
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
// This table is not in kCachedBackends, so a swapped read builds its plan anew on each call of
// TransferScriptFields. Its key must stay different from the cached ones, or a cached plan holding
// another reader's functions would run.
const ScriptFieldOperations kScriptFieldSwappedReadOperations =
    MakeReadOperations<SwappedBinaryObjectReader>(kScriptTransferSwappedRead);
