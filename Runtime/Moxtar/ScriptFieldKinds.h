#pragma once

// What the reading and writing operations share about the field kinds: the
// size of the fixed-layout values, and the native records behind the four
// engine classes that script fields hold by value.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Moxtar/GUIStyleTypes.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"

#include <cstddef>
#include <cstring>
#include <utility>

// A fixed-layout value: its bytes in the script object, stored as words of
// unit bytes; values narrower than 4 bytes are padded to 4 after them.
struct ScriptPlainKind
{
    int32_t size;
    int32_t unit;
};

// Zero size for the kinds without a fixed layout.
constexpr ScriptPlainKind kScriptPlainKinds[kScriptFieldKindCount] = {
    {0, 0},  // None
    {1, 1},  // SByte
    {1, 1},  // Byte
    {2, 2},  // Int16
    {2, 2},  // UInt16
    {4, 4},  // Int32
    {4, 4},  // UInt32
    {8, 8},  // Int64
    {8, 8},  // UInt64
    {4, 4},  // Single
    {8, 8},  // Double
    {8, 4},  // Vector2
    {12, 4}, // Vector3
    {16, 4}, // Vector4
    {16, 4}, // Rect
    {16, 4}, // Quaternion
    {64, 4}, // Matrix4x4
    {24, 4}, // Bounds
    {16, 4}, // Color
    {4, 1},  // Color32: four bytes, never reversed
    {4, 4},  // LayerMask
};

constexpr bool IsPlainScriptFieldKind(ScriptFieldKind kind)
{
    return kind >= kScriptFieldFirstPlain && kind <= kScriptFieldLastPlain;
}

// The bytes of one fixed-layout value as the script object holds it.
template<int32_t kSize>
struct ScriptPlainElement
{
    unsigned char bytes[kSize];
};

// The native form of one element of each kind: the readers read an array's
// elements into a buffer of them, the writer stages an array in one.
template<ScriptFieldKind kKind>
struct ScriptElementOf
{
    typedef ScriptPlainElement<kScriptPlainKinds[kKind].size> Type;
};
template<>
struct ScriptElementOf<kScriptFieldString>
{
    typedef TempString Type;
};
template<>
struct ScriptElementOf<kScriptFieldObjectReference>
{
    typedef InstanceID Type;
};
template<>
struct ScriptElementOf<kScriptFieldAnimationCurve>
{
    typedef AnimationCurve Type;
};
template<>
struct ScriptElementOf<kScriptFieldGradient>
{
    typedef Gradient Type;
};
template<>
struct ScriptElementOf<kScriptFieldRectOffset>
{
    typedef RectOffset Type;
};
template<>
struct ScriptElementOf<kScriptFieldGUIStyle>
{
    typedef GUIStyle Type;
};

template<ScriptFieldKind kKind>
using ScriptElementBuffer = dynamic_array<typename ScriptElementOf<kKind>::Type>;

// A script matrix lies column-major; it is stored row by row.
inline void TransposeMatrix(const float* from, float* to)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            to[row * 4 + column] = from[column * 4 + row];
}

// The four engine classes held by value: their script object's first field
// points at the native record that its constructor made.
template<class Record>
Record* ScriptWrapperRecord(ScriptObject* object)
{
    if (object == nullptr)
        return nullptr;
    Record* record;
    std::memcpy(&record, reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize, sizeof(record));
    return record;
}

// The object in the slot; a null slot gets a new default-constructed object of the class.
inline ScriptObject* ScriptWrapperInSlot(ScriptObject** slot, ScriptClass* klass)
{
    if (*slot == nullptr)
        *slot = NewDefaultScriptObject(klass);
    return *slot;
}

template<class Record>
void CopyOutOfScriptWrapper(ScriptObject** slot, ScriptClass* klass, Record& record)
{
    if (const Record* source = ScriptWrapperRecord<Record>(ScriptWrapperInSlot(slot, klass)))
        record = *source;
}

template<class Record>
void CopyIntoScriptWrapper(const Record& record, ScriptObject** slot, ScriptClass* klass)
{
    if (Record* target = ScriptWrapperRecord<Record>(ScriptWrapperInSlot(slot, klass)))
        *target = record;
}

// The script object a stored reference names, loaded when the flags ask for it.
// A reference holds null or an object of the expected class: an object of
// another class is refused with an error and stored as null.
ScriptObject* ScriptObjectFromSerializedID(InstanceID instanceID, ScriptClass* expected, uint32_t flags,
                                           const char* fieldName);

// After a style was copied into its script object: the style class's
// "InternalOnAfterDeserialize", when it has one.
void CallGUIStyleAfterDeserialize(ScriptObject* style);

// The smallest stored form of one record, bounding stored element counts.
template<class Record>
constexpr size_t kMinimumStoredSize = 4;
template<>
inline constexpr size_t kMinimumStoredSize<AnimationCurve> = 12;
template<>
inline constexpr size_t kMinimumStoredSize<RectOffset> = 16;
template<>
inline constexpr size_t kMinimumStoredSize<Gradient> = 68;
template<>
inline constexpr size_t kMinimumStoredSize<GUIStyle> = 4 + GUIStyle::kStateCount * 28 + 4 * 16 + 12 + 12 + 4 + 28;

// Fills the entries of the kinds First to Last of an operation table with
// Single<kind> and Element<kind>.
#define SCRIPT_FIELD_FILL_KINDS(Table, Single, Element, First, Last)                                                   \
    [&]<size_t... I>(std::index_sequence<I...>)                                                                        \
    {                                                                                                                  \
        ((Table.single[First + I] = &Single<ScriptFieldKind(First + I)>,                                               \
          Table.element[First + I] = &Element<ScriptFieldKind(First + I)>),                                            \
         ...);                                                                                                         \
    }                                                                                                                  \
    (std::make_index_sequence<Last - First + 1>())

// Fills the plain kinds' entries.
#define SCRIPT_FIELD_FILL_PLAIN_KINDS(Table, Single, Element)                                                          \
    SCRIPT_FIELD_FILL_KINDS(Table, Single, Element, kScriptFieldFirstPlain, kScriptFieldLastPlain)
