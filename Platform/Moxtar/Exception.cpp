/*
 * Carries script exceptions through C++ throw and catch and builds their messages and stack
 * traces. The ThrowXxx helpers create an exception object with NewException and hand it to Throw,
 * which records the calling thread's shadow stack and throws a ManagedException around the object.
 * Catchers reach the script object through Get.
 */
#include "Platform/Moxtar/Exception.h"

#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/String.h"

#include <string>

namespace Moxtar
{
constinit thread_local const Method* Detail::t_ShadowStack[Detail::kShadowStackCapacity] = {};
constinit thread_local int Detail::t_ShadowDepth = 0;

ManagedException::ManagedException(System::Exception* exception) : m_Handle(NewStrongHandle(exception)) {}

// A copy takes its own handle to the same object, so each destructor frees exactly one handle.
ManagedException::ManagedException(const ManagedException& other) : m_Handle(NewStrongHandle(other.Get())) {}

ManagedException::~ManagedException()
{
    FreeHandle(m_Handle);
}

System::Exception* ManagedException::Get() const
{
    return static_cast<System::Exception*>(GetHandleTarget(m_Handle));
}

void Throw(System::Exception* exception)
{
    // The trace must be taken before the C++ throw, since unwinding runs the ShadowFrame
    // destructors that lower the depth. A null exception raises NullReferenceException instead.
    NotNull(exception)->m_StackTrace = CaptureStackTrace();
    throw ManagedException(exception);
}

System::Exception* NewException(Class* klass, System::String* message, System::Exception* inner)
{
    auto* exception = static_cast<System::Exception*>(klass->CreateInstance());
    exception->m_Message = message;
    exception->m_InnerException = inner;
    return exception;
}

void ThrowNullReference()
{
    Throw<System::NullReferenceException>(u"Object reference not set to an instance of an object"_s);
}

void ThrowIndexOutOfRange()
{
    Throw<System::IndexOutOfRangeException>(u"Array index is out of range."_s);
}

void ThrowInvalidCast()
{
    Throw<System::InvalidCastException>(u"Cannot cast from source type to destination type."_s);
}

void ThrowArgumentNull(const char* parameterName)
{
    Throw<System::ArgumentNullException>(NewString((std::string("Argument cannot be null: ") + parameterName).c_str()));
}

void ThrowArgument(const char* message)
{
    Throw<System::ArgumentException>(NewString(message));
}

void ThrowInvalidOperation(const char* message)
{
    Throw<System::InvalidOperationException>(NewString(message));
}

System::String* CaptureStackTrace()
{
    std::string trace;
    // The depth may exceed the recorded slots, so it is clamped: at depth 300 the listing starts
    // from slot 255 and the 44 innermost frames are absent.
    for (int depth = std::min(Detail::t_ShadowDepth, Detail::kShadowStackCapacity); depth > 0; --depth)
    {
        const Method* method = Detail::t_ShadowStack[depth - 1];
        trace += method->m_Class->GetFullName() + ":" + method->m_Name + " ()\n";
    }
    return NewString(trace.c_str());
}
} // namespace Moxtar

namespace OrvexEngine
{
void OrvexException::_ctor()
{
    _ctor(u"An engine exception was raised."_s);
}

void OrvexException::_ctor(System::String* message)
{
    _ctor(message, nullptr);
}

// The shorter constructors end up here, so this is the one place where they get their error code.
void OrvexException::_ctor(System::String* message, System::Exception* innerException)
{
    m_Message = message;
    m_InnerException = innerException;
    m_HResult = kHResult;
}
} // namespace OrvexEngine

namespace System
{
String* Exception::ToString()
{
    String* className = Moxtar::NewString(GetClass()->GetFullName().c_str());
    // Read through the virtual getter, so a class that overrides the message is shown with its own
    // text.
    String* message = get_Message();
    if (String::IsNullOrEmpty(message))
        return className;
    return String::Concat(className, u": "_s, message);
}
} // namespace System
