#pragma once

#include <cstddef>
#include <cstdint>

namespace Moxtar
{
class Class;
}

namespace System
{
class String;
class Type;

// The root of every script class. The header is two words: the C++ vtable
// pointer and the class pointer, which the allocator fills in after the C++
// constructor has set the vtable. Objects live on the collected heap and
// never move; their members are scalars, value structs and GC pointers only,
// because the collector does not see memory behind std containers.
class Object
{
public:
    virtual String* ToString();
    virtual bool Equals(Object* other);
    virtual int32_t GetHashCode();
    // Runs on the main thread at the finalizer drain once the object is
    // unreachable; only classes that override it are registered for it.
    virtual void Finalize() {}

    Moxtar::Class* GetClass() const { return m_Class; }
    Type* GetType();

    Moxtar::Class* m_Class;
};

// Bases of the value types and enums; instances exist only boxed.
class ValueType : public Object
{
public:
    // Boxed primitives print their value; other values print their class name.
    String* ToString() override;
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
};
class Enum : public ValueType
{
};
// Base of the attribute classes that mark classes, fields and methods.
class Attribute : public Object
{
};
// Implemented by objects that hold something to be released when their
// user is done with them, before the collector finds them unreachable.
class IDisposable
{
public:
    virtual void Dispose() = 0;
};

// Runs the base finalizer after a finalizer's native release, also when the
// release raised; the release's exception is raised again after it.
template<class Release>
void FinalizeAfter(Object* self, Release release)
{
    try
    {
        release();
    }
    catch (...)
    {
        self->Object::Finalize();
        throw;
    }
    self->Object::Finalize();
}
} // namespace System

namespace Moxtar
{
// Size of the object header: field offsets count from the start of the
// object, header included.
constexpr int kObjectHeaderSize = 16;
static_assert(sizeof(System::Object) == kObjectHeaderSize);
} // namespace Moxtar
