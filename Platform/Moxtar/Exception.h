#pragma once

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace Moxtar
{
struct Method;
}

namespace System
{
namespace Runtime::Serialization
{
class SerializationInfo;
struct StreamingContext;
} // namespace Runtime::Serialization

class Exception : public Object
{
public:
    // The serialization constructor: the message, inner exception, stack
    // trace and error code that GetObjectData stored (Serialization.h).
    void _ctor(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext context);
    virtual void GetObjectData(Runtime::Serialization::SerializationInfo* info,
                               Runtime::Serialization::StreamingContext context);
    String* ToString() override;
    virtual String* get_Message() { return m_Message; }
    String* get_StackTrace() { return m_StackTrace; }
    Exception* get_InnerException() { return m_InnerException; }
    int32_t get_HResult() { return m_HResult; }

    String* m_Message;
    Exception* m_InnerException;
    // The shadow stack of invoked methods at the time the exception was thrown.
    String* m_StackTrace;
    // The error code a class sets in its constructors; 0 otherwise.
    int32_t m_HResult;
};

class SystemException : public Exception
{
};
class ArgumentException : public SystemException
{
};
class ArgumentNullException : public ArgumentException
{
};
class ArgumentOutOfRangeException : public ArgumentException
{
};
class NullReferenceException : public SystemException
{
};
class IndexOutOfRangeException : public SystemException
{
};
class InvalidCastException : public SystemException
{
};
class InvalidOperationException : public SystemException
{
};
class NotSupportedException : public SystemException
{
};
// Raised by invocation by name when no method takes the arguments.
class MissingMethodException : public SystemException
{
};
class FormatException : public SystemException
{
};
class OverflowException : public SystemException
{
};
namespace Collections::Generic
{
class KeyNotFoundException : public SystemException
{
};
} // namespace Collections::Generic
namespace IO
{
// A file or folder could not be read, written, made or moved.
class IOException : public SystemException
{
};
} // namespace IO
namespace Threading
{
class ThreadAbortException : public SystemException
{
};
} // namespace Threading
namespace Security
{
class SecurityException : public SystemException
{
};
} // namespace Security
} // namespace System

namespace OrvexEngine
{
// The engine API's exception: natives raise it by class name with their own
// messages; script code may raise it too.
class OrvexException : public System::SystemException
{
public:
    // E_POINTER, as a signed 32-bit number.
    static constexpr int32_t kHResult = -2147467261;

    // These three set the error code.
    void _ctor();
    void _ctor(System::String* message);
    void _ctor(System::String* message, System::Exception* innerException);
    // Keeps the stored error code.
    void _ctor(System::Runtime::Serialization::SerializationInfo* info,
               System::Runtime::Serialization::StreamingContext context);
};
} // namespace OrvexEngine

namespace Moxtar
{
// The C++ exception that carries a script exception. It holds its exception
// object through a strong handle: the C++ runtime keeps thrown objects in
// memory the collector does not scan.
class ManagedException
{
public:
    explicit ManagedException(System::Exception* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException&) = delete;
    ~ManagedException();

    System::Exception* Get() const;

private:
    uint32_t m_Handle;
};

// Throws `exception` as a script exception, recording the current shadow
// stack as its stack trace.
[[noreturn]] void Throw(System::Exception* exception);

// A new exception of class `klass` (a System.Exception class) with a message.
System::Exception* NewException(Class* klass, System::String* message, System::Exception* inner = nullptr);
template<class E>
[[noreturn]] void Throw(System::String* message = nullptr, System::Exception* inner = nullptr);

[[noreturn]] void ThrowNullReference();
[[noreturn]] void ThrowIndexOutOfRange();
[[noreturn]] void ThrowInvalidCast();
[[noreturn]] void ThrowArgumentNull(const char* parameterName);
[[noreturn]] void ThrowArgument(const char* message);
[[noreturn]] void ThrowInvalidOperation(const char* message);

// Null check for member access in script code.
template<class T>
T* NotNull(T* pointer)
{
    if (pointer == nullptr)
        ThrowNullReference();
    return pointer;
}

namespace Detail
{
constexpr int kShadowStackCapacity = 256;
extern constinit thread_local const Method* t_ShadowStack[kShadowStackCapacity];
// May exceed the capacity: frames past it are counted, not recorded.
extern constinit thread_local int t_ShadowDepth;
} // namespace Detail

// The shadow stack: every method run through the runtime's invoker is pushed
// for the duration of the call, per thread. Inline, because every invocation
// pays for it.
class ShadowFrame
{
public:
    explicit ShadowFrame(const Method* method) : m_Depth(Detail::t_ShadowDepth)
    {
        if (m_Depth < Detail::kShadowStackCapacity)
            Detail::t_ShadowStack[m_Depth] = method;
        Detail::t_ShadowDepth = m_Depth + 1;
    }
    // Restores the depth instead of decrementing it: the saved depth stays in a
    // register, so back-to-back calls do not wait on each other's stores.
    ~ShadowFrame() { Detail::t_ShadowDepth = m_Depth; }
    ShadowFrame(const ShadowFrame&) = delete;
    ShadowFrame& operator=(const ShadowFrame&) = delete;

private:
    int m_Depth;
};
// One line per frame, innermost first: "Namespace.Class:Method ()".
System::String* CaptureStackTrace();
} // namespace Moxtar

#include "Platform/Moxtar/Metadata.h"

template<class E>
void Moxtar::Throw(System::String* message, System::Exception* inner)
{
    Throw(NewException(TypeOf<E>(), message, inner));
}

namespace Moxtar
{
// The cast `(T)object` of script code: null stays null, an object of another
// class raises InvalidCastException.
template<class T>
T* CastTo(System::Object* object)
{
    T* cast = As<T>(object);
    if (cast == nullptr && object != nullptr)
        ThrowInvalidCast();
    return cast;
}
} // namespace Moxtar
