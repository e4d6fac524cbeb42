// Reading script fields from data stored under another layout: every field is
// looked up by name in the stored type tree (then by the old names registered
// for its type, then by the former names its attributes give), primitives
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

// The stored type each kind expects.
constexpr const char* kExpectedTypes[kScriptFieldKindCount] = {
    nullptr,  "SInt8",          "UInt8",       "SInt16",     "UInt16",    "int",       "unsigned int",
    "SInt64", "UInt64",         "float",       "double",     "Vector2f",  "Vector3f",  "Vector4f",
    "Rectf",  "Quaternionf",    "Matrix4x4f",  "AABB",       "ColorRGBA", "ColorRGBA", "BitField",
    "string", "AnimationCurve", "GradientNEW", "RectOffset", "GUIStyle",  "PPtr<$>"};

// Numbers and strings stored as another type go through the converters; every
// other kind is read by the names of its parts whatever its stored type name.
constexpr bool AcceptsAnyStoredType(ScriptFieldKind kind)
{
    return kind > kScriptFieldDouble && kind != kScriptFieldString;
}

constexpr bool IsRecordKind(ScriptFieldKind kind)
{
    return kind == kScriptFieldAnimationCurve || kind == kScriptFieldGradient || kind == kScriptFieldRectOffset ||
           kind == kScriptFieldGUIStyle;
}

template<class T>
void ReadOpenInPlace(Reader& reader, int match, TypeConverterFunction converter, char* target)
{
    T value;
    std::memcpy(&value, target, sizeof(T));
    if (match != Reader::kFieldConverted)
        SerializeTraits<T>::Transfer(value, reader);
    else if (converter != nullptr)
        converter(&value, reader);
    else
        return;
    std::memcpy(target, &value, sizeof(T));
}

template<class Record>
void ReadOpenRecord(Reader& reader, int match, char* target, ScriptClass* klass, bool element)
{
    Record record;
    if (match != Reader::kFieldAbsent)
        SerializeTraits<Record>::Transfer(record, reader);
    else if (!element)
        return;
    ScriptObject** slot = reinterpret_cast<ScriptObject**>(target);
    CopyIntoScriptWrapper(record, slot, klass);
    if constexpr (std::is_same_v<Record, GUIStyle>)
        CallGUIStyleAfterDeserialize(*slot);
}

// Reads the field or element of the kind that BeginField opened with answer
// match (kFieldAbsent: not stored) into target: the value's memory for the
// fixed-layout kinds, else the slot of the object that holds it; the field
// stays open. A field that is not stored, or stored as a type nothing
// converts, keeps its value; an element that is not stored reads as a new
// one, its memory zeroed by the caller.
template<ScriptFieldKind kKind>
void ReadOpenValue(Reader& reader, int match, TypeConverterFunction converter, const char* name, char* target,
                   ScriptClass* klass, bool element)
{
    if constexpr (kKind == kScriptFieldString)
    {
        // No stored type converts to a string.
        std::string text;
        if (match > 0)
            SerializeTraits<std::string>::Transfer(text, reader);
        else if (!element)
            return;
        ScriptString* string = ScriptStringNew(text.c_str());
        std::memcpy(target, &string, sizeof(string));
        return;
    }
    else if constexpr (kKind == kScriptFieldAnimationCurve)
        return ReadOpenRecord<AnimationCurve>(reader, match, target, klass, element);
    else if constexpr (kKind == kScriptFieldGradient)
        return ReadOpenRecord<Gradient>(reader, match, target, klass, element);
    else if constexpr (kKind == kScriptFieldRectOffset)
        return ReadOpenRecord<RectOffset>(reader, match, target, klass, element);
    else if constexpr (kKind == kScriptFieldGUIStyle)
        return ReadOpenRecord<GUIStyle>(reader, match, target, klass, element);
    if (match == Reader::kFieldAbsent)
        return;

    float* floats = reinterpret_cast<float*>(target);
    switch (kKind)
    {
    case kScriptFieldSByte: ReadOpenInPlace<int8_t>(reader, match, converter, target); break;
    case kScriptFieldByte: ReadOpenInPlace<uint8_t>(reader, match, converter, target); break;
    case kScriptFieldInt16: ReadOpenInPlace<int16_t>(reader, match, converter, target); break;
    case kScriptFieldUInt16: ReadOpenInPlace<uint16_t>(reader, match, converter, target); break;
    case kScriptFieldInt32: ReadOpenInPlace<int32_t>(reader, match, converter, target); break;
    case kScriptFieldUInt32: ReadOpenInPlace<uint32_t>(reader, match, converter, target); break;
    case kScriptFieldInt64: ReadOpenInPlace<int64_t>(reader, match, converter, target); break;
    case kScriptFieldUInt64: ReadOpenInPlace<uint64_t>(reader, match, converter, target); break;
    case kScriptFieldSingle: ReadOpenInPlace<float>(reader, match, converter, target); break;
    case kScriptFieldDouble: ReadOpenInPlace<double>(reader, match, converter, target); break;
    case kScriptFieldColor32: ReadOpenInPlace<ColorRGBA32>(reader, match, converter, target); break;
    case kScriptFieldVector2:
    case kScriptFieldVector3:
    case kScriptFieldVector4:
    case kScriptFieldQuaternion:
    {
        static const char* const kXYZW[] = {"x", "y", "z", "w"};
        for (int i = 0; i < kScriptPlainKinds[kKind].size / 4; ++i)
            reader.TransferIfStored(floats[i], kXYZW[i]);
        break;
    }
    case kScriptFieldRect: ReadFloats(reader, floats, {"x", "y", "width", "height"}); break;
    case kScriptFieldColor: ReadFloats(reader, floats, {"r", "g", "b", "a"}); break;
    case kScriptFieldMatrix4x4:
        // Stored row by row; the script matrix lies column-major.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const char component[] = {'e', char('0' + row), char('0' + column), 0};
                reader.TransferIfStored(floats[column * 4 + row], component);
            }
        break;
    case kScriptFieldBounds:
        for (const char* part : {"m_Center", "m_Extent"})
        {
            if (BeginStructure(reader, part, "Vector3f"))
            {
                ReadFloats(reader, floats, {"x", "y", "z"});
                reader.EndField();
            }
            floats += 3;
        }
        break;
    case kScriptFieldLayerMask:
    {
        uint32_t bits;
        std::memcpy(&bits, target, sizeof(bits));
        // Version 1 masks with bit 5 set stand for the upper 16 layers as well.
        if (reader.TransferIfStored(bits, "m_Bits") && reader.IsStoredVersion(1) && (bits & 0x20) != 0)
            bits |= 0xFFFF0000u;
        std::memcpy(target, &bits, sizeof(bits));
        break;
    }
    case kScriptFieldObjectReference:
    {
        InstanceID instanceID = 0;
        reader.TransferPPtrInstanceID(instanceID);
        ScriptObject* object = ScriptObjectFromSerializedID(instanceID, klass, reader.GetFlags(), name);
        std::memcpy(target, &object, sizeof(object));
        break;
    }
    default: break;
    }
}

// Opens the field under its name, else under the first of its former names
// that is stored; kFieldAbsent when neither is.
int OpenStoredField(Reader& reader, const ScriptFieldDescriptor& descriptor, const char* type,
                    TypeConverterFunction& converter, bool any)
{
    int match = reader.BeginField(descriptor.name, type, &converter, any);
    if (match != Reader::kFieldAbsent || descriptor.formerNames == nullptr)
        return match;
    for (const std::string& name : *descriptor.formerNames)
        if ((match = reader.BeginField(name.c_str(), type, &converter, any)) != Reader::kFieldAbsent)
            return match;
    return Reader::kFieldAbsent;
}

// A field whose parts are then read by name; false when not stored.
bool OpenStoredStructure(Reader& reader, const ScriptFieldDescriptor& descriptor, const char* type)
{
    TypeConverterFunction converter;
    return OpenStoredField(reader, descriptor, type, converter, true) != Reader::kFieldAbsent;
}

template<ScriptFieldKind kKind>
void ReadField(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.Get<Reader>();
    TypeConverterFunction converter;
    const int match =
        OpenStoredField(reader, descriptor, kExpectedTypes[kKind], converter, AcceptsAnyStoredType(kKind));
    ReadOpenValue<kKind>(reader, match, converter, descriptor.name, state.instance.FieldAddress(descriptor.offset),
                         descriptor.klass, false);
    if (match != Reader::kFieldAbsent)
        reader.EndField();
}

// Reads the count elements "data" of the open array with read(match,
// converter, index), each element left open by its BeginField. The first
// element's answer decides the path: stored as expected, of a fixed size and
// aligning nowhere, every element lies at the first one's position plus its
// index times that size, so one entry serves them all and no further search
// is made; otherwise every element is looked up on its own.
template<class ReadElement>
void ReadArrayElements(Reader& reader, int32_t count, const char* type, bool any, ReadElement read)
{
    if (count <= 0)
        return;
    TypeConverterFunction converter;
    int match = reader.BeginField("data", type, &converter, any);
    if (match == Reader::kFieldMatchedFixedSize)
    {
        const size_t first = reader.CurrentPosition();
        const size_t stride = size_t(reader.CurrentNode().Node().m_ByteSize);
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                reader.MoveOpenElement(first + size_t(i) * stride);
            read(match, converter, i);
        }
        reader.EndField();
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            match = reader.BeginField("data", type, &converter, any);
        read(match, converter, i);
        if (match != Reader::kFieldAbsent)
            reader.EndField();
    }
}

template<ScriptFieldKind kKind>
void ReadElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    Reader& reader = state.Get<Reader>();
    const int32_t size = ScriptClassArrayElementSize(descriptor.elementClass);
    ReadArrayElements(reader, state.count, kExpectedTypes[kKind], AcceptsAnyStoredType(kKind),
                      [&](int match, TypeConverterFunction converter, int32_t index) {
                          char* element = static_cast<char*>(ScriptArrayElementAddress(state.array, index, size));
                          // A reused array holds old values; records keep their script objects.
                          if constexpr (!IsRecordKind(kKind))
                              std::memset(element, 0, size_t(size));
                          ReadOpenValue<kKind>(reader, match, converter, "data", element, descriptor.elementClass,
                                               true);
                      });
}

void ReadNestedElements(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    ReadArrayElements(state.Get<Reader>(), state.count, ScriptClassName(descriptor.elementClass), true,
                      [&](int match, TypeConverterFunction, int32_t index) {
                          const ScriptInstanceRef element =
                              NestedScriptElementRef(state.array, index, descriptor.elementClass);
                          if (match != Reader::kFieldAbsent)
                              RunScriptTransferCommands(begin, end, state.transfer, element);
                      });
}

void ReadNested(const ScriptFieldDescriptor& descriptor, ScriptTransferState& state)
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* end;
    state.TakeSubCommands(descriptor.subCommandCount, begin, end);
    const ScriptInstanceRef nested = NestedScriptInstanceRef(descriptor, state.instance);
    Reader& reader = state.Get<Reader>();
    if (nested.data == nullptr || !OpenStoredStructure(reader, descriptor, ScriptClassName(descriptor.klass)))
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
    if (!OpenStoredStructure(reader, descriptor, type))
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

constexpr ScriptFieldOperations MakeMatchingReadOperations()
{
    ScriptFieldOperations operations{};
    operations.key = kScriptTransferMatchingRead;
    SCRIPT_FIELD_FILL_KINDS(operations, ReadField, ReadElements, kScriptFieldFirstPlain, kScriptFieldObjectReference);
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
