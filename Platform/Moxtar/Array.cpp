/*
 * Creates runtime arrays in one block, header then elements, and stores the length that CheckIndex
 * tests on element access.
 */
#include "Platform/Moxtar/Array.h"

#include "Platform/Moxtar/Exception.h"

namespace Moxtar
{
System::Array* NewArray(Class* elementClass, int32_t length, int rank)
{
    return NewArrayOfClass(elementClass->GetArrayClass(rank), length);
}

System::Array* NewArrayOfClass(Class* arrayClass, int32_t length)
{
    // Must come before the cast to size_t, which would turn -1 into a huge size.
    if (length < 0)
        Throw<System::OverflowException>();
    size_t size = sizeof(System::Array) + static_cast<size_t>(length) * arrayClass->GetElementClass()->GetValueSize();
    auto* array = static_cast<System::Array*>(AllocateObject(arrayClass, size));
    if (array != nullptr)
        array->m_Length = length;
    return array;
}
} // namespace Moxtar

namespace System
{
void Array::CheckIndex(int32_t index) const
{
    // Length 3 accepts 0 to 2; an empty array rejects every index.
    if (index < 0 || index >= m_Length)
        Moxtar::ThrowIndexOutOfRange();
}
} // namespace System
