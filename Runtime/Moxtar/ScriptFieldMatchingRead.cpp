// Reading script fields from data stored under another layout: every field is
// looked up by name (or an old name) in the stored type tree, primitives
// stored as another type go through the reader's converters, and a field that
// is not stored, or stored as a type nothing converts, keeps its value.

#include "Runtime/Moxtar/ScriptFieldKinds.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <cstring>
#include <string>

namespace
{
typedef TypeTreeMatchingReader Reader;

// Opens a structure whose components are then read by name; false when not stored.
bool BeginStructure(Reader& reader, const char* name, const char* type)
{
    TypeConverterFunction converter;
    return reader.BeginField(name, type, &converter, true) != Reader::kFieldAbsent;
}

void ReadFloats(Reader& reader, float* target, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        reader.TransferIfStored(*target++, name);
}

template<class T>
void ReadInPlace(Reader& reader, const char* name, char* target)
{
    T value;
    std::memcpy(&value, target, sizeof(T));
    if (reader.TransferIfStored(value, name))
        std::memcpy(target, &value, sizeof(T));
}

// An array element that is not stored takes the default record.
template<class Record>
void ReadRecord(Reader& reader, const char* name, char* target, ScriptClass* klass, bool element)
{
    Record record;
    if (!reader.TransferIfStored(record, name) && !element)
        return;
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(target);
    CopyIntoScriptWrapper(record, slot, klass);
    if constexpr (std::is_same_v<Record, GUIStyle>)
        CallGUIStyleAfterDeserialize(*slot);
}

// Reads one value of the kind into target: the value's memory for the
// fixed-layout kinds, else the slot of the object that holds it. A field
// that is not stored keeps its value; an element of an array that is not
// stored reads as a new one, its memory zeroed by the caller.
void ReadValue(ScriptFieldKind kind, Reader& reader, const char* name, char* target, ScriptClass* klass, bool element)
{
    float* floats = reinterpret_cast<float*>(target);
    switch (kind)
    {
    case kScriptFieldSByte: ReadInPlace<int8_t>(reader, name, target); break;
    case kScriptFieldByte: ReadInPlace<uint8_t>(reader, name, target); break;
    case kScriptFieldInt16: ReadInPlace<int16_t>(reader, name, target); break;
    case kScriptFieldUInt16: ReadInPlace<uint16_t>(reader, name, target); break;
    case kScriptFieldInt32: ReadInPlace<int32_t>(reader, name, target); break;
    case kScriptFieldUInt32: ReadInPlace<uint32_t>(reader, name, target); break;
    case kScriptFieldInt64: ReadInPlace<int64_t>(reader, name, target); break;
    case kScriptFieldUInt64: ReadInPlace<uint64_t>(reader, name, target); break;
    case kScriptFieldSingle: ReadInPlace<float>(reader, name, target); break;
    case kScriptFieldDouble: ReadInPlace<double>(reader, name, target); break;
    case kScriptFieldColor32: ReadInPlace<ColorRGBA32>(reader, name, target); break;
    case kScriptFieldVector2:
    case kScriptFieldVector3:
    case kScriptFieldVector4:
    case kScriptFieldQuaternion:
    case kScriptFieldRect:
    case kScriptFieldColor:
    {
        static const char* const kTypes[] = {"Vector2f", "Vector3f", "Vector4f", "Rectf", "Quaternionf"};
        const char* type = kind == kScriptFieldColor ? "ColorRGBA" : kTypes[kind - kScriptFieldVector2];
        if (!BeginStructure(reader, name, type))
            break;
        if (kind == kScriptFieldRect)
            ReadFloats(reader, floats, {"x", "y", "width", "height"});
        else if (kind == kScriptFieldColor)
            ReadFloats(reader, floats, {"r", "g", "b", "a"});
        else
        {
            const int count = kScriptPlainKinds[kind].size / 4;
            static const char* const kXYZW[] = {"x", "y", "z", "w"};
            for (int i = 0; i < count; ++i)
                reader.TransferIfStored(floats[i], kXYZW[i]);
        }
        reader.EndField();
        break;
    }
    case kScriptFieldMatrix4x4:
    {
        if (!BeginStructure(reader, name, "Matrix4x4f"))
            break;
        // Stored row by row; the script matrix lies column-major.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const char component[] = {'e', char('0' + row), char('0' + column), 0};
                reader.TransferIfStored(floats[column * 4 + row], component);
            }
        reader.EndField();
        break;
    }
    case kScriptFieldBounds:
        if (!BeginStructure(reader, name, "AABB"))
            break;
        for (const char* part : {"m_Center", "m_Extent"})
        {
            if (BeginStructure(reader, part, "Vector3f"))
            {
                ReadFloats(reader, floats, {"x", "y", "z"});
                reader.EndField();
            }
            floats += 3;
        }
        reader.EndField();
        break;
    case kScriptFieldLayerMask:
    {
        if (!BeginStructure(reader, name, "BitField"))
            break;
        uint32_t bits;
        std::memcpy(&bits, target, sizeof(bits));
        // Version 1 masks with bit 5 set stand for the upper 16 layers as well.
        if (reader.TransferIfStored(bits, "m_Bits") && reader.IsStoredVersion(1) && (bits & 0x20) != 0)
            bits |= 0xFFFF0000u;
        std::memcpy(target, &bits, sizeof(bits));
        reader.EndField();
        break;
    }
    case kScriptFieldString:
    {
        std::string text;
        if (!reader.TransferIfStored(text, name) && !element)
            break;
        ScriptString* string = ScriptStringNew(text.c_str());
        std::memcpy(target, &string, sizeof(string));
        break;
    }
    case kScriptFieldAnimationCurve: ReadRecord<AnimationCurve>(reader, name, target, klass, element); break;
    case kScriptFieldGradient: ReadRecord<Gradient>(reader, name, target, klass, element); break;
    case kScriptFieldRectOffset: ReadRecord<RectOffset>(reader, name, target, klass, element); break;
    case kScriptFieldGUIStyle: ReadRecord<GUIStyle>(reader, name, target, klass, element); break;
    case kScriptFieldObjectReference:
    {
        // The stored class name is not compared.
        if (!BeginStructure(reader, name, "PPtr<$>"))
            break;
        InstanceID instanceID = 0;
        reader.TransferPPtrInstanceID(instanceID);
        reader.EndField();
        ScriptObject* object = ScriptObjectFromSerializedID(instanceID, klass, reader.GetFlags(), name);
        std::memcpy(target, &object, sizeof(object));
        break;
    }
    default: break;
    }
}

template<ScriptFieldKind kKind>
void ReadField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    ReadValue(kKind, state.Get<Reader>(), descriptor.name, state.instance.FieldAddress(descriptor.offset),
              descriptor.klass, false);
}

template<ScriptFieldKind kKind>
void ReadElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.Get<Reader>();
    const int32_t size = ScriptClassArrayElementSize(descriptor.elementClass);
    // A reused array holds old values; records keep their script objects.
    constexpr bool kRecord = kKind == kScriptFieldAnimationCurve || kKind == kScriptFieldGradient ||
                             kKind == kScriptFieldRectOffset || kKind == kScriptFieldGUIStyle;
    for (int32_t i = 0; i < state.count; ++i)
    {
        char* element = static_cast<char*>(ScriptArrayElementAddress(state.array, i, size));
        if (!kRecord)
            std::memset(element, 0, size_t(size));
        ReadValue(kKind, reader, "data", element, descriptor.elementClass, true);
    }
}

void ReadNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    Reader& reader = state.Get<Reader>();
    for (int32_t i = 0; i < state.count; ++i)
    {
        const ScriptInstanceRef element = NestedScriptElementRef(state.array, i, descriptor.elementClass);
        if (!BeginStructure(reader, "data", ScriptClassName(descriptor.elementClass)))
            continue;
        RunScriptTransferCommands(begin, end, state.transfer, element);
        reader.EndField();
    }
}

void ReadNested(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    const ScriptInstanceRef nested = NestedScriptInstanceRef(descriptor, state.instance);
    Reader& reader = state.Get<Reader>();
    if (nested.data == nullptr || !BeginStructure(reader, descriptor.name, ScriptClassName(descriptor.klass)))
        return;
    RunScriptTransferCommands(begin, end, state.transfer, nested);
    reader.EndField();
}

// A field that is not stored keeps its array, null included.
void ReadMatchingArrayField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.Get<Reader>();
    const bool nested = descriptor.elementOperation == &ReadNestedElements;
    const char* type = nested ? ScriptClassName(descriptor.elementClass) : "vector";
    if (!BeginStructure(reader, descriptor.name, type))
    {
        if (nested)
            state.current += descriptor.subCommandCount;
        return;
    }
    const ScriptArrayFieldAccess access = ScriptArrayFieldAccess::For(descriptor, state.instance);
    access.Get(state.array, state.count);
    int32_t count = 0;
    const bool stored = reader.BeginArray("Array", "Array", count);
    PrepareScriptFieldArray(state, descriptor.elementClass, stored ? count : 0);
    if (state.array == nullptr)
        state.count = 0;
    descriptor.elementOperation(descriptor, state);
    if (stored)
        reader.EndArray();
    reader.EndField();
    if (state.array != nullptr)
        access.Store(state.array, state.count);
    state.array = nullptr;
    state.count = -1;
}

struct Reads
{
    template<ScriptFieldKind kKind>
    static void Field(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadField<kKind>(descriptor, state);
    }
    template<ScriptFieldKind kKind>
    static void Elements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
    {
        ReadElements<kKind>(descriptor, state);
    }
};

constexpr ScriptFieldOperations MakeMatchingReadOperations()
{
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferMatchingRead;
    SCRIPT_FIELD_FILL_PLAIN_KINDS(operations, Reads::Field, Reads::Elements);
    operations.single[kScriptFieldString] = &ReadField<kScriptFieldString>;
    operations.element[kScriptFieldString] = &ReadElements<kScriptFieldString>;
    operations.single[kScriptFieldAnimationCurve] = &ReadField<kScriptFieldAnimationCurve>;
    operations.element[kScriptFieldAnimationCurve] = &ReadElements<kScriptFieldAnimationCurve>;
    operations.single[kScriptFieldGradient] = &ReadField<kScriptFieldGradient>;
    operations.element[kScriptFieldGradient] = &ReadElements<kScriptFieldGradient>;
    operations.single[kScriptFieldRectOffset] = &ReadField<kScriptFieldRectOffset>;
    operations.element[kScriptFieldRectOffset] = &ReadElements<kScriptFieldRectOffset>;
    operations.single[kScriptFieldGUIStyle] = &ReadField<kScriptFieldGUIStyle>;
    operations.element[kScriptFieldGUIStyle] = &ReadElements<kScriptFieldGUIStyle>;
    operations.single[kScriptFieldObjectReference] = &ReadField<kScriptFieldObjectReference>;
    operations.element[kScriptFieldObjectReference] = &ReadElements<kScriptFieldObjectReference>;
    operations.nested = &ReadNested;
    operations.nestedElements = &ReadNestedElements;
    operations.array = &ReadMatchingArrayField;
    operations.callback = &ReadScriptFieldCallback;
    return operations;
}
} // namespace

const ScriptFieldOperations kScriptFieldMatchingReadOperations = MakeMatchingReadOperations();

void TransferScriptFields(TypeTreeMatchingReader& reader, ScriptObject* object, ScriptClass* klass,
                          MoxtarScriptCache* cache)
{
    if (klass != nullptr)
        reader.SetCurrentTypeName(ScriptClassName(klass));
    TransferScriptFields(&reader, kScriptFieldMatchingReadOperations, object, klass, cache);
}
