// Writing script fields: every value in native byte order, no names or types;
// values narrower than 4 bytes, strings and arrays of narrow values are
// padded to a multiple of 4.

#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/BinaryObjectWriter.h"

#include <string>

namespace
{
// Splits `size` bytes into words of the template type and hands each one to the writer by itself,
// so 12 bytes with a 4-byte word become three calls at offsets 0, 4 and 8. The size has to be a
// multiple of the word size, or the last copy would read past the end of the value. A size of 0
// writes nothing.
template<class Word>
void WriteWords(BinaryObjectWriter& writer, const char* data, int32_t size)
{
    for (int32_t offset = 0; offset < size; offset += int32_t(sizeof(Word)))
    {
        Word word;
        // Copying the bytes out puts no alignment demand on `data`, which a direct read through a
        // `Word` pointer would.
        std::memcpy(&word, data + offset, sizeof(Word));
        writer.TransferBasicData(word);
    }
}

// The kind's table entry decides both things needed here: `unit` is the word width and `size` is
// the whole value. No padding is added at this level, because WritePlainElements needs its
// elements packed back to back; callers align when they are done.
void WritePlainValue(BinaryObjectWriter& writer, ScriptFieldKind kind, const char* data)
{
    const ScriptPlainKind& plain = kScriptPlainKinds[kind];
    // Declared outside the matrix branch because `data` is pointed at it there and is still read
    // in the switch below.
    float transposed[16];
    if (kind == kScriptFieldMatrix4x4)
    {
        float matrix[16];
        std::memcpy(matrix, data, sizeof(matrix));
        TransposeMatrix(matrix, transposed);
        data = reinterpret_cast<const char*>(transposed);
    }
    switch (plain.unit)
    {
    case 1: WriteWords<uint8_t>(writer, data, plain.size); break;
    case 2: WriteWords<uint16_t>(writer, data, plain.size); break;
    case 4: WriteWords<uint32_t>(writer, data, plain.size); break;
    // Any unit other than 1, 2 or 4 is written in 8-byte words.
    default: WriteWords<uint64_t>(writer, data, plain.size); break;
    }
}

// The text up to its first NUL; a null string is empty.
std::string ScriptStringForWriting(ScriptString* string)
{
    std::string text = string != nullptr ? ScriptStringToUTF8(string) : std::string();
    // strlen stops at the first NUL while the string's own length does not, so five bytes with a
    // NUL at index 2 are cut down to two.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void WriteString(BinaryObjectWriter& writer, ScriptString* string)
{
    std::string text = ScriptStringForWriting(string);
    writer.Transfer(text, "data");
}

void WriteReference(BinaryObjectWriter& writer, ScriptObject* object)
{
    // A null reference gives instance ID 0, the same ID a destroyed engine object's script object
    // holds, so both are written alike.
    InstanceID instanceID = ScriptObjectInstanceID(object);
    writer.TransferPPtrInstanceID(instanceID);
}

// The kind is a template argument so that each plain kind gets its own function with the common
// signature the operation table stores.
template<ScriptFieldKind kKind>
void WritePlainField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    BinaryObjectWriter& writer = state.Get<BinaryObjectWriter>();
    WritePlainValue(writer, kKind, state.instance.FieldAddress(descriptor.offset));
    if (kScriptPlainKinds[kKind].size < 4)
        writer.Align();
}

void WriteStringField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    ScriptString* string;
    // The field holds a reference to the string, not its text, so the pointer itself is copied out
    // of the instance first.
    std::memcpy(&string, state.instance.FieldAddress(descriptor.offset), sizeof(string));
    WriteString(state.Get<BinaryObjectWriter>(), string);
}

void WriteReferenceField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    ScriptObject* object;
    std::memcpy(&object, state.instance.FieldAddress(descriptor.offset), sizeof(object));
    WriteReference(state.Get<BinaryObjectWriter>(), object);
}

// Goes through a local native record: the helper receives the address of the field's slot along
// with the field's class, fills the record, and the record is then serialized under the field's
// name.
template<class Record>
void WriteBuiltinField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Record record;
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    CopyOutOfScriptWrapper(slot, descriptor.klass, record);
    state.Get<BinaryObjectWriter>().Transfer(record, descriptor.name);
}

// A null array counts as 0 elements whatever `state.count` says, so null and empty arrays are
// written the same way and the -1 that WriteArrayField leaves behind is not used as a length.
int32_t WrittenCount(const ScriptTransferState& state)
{
    return state.array != nullptr ? state.count : 0;
}

template<ScriptFieldKind kKind>
void WritePlainElements(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    BinaryObjectWriter& writer = state.Get<BinaryObjectWriter>();
    int32_t count = WrittenCount(state);
    writer.TransferBasicData(count);
    const int32_t size = kScriptPlainKinds[kKind].size;
    for (int32_t i = 0; i < count; ++i)
        WritePlainValue(writer, kKind, static_cast<const char*>(ScriptArrayElementAddress(state.array, i, size)));
    // Padding comes once, after the last element. Starting on a 4-byte boundary, three 2-byte
    // values take 4 bytes of count, 6 of data and 2 of padding, 12 in all.
    if (size < 4)
        writer.Align();
}

// Each element passes through WriteString, so a null element becomes an empty string and the
// number of strings written still matches the count.
void WriteStringElements(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    BinaryObjectWriter& writer = state.Get<BinaryObjectWriter>();
    int32_t count = WrittenCount(state);
    writer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        WriteString(writer, static_cast<ScriptString*>(ScriptArrayGetReference(state.array, i)));
}

void WriteReferenceElements(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    BinaryObjectWriter& writer = state.Get<BinaryObjectWriter>();
    int32_t count = WrittenCount(state);
    writer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        WriteReference(writer, ScriptArrayGetReference(state.array, i));
}

// A null element is written as a default record and stays null in the array.
template<class Record>
void WriteBuiltinElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    // The records are gathered in temporary memory first because the whole array goes out in one
    // Transfer call; the other element writers write the count themselves and then loop.
    dynamic_array<Record> records(size_t(WrittenCount(state)), kMemTempAlloc);
    for (size_t i = 0; i < records.size(); ++i)
        if (const Record* source = ScriptWrapperRecord<Record>(ScriptArrayGetReference(state.array, int32_t(i))))
            records[i] = *source;
    state.Get<BinaryObjectWriter>().Transfer(records, descriptor.name);
}

void WriteNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    // The range is taken before the count is looked at, so this happens for null and empty arrays
    // too. The same range is then run once for each element.
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    int32_t count = WrittenCount(state);
    state.Get<BinaryObjectWriter>().TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        RunScriptTransferCommands(begin, end, state.transfer,
                                  NestedScriptElementRef(state.array, i, descriptor.elementClass));
}

// `state.array` and `state.count` are how the array reaches the element operation: they are filled
// just before the call and are meaningful only while it runs.
void WriteArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    descriptor.elementOperation(descriptor, state);
    // Reset so that a later step working with the same state does not find this field's array.
    state.array = nullptr;
    state.count = -1;
}

void WriteCallback(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    // Writing runs only the callbacks marked as coming before serialization; a command for any
    // other callback is passed over.
    if (state.command->beforeSerialize)
        InvokeScriptFieldCallback(state.command->callback, state.instance);
}

constexpr ScriptFieldOperations MakeWriteOperations()
{
    // Value initialization leaves every entry that is not assigned below null. Both tables are
    // indexed by field kind: `single` for a lone field, `element` for the contents of an array,
    // which WriteArrayField reaches through the descriptor.
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferBinaryWrite;
    SCRIPT_FIELD_FILL_PLAIN_KINDS(operations, WritePlainField, WritePlainElements);
    operations.single[kScriptFieldString] = &WriteStringField;
    operations.element[kScriptFieldString] = &WriteStringElements;
    operations.single[kScriptFieldAnimationCurve] = &WriteBuiltinField<AnimationCurve>;
    operations.element[kScriptFieldAnimationCurve] = &WriteBuiltinElements<AnimationCurve>;
    operations.single[kScriptFieldGradient] = &WriteBuiltinField<Gradient>;
    operations.element[kScriptFieldGradient] = &WriteBuiltinElements<Gradient>;
    operations.single[kScriptFieldRectOffset] = &WriteBuiltinField<RectOffset>;
    operations.element[kScriptFieldRectOffset] = &WriteBuiltinElements<RectOffset>;
    operations.single[kScriptFieldGUIStyle] = &WriteBuiltinField<GUIStyle>;
    operations.element[kScriptFieldGUIStyle] = &WriteBuiltinElements<GUIStyle>;
    operations.single[kScriptFieldObjectReference] = &WriteReferenceField;
    operations.element[kScriptFieldObjectReference] = &WriteReferenceElements;
    operations.nested = &RunNestedScriptStep;
    operations.nestedElements = &WriteNestedElements;
    operations.array = &WriteArrayField;
    operations.callback = &WriteCallback;
    return operations;
}
} // namespace

const ScriptFieldOperations kScriptFieldWriteOperations = MakeWriteOperations();
