#pragma once

// What an object's serialization writes its values into by name, and what its
// serialization constructor reads them back from.

#include "Platform/Moxtar/Collections.h"

#include <cstdint>

namespace System::Runtime::Serialization
{
class SerializationInfo : public Object
{
public:
    void _ctor();
    // A second value of the same name raises SerializationException.
    void AddValue(String* name, Object* value);
    // Raises SerializationException when no value has the name.
    Object* GetValue(String* name);

    Collections::Generic::Dictionary<String*, Object*>* m_Values;
};

// Where a serialization reads from or writes to, as the flags of the class
// library; nothing here looks at them.
struct StreamingContext
{
    int32_t m_State;
};

class SerializationException : public SystemException
{
};
} // namespace System::Runtime::Serialization
