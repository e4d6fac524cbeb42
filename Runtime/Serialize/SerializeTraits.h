#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeFlags.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// How one field type is visited. A class or value type with its own
// `template<class TransferFunction> void Serialize(TransferFunction&)` and a
// static GetTypeString() needs nothing more; primitives, containers, strings,
// references and the math value types are described below.
//
// kPlainUnit is non-zero for types whose stored bytes are exactly their memory
// bytes: arrays of them are copied as one block, and the byte-swapped reader
// reverses every kPlainUnit-byte word.
template<class T>
struct SerializeTraits
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return T::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Serialize(transfer);
    }
};

#define ORVEX_SERIALIZE_PRIMITIVE(Type, TypeName, Unit)                                                                \
    template<>                                                                                                         \
    struct SerializeTraits<Type>                                                                                       \
    {                                                                                                                  \
        static constexpr size_t kPlainUnit = Unit;                                                                     \
        static const char* GetTypeString() { return TypeName; }                                                        \
        template<class TransferFunction>                                                                               \
        static void Transfer(Type& data, TransferFunction& transfer)                                                   \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

// bool is read through a byte so that a stored value other than 0 or 1 cannot
// become an invalid bool; it is therefore never copied as a block.
ORVEX_SERIALIZE_PRIMITIVE(bool, "bool", 0)
ORVEX_SERIALIZE_PRIMITIVE(char, "char", 1)
ORVEX_SERIALIZE_PRIMITIVE(int8_t, "SInt8", 1)
ORVEX_SERIALIZE_PRIMITIVE(uint8_t, "UInt8", 1)
ORVEX_SERIALIZE_PRIMITIVE(int16_t, "SInt16", 2)
ORVEX_SERIALIZE_PRIMITIVE(uint16_t, "UInt16", 2)
ORVEX_SERIALIZE_PRIMITIVE(int32_t, "int", 4)
ORVEX_SERIALIZE_PRIMITIVE(uint32_t, "unsigned int", 4)
ORVEX_SERIALIZE_PRIMITIVE(int64_t, "SInt64", 8)
ORVEX_SERIALIZE_PRIMITIVE(uint64_t, "UInt64", 8)
ORVEX_SERIALIZE_PRIMITIVE(float, "float", 4)
ORVEX_SERIALIZE_PRIMITIVE(double, "double", 8)
#undef ORVEX_SERIALIZE_PRIMITIVE

// Containers. Readers size contiguous ones to the stored count and fill the
// others by inserting.
template<class Container>
struct ContainerSerializeTraits
{
    static constexpr size_t kPlainUnit = 0;
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>> : ContainerSerializeTraits<std::vector<T, Allocator>>
{
    static const char* GetTypeString() { return "vector"; }
};

template<class T>
struct SerializeTraits<dynamic_array<T>> : ContainerSerializeTraits<dynamic_array<T>>
{
    static const char* GetTypeString() { return "vector"; }
};

template<class T, class Compare, class Allocator>
struct SerializeTraits<std::set<T, Compare, Allocator>> : ContainerSerializeTraits<std::set<T, Compare, Allocator>>
{
    static const char* GetTypeString() { return "set"; }
};

template<class K, class V, class Compare, class Allocator>
struct SerializeTraits<std::map<K, V, Compare, Allocator>>
    : ContainerSerializeTraits<std::map<K, V, Compare, Allocator>>
{
    static const char* GetTypeString() { return "map"; }
};

// Stored like a map; readers insert each entry after those with an equal key,
// so equal keys keep their stored order.
template<class K, class V, class Compare, class Allocator>
struct SerializeTraits<std::multimap<K, V, Compare, Allocator>>
    : ContainerSerializeTraits<std::multimap<K, V, Compare, Allocator>>
{
    static const char* GetTypeString() { return "map"; }
};

template<class Traits, class Allocator>
struct SerializeTraits<std::basic_string<char, Traits, Allocator>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(std::basic_string<char, Traits, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// A map element's key is const inside the map; readers fill a separate pair
// and insert it, so only the writer and the builder see the const key.
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(const_cast<std::remove_const_t<First>&>(data.first), "first");
        transfer.Transfer(data.second, "second");
    }
};

// "PPtr<" + the class's registered name + ">".
template<class T>
const char* PPtrTypeString()
{
    static const std::string name = std::string("PPtr<") + T::kClassName + ">";
    return name.c_str();
}

template<class T>
struct SerializeTraits<PPtr<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        InstanceID instanceID = data.GetInstanceID();
        transfer.TransferPPtrInstanceID(instanceID);
        data.SetInstanceID(instanceID);
    }
};

// A field that holds an object pointer directly (a component's game object, a
// transform's parent): stored exactly like a PPtr. Made by TransferObjectPointer.
template<class T>
struct ObjectPointerField
{
    T*& pointer;
};

template<class T>
struct SerializeTraits<ObjectPointerField<T>>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    template<class TransferFunction>
    static void Transfer(ObjectPointerField<T>& data, TransferFunction& transfer)
    {
        // A reader overwrites the pointer without looking at it: it may be stale.
        InstanceID instanceID = 0;
        if (!TransferFunction::IsReading() && data.pointer != nullptr)
            instanceID = data.pointer->GetInstanceID();
        transfer.TransferPPtrInstanceID(instanceID);
        bool onLoadingThread = false;
        if (transfer.ResolvesObjectPointers(onLoadingThread))
            data.pointer = static_cast<T*>(InstanceIDToObject(instanceID, onLoadingThread));
    }
};

// Math value types: their float members in order, each a plain 4-byte word.
#define ORVEX_SERIALIZE_FLOAT_STRUCT(Type, TypeName, ...)                                                              \
    template<>                                                                                                         \
    struct SerializeTraits<Type>                                                                                       \
    {                                                                                                                  \
        static constexpr size_t kPlainUnit = 4;                                                                        \
        static const char* GetTypeString() { return TypeName; }                                                        \
        template<class TransferFunction>                                                                               \
        static void Transfer(Type& data, TransferFunction& transfer)                                                   \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    };

ORVEX_SERIALIZE_FLOAT_STRUCT(Vector2f, "Vector2f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");)
ORVEX_SERIALIZE_FLOAT_STRUCT(Vector3f, "Vector3f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                             transfer.Transfer(data.z, "z");)
ORVEX_SERIALIZE_FLOAT_STRUCT(Vector4f, "Vector4f", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                             transfer.Transfer(data.z, "z"); transfer.Transfer(data.w, "w");)
ORVEX_SERIALIZE_FLOAT_STRUCT(Quaternionf, "Quaternionf", transfer.Transfer(data.x, "x"); transfer.Transfer(data.y, "y");
                             transfer.Transfer(data.z, "z"); transfer.Transfer(data.w, "w");)
ORVEX_SERIALIZE_FLOAT_STRUCT(ColorRGBAf, "ColorRGBA", transfer.Transfer(data.r, "r"); transfer.Transfer(data.g, "g");
                             transfer.Transfer(data.b, "b"); transfer.Transfer(data.a, "a");)
#undef ORVEX_SERIALIZE_FLOAT_STRUCT

// A 4x4 matrix, stored row by row ("e<row><column>") while it is held column by
// column, so its bytes are not its memory.
template<>
struct SerializeTraits<Matrix4x4f>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
        }
    }
};

// A box: its centre, then its extent.
template<>
struct SerializeTraits<AABB>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// A curve key is its time and three values of packed floats, stored as they
// lie in memory: key arrays are read and written as one block.
template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static_assert(sizeof(KeyframeTpl<T>) == sizeof(float) + 3 * sizeof(T) && sizeof(T) % sizeof(float) == 0,
                  "keys are packed floats");
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return KeyframeTpl<T>::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        data.Serialize(transfer);
    }
};

// A rectangle: x, y, width and height as plain 4-byte words, stored as version 2.
template<>
struct SerializeTraits<Rectf>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 && sizeof(Quaternionf) == 16 &&
                  sizeof(ColorRGBAf) == 16 && sizeof(Rectf) == 16,
              "math value types are stored as their packed floats");

// A 32-bit colour is stored as one 32-bit "rgba" word whose bytes are r, g,
// b, a in every byte order: a byte-swapping back-end reverses the word, so the
// bytes are reversed back here.
template<>
struct SerializeTraits<ColorRGBA32>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        const bool swapped = transfer.HasFlag(kSerializeSwapBytes);
        uint32_t rgba = Pack(data, swapped);
        transfer.Transfer(rgba, "rgba", 1);
        if (TransferFunction::IsReading())
            data = Unpack(rgba, swapped);
    }

private:
    static uint32_t Pack(const ColorRGBA32& color, bool swapped)
    {
        const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
        uint32_t value;
        memcpy(&value, bytes, 4);
        return swapped ? __builtin_bswap32(value) : value;
    }
    static ColorRGBA32 Unpack(uint32_t value, bool swapped)
    {
        if (swapped)
            value = __builtin_bswap32(value);
        uint8_t bytes[4];
        memcpy(bytes, &value, 4);
        return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
};

// 16 bytes, never reversed.
template<>
struct SerializeTraits<Hash128>
{
    static constexpr size_t kPlainUnit = 1;
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.bytes[i], kNames[i]);
    }
};

// Container helpers shared by the back-ends.
template<class Container>
inline constexpr bool kIsContiguousContainer = false;
template<class T, class Allocator>
inline constexpr bool kIsContiguousContainer<std::vector<T, Allocator>> = true;
template<class T>
inline constexpr bool kIsContiguousContainer<dynamic_array<T>> = true;
template<class Traits, class Allocator>
inline constexpr bool kIsContiguousContainer<std::basic_string<char, Traits, Allocator>> = true;

// The element a reader fills before inserting it (a map's pair without the const key).
template<class T>
struct MutableElement
{
    typedef T type;
};
template<class First, class Second>
struct MutableElement<std::pair<const First, Second>>
{
    typedef std::pair<First, Second> type;
};
template<class Container>
using MutableElementOf = typename MutableElement<typename Container::value_type>::type;

// Whether arrays of the container's elements are stored as one block of bytes.
template<class Container>
inline constexpr bool kIsPlainArray =
    kIsContiguousContainer<Container>&& SerializeTraits<typename Container::value_type>::kPlainUnit != 0;

// The reference names of classes not built yet specialise PPtrTypeString: every
// source that can name the template sees them, so no program holds both the
// template's and a specialisation's body for one class.
#include "Runtime/Serialize/UnbuiltClassReferences.h"
