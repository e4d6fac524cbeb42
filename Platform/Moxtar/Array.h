#pragma once

#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"

namespace System
{
// A runtime array: the element count after the object header, then the
// elements, contiguous. Element i of an array whose elements take s bytes
// lies at the address of element 0 + i * s.
class Array : public Object
{
public:
    int32_t get_Length() const { return m_Length; }
    char* GetData() { return reinterpret_cast<char*>(this + 1); }
    const char* GetData() const { return reinterpret_cast<const char*>(this + 1); }
    // Raises IndexOutOfRangeException for an index outside the array.
    void CheckIndex(int32_t index) const;

    int32_t m_Length;
    int32_t m_Reserved;
};
} // namespace System

namespace Moxtar
{
// A new zeroed array of `length` elements of the class's array class of that rank.
System::Array* NewArray(Class* elementClass, int32_t length, int rank = 1);
System::Array* NewArrayOfClass(Class* arrayClass, int32_t length);

// Typed view of a one-dimensional array, the form script code uses (T[]).
template<class T>
class Array : public System::Array
{
public:
    // Arrays of this class are built as this C++ type from now on, whoever
    // creates them, so script code sees them with their own dynamic type.
    static Class* BuildClass()
    {
        Class* arrayClass = TypeOf<T>()->GetArrayClass(1);
        arrayClass->m_Construct = [](void* memory) -> System::Object* { return new (memory) Array; };
        return arrayClass;
    }
    static Array* New(int32_t length) { return static_cast<Array*>(NewArrayOfClass(TypeOf<Array>(), length)); }

    T& operator[](int32_t index)
    {
        CheckIndex(index);
        return data()[index];
    }
    const T& operator[](int32_t index) const
    {
        CheckIndex(index);
        return data()[index];
    }
    T* data() { return reinterpret_cast<T*>(GetData()); }
    const T* data() const { return reinterpret_cast<const T*>(GetData()); }
    T* begin() { return data(); }
    T* end() { return data() + m_Length; }
};
} // namespace Moxtar
