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
template<class Word>
void WriteWords(BinaryObjectWriter& writer, const char* data, int32_t size)
{
    for (int32_t offset = 0; offset < size; offset += int32_t(sizeof(Word)))
    {
        Word word;
        std::memcpy(&word, data + offset, sizeof(Word));
        writer.TransferBasicData(word);
    }
}

void WritePlainValue(BinaryObjectWriter& writer, ScriptFieldKind kind, const char* data)
{
    const ScriptPlainKind& plain = kScriptPlainKinds[kind];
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
    default: WriteWords<uint64_t>(writer, data, plain.size); break;
    }
}

// The text up to its first NUL; a null string, or one the converter rejects, is empty.
TempString ScriptStringForWriting(ScriptString* string)
{
    const std::string text = string != nullptr ? ScriptStringToUTF8(string) : std::string();
    return TempString(text.c_str());
}

void WriteString(BinaryObjectWriter& writer, ScriptString* string)
{
    TempString text = ScriptStringForWriting(string);
    writer.Transfer(text, "data");
}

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
    std::memcpy(&string, state.instance.FieldAddress(descriptor.offset), sizeof(string));
    WriteString(state.Get<BinaryObjectWriter>(), string);
}

void WriteReferenceField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    ScriptObject* object;
    std::memcpy(&object, state.instance.FieldAddress(descriptor.offset), sizeof(object));
    InstanceID instanceID = ScriptObjectInstanceID(object);
    state.Get<BinaryObjectWriter>().TransferPPtrInstanceID(instanceID);
}

template<class Record>
void WriteBuiltinField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Record record;
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(state.instance.FieldAddress(descriptor.offset));
    CopyOutOfScriptWrapper(slot, descriptor.klass, record);
    state.Get<BinaryObjectWriter>().Transfer(record, descriptor.name);
}

int32_t WrittenCount(const ScriptTransferState& state)
{
    return state.array != nullptr ? state.count : 0;
}

// Stages the array's count elements in the vector: strings as their UTF-8
// text, references as the instance IDs their script objects hold (0 for
// null), every other kind bit for bit.
template<ScriptFieldKind kKind>
void ScriptArrayToVector(ScriptArray* array, int32_t count, ScriptElementBuffer<kKind>& vector)
{
    vector.resize(size_t(count));
    if (count == 0)
        return;
    if constexpr (IsPlainScriptFieldKind(kKind))
    {
        const int32_t size = kScriptPlainKinds[kKind].size;
        std::memcpy(vector.data(), ScriptArrayElementAddress(array, 0, size), vector.size() * size_t(size));
    }
    else if constexpr (kKind == kScriptFieldString)
    {
        for (int32_t i = 0; i < count; ++i)
            vector[size_t(i)] = ScriptStringForWriting(static_cast<ScriptString*>(ScriptArrayGetReference(array, i)));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            vector[size_t(i)] = ScriptObjectInstanceID(ScriptArrayGetReference(array, i));
    }
}

// The count, then every element in its single-field form; narrow values are
// padded once, after the last.
template<ScriptFieldKind kKind>
void WriteArrayElements(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    BinaryObjectWriter& writer = state.Get<BinaryObjectWriter>();
    ScriptElementBuffer<kKind> vector(kMemTempAlloc);
    ScriptArrayToVector<kKind>(state.array, WrittenCount(state), vector);
    int32_t count = int32_t(vector.size());
    writer.TransferBasicData(count);
    for (auto& element : vector)
    {
        if constexpr (IsPlainScriptFieldKind(kKind))
            WritePlainValue(writer, kKind, reinterpret_cast<const char*>(element.bytes));
        else if constexpr (kKind == kScriptFieldString)
            writer.Transfer(element, "data");
        else
            writer.TransferPPtrInstanceID(element);
    }
    if constexpr (IsPlainScriptFieldKind(kKind))
    {
        if (kScriptPlainKinds[kKind].size < 4)
            writer.Align();
    }
}

// A null element is written as a default record and stays null in the array.
template<class Record>
void WriteBuiltinElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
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
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    int32_t count = WrittenCount(state);
    state.Get<BinaryObjectWriter>().TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        RunScriptTransferCommands(begin, end, state.transfer,
                                  NestedScriptElementRef(state.array, i, descriptor.elementClass));
}

void WriteArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    descriptor.elementOperation(descriptor, state);
    state.array = nullptr;
    state.count = -1;
}

void WriteCallback(const ScriptFieldDescriptor&, ScriptTransferState& state)
{
    if (state.command->beforeSerialize)
        InvokeScriptFieldCallback(state.command->callback, state.instance);
}

constexpr ScriptFieldOperations MakeWriteOperations()
{
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferBinaryWrite;
    SCRIPT_FIELD_FILL_PLAIN_KINDS(operations, WritePlainField, WriteArrayElements);
    operations.single[kScriptFieldString] = &WriteStringField;
    operations.element[kScriptFieldString] = &WriteArrayElements<kScriptFieldString>;
    operations.single[kScriptFieldAnimationCurve] = &WriteBuiltinField<AnimationCurve>;
    operations.element[kScriptFieldAnimationCurve] = &WriteBuiltinElements<AnimationCurve>;
    operations.single[kScriptFieldGradient] = &WriteBuiltinField<Gradient>;
    operations.element[kScriptFieldGradient] = &WriteBuiltinElements<Gradient>;
    operations.single[kScriptFieldRectOffset] = &WriteBuiltinField<RectOffset>;
    operations.element[kScriptFieldRectOffset] = &WriteBuiltinElements<RectOffset>;
    operations.single[kScriptFieldGUIStyle] = &WriteBuiltinField<GUIStyle>;
    operations.element[kScriptFieldGUIStyle] = &WriteBuiltinElements<GUIStyle>;
    operations.single[kScriptFieldObjectReference] = &WriteReferenceField;
    operations.element[kScriptFieldObjectReference] = &WriteArrayElements<kScriptFieldObjectReference>;
    operations.nested = &RunNestedScriptStep;
    operations.nestedElements = &WriteNestedElements;
    operations.array = &WriteArrayField;
    operations.callback = &WriteCallback;
    return operations;
}
} // namespace

const ScriptFieldOperations kScriptFieldWriteOperations = MakeWriteOperations();
