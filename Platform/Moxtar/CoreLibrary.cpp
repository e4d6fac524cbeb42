// The base class library's classes and the root class's behaviour.

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Delegate.h"
#include "Platform/Moxtar/Format.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/Serialization.h"
#include "Platform/Moxtar/StackTrace.h"

#include <cstring>

namespace System
{
// The default text is the class's full name, built as a new string on each call.
// ValueType::ToString falls back to it.
String* Object::ToString()
{
    return Moxtar::NewString(m_Class->GetFullName().c_str());
}

// Identity: two references are equal only when they point at the same object. Value types override
// this to compare contents.
bool Object::Equals(Object* other)
{
    return this == other;
}

int32_t Object::GetHashCode()
{
    // The hash comes from the address, which agrees with Equals because equal objects share one
    // address. The low four bits are dropped and the cast keeps 32 bits, so an object at 0x1230
    // hashes to 0x123.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
}

String* ValueType::ToString()
{
    // Formats the boxed value with an empty format string. A null answer means there is no text
    // form for this class, and the class name is used instead.
    if (String* text = Moxtar::FormatValue(m_Class, Moxtar::UnboxValue(this), std::u16string_view()))
        return text;
    return Object::ToString();
}

bool ValueType::Equals(Object* other)
{
    // The order of the tests matters: null is ruled out before GetClass, and the classes must
    // match before memcmp, so both boxes hold the same number of bytes. The comparison is of raw
    // bytes, so 0.0 and -0.0 differ, and a reference inside the value compares by address.
    return other != nullptr && other->GetClass() == m_Class &&
           std::memcmp(Moxtar::UnboxValue(this), Moxtar::UnboxValue(other), m_Class->GetValueSize()) == 0;
}

int32_t ValueType::GetHashCode()
{
    // FNV-1a over the same bytes that Equals compares, so equal values hash alike. The arithmetic
    // is unsigned because it must wrap modulo 2^32, which would be undefined for a signed type.
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const unsigned char*>(Moxtar::UnboxValue(this));
    for (int32_t i = 0; i < m_Class->GetValueSize(); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    // Keeps all 32 bits; a hash with its top bit set comes out negative, so callers must not use
    // it directly as an index.
    return static_cast<int32_t>(hash);
}
} // namespace System

namespace Moxtar
{
namespace
{
// Ties the C++ type T to its System name and type code. The name is passed separately because the
// C++ spelling differs from it, as with float and "Single".
template<class T>
void Primitive(const char* name, Moxtar::TypeCode code)
{
    ClassBuilder<T>(kCoreLibraryName, "System", name).TypeCode(code);
}

template<class E, class P>
void ExceptionClass(const char* image, const char* nameSpace, const char* name)
{
    // The template keyword is required: the builder's type depends on E, and without it the
    // compiler would read the following < as less-than. Only the name and parent are given here,
    // so an exception that must list its own constructors needs a full ClassBuilder chain.
    ClassBuilder<E>(image, nameSpace, name).template Parent<P>();
}

void RegisterRootClasses()
{
    using namespace System;
    // The root of the hierarchy, and the only class in these functions built with NoParent. The
    // four methods listed are the ones other classes override.
    ClassBuilder<Object>(kCoreLibraryName, "System", "Object")
        .NoParent()
        .TypeCode(kTypeObject)
        .Method<&Object::ToString>("ToString")
        .Method<&Object::Equals>("Equals")
        .Method<&Object::GetHashCode>("GetHashCode")
        .Method<&Object::Finalize>("Finalize");
    ClassBuilder<ValueType>(kCoreLibraryName, "System", "ValueType").Flags(kClassAbstract);
    ClassBuilder<Enum>(kCoreLibraryName, "System", "Enum").Parent<ValueType>().Flags(kClassAbstract);
    ClassBuilder<Void>(kCoreLibraryName, "System", "Void").TypeCode(kTypeVoid);
    // Get() hands over the class record itself so that the flag can be set on it directly. A
    // string's contents are characters, not references to other objects.
    ClassBuilder<String>(kCoreLibraryName, "System", "String").TypeCode(kTypeString).Get()->m_PointerFree = true;
    // Array must be qualified. The using-directive makes System's names visible only as if they
    // stood at global scope, so a plain Array would find the nearer Moxtar::Array template first.
    ClassBuilder<System::Array>(kCoreLibraryName, "System", "Array").Flags(kClassAbstract);
    ClassBuilder<Type>(kCoreLibraryName, "System", "Type");
    ClassBuilder<Attribute>(kCoreLibraryName, "System", "Attribute").Flags(kClassAbstract);
    ClassBuilder<IDisposable>(kCoreLibraryName, "System", "IDisposable").Method<&IDisposable::Dispose>("Dispose");
    ClassBuilder<Delegate>(kCoreLibraryName, "System", "Delegate").Flags(kClassAbstract);
    // BuildDelegateClass makes this class the parent of the delegate classes it creates, so they
    // reach Delegate through it.
    ClassBuilder<MulticastDelegate>(kCoreLibraryName, "System", "MulticastDelegate").Parent<Delegate>();
}

void RegisterPrimitives()
{
    Primitive<bool>("Boolean", kTypeBoolean);
    Primitive<char16_t>("Char", kTypeChar);
    // For 8 bits the signed type carries the prefix and the unsigned one the plain name, the
    // reverse of the wider integers. Swapping these two lines would silently change how bytes
    // above 127 are read.
    Primitive<int8_t>("SByte", kTypeSByte);
    Primitive<uint8_t>("Byte", kTypeByte);
    Primitive<int16_t>("Int16", kTypeInt16);
    Primitive<uint16_t>("UInt16", kTypeUInt16);
    Primitive<int32_t>("Int32", kTypeInt32);
    Primitive<uint32_t>("UInt32", kTypeUInt32);
    Primitive<int64_t>("Int64", kTypeInt64);
    Primitive<uint64_t>("UInt64", kTypeUInt64);
    Primitive<float>("Single", kTypeSingle);
    Primitive<double>("Double", kTypeDouble);
    Primitive<System::IntPtr>("IntPtr", kTypeIntPtr);
    // Unlike the primitives above, DateTime gets no type code and is described by its one field,
    // the 64-bit word that holds both ticks and kind.
    ClassBuilder<System::DateTime>(kCoreLibraryName, "System", "DateTime")
        .Field("dateData", &System::DateTime::m_DateData, kFieldPrivate);
}

void RegisterExceptions()
{
    using namespace System;
    // The field names are the managed ones and differ from the C++ members. The constructor is
    // overloaded, so the static_cast is needed to pick the overload that takes serialized data,
    // the counterpart of GetObjectData.
    ClassBuilder<Exception>(kCoreLibraryName, "System", "Exception")
        .Field("_message", &Exception::m_Message, kFieldPrivate)
        .Field("_innerException", &Exception::m_InnerException, kFieldPrivate)
        .Field("_stackTraceString", &Exception::m_StackTrace, kFieldPrivate)
        .Field("_HResult", &Exception::m_HResult, kFieldPrivate)
        .Method<static_cast<void (Exception::*)(Runtime::Serialization::SerializationInfo*,
                                                Runtime::Serialization::StreamingContext)>(&Exception::_ctor)>(".ctor")
        .Method<&Exception::GetObjectData>("GetObjectData")
        .Method<&Exception::get_Message>("get_Message")
        .Method<&Exception::get_StackTrace>("get_StackTrace")
        .Method<&Exception::get_InnerException>("get_InnerException")
        .Method<&Exception::get_HResult>("get_HResult")
        .Method<&Exception::ToString>("ToString");
    // The second template argument is the parent, and it sets which wider class an exception also
    // counts as. An ArgumentNullException is thus an ArgumentException, a SystemException and an
    // Exception. Keep a parent's line above those of its children.
    ExceptionClass<SystemException, Exception>(kCoreLibraryName, "System", "SystemException");
    ExceptionClass<ArgumentException, SystemException>(kCoreLibraryName, "System", "ArgumentException");
    ExceptionClass<ArgumentNullException, ArgumentException>(kCoreLibraryName, "System", "ArgumentNullException");
    ExceptionClass<ArgumentOutOfRangeException, ArgumentException>(kCoreLibraryName, "System",
                                                                   "ArgumentOutOfRangeException");
    ExceptionClass<NullReferenceException, SystemException>(kCoreLibraryName, "System", "NullReferenceException");
    ExceptionClass<IndexOutOfRangeException, SystemException>(kCoreLibraryName, "System", "IndexOutOfRangeException");
    ExceptionClass<InvalidCastException, SystemException>(kCoreLibraryName, "System", "InvalidCastException");
    ExceptionClass<InvalidOperationException, SystemException>(kCoreLibraryName, "System", "InvalidOperationException");
    ExceptionClass<NotSupportedException, SystemException>(kCoreLibraryName, "System", "NotSupportedException");
    // The namespace is part of a class's identity and is not always System; the entries below that
    // pass another one must keep it.
    ExceptionClass<MarshalDirectiveException, SystemException>(kCoreLibraryName, "System.Runtime.InteropServices",
                                                               "MarshalDirectiveException");
    ExceptionClass<MissingMethodException, SystemException>(kCoreLibraryName, "System", "MissingMethodException");
    ExceptionClass<FormatException, SystemException>(kCoreLibraryName, "System", "FormatException");
    ExceptionClass<OverflowException, SystemException>(kCoreLibraryName, "System", "OverflowException");
    ExceptionClass<Collections::Generic::KeyNotFoundException, SystemException>(
        kCoreLibraryName, "System.Collections.Generic", "KeyNotFoundException");
    ExceptionClass<IO::IOException, SystemException>(kCoreLibraryName, "System.IO", "IOException");
    ExceptionClass<Threading::ThreadAbortException, SystemException>(kCoreLibraryName, "System.Threading",
                                                                     "ThreadAbortException");
    ExceptionClass<Security::SecurityException, SystemException>(kCoreLibraryName, "System.Security",
                                                                 "SecurityException");
    // Raised by the engine's natives; it belongs to the engine's own assembly.
    using OrvexEngine::OrvexException;
    // The parameterless overload goes through Constructor, while the other three are listed as
    // methods sharing the name ".ctor" and differ only in their parameters. Each cast selects one
    // overload; adding another constructor needs another cast entry.
    ClassBuilder<OrvexException>("OrvexEngine.dll", "OrvexEngine", "OrvexException")
        .Parent<SystemException>()
        .Constructor<static_cast<void (OrvexException::*)()>(&OrvexException::_ctor)>()
        .Method<static_cast<void (OrvexException::*)(String*)>(&OrvexException::_ctor)>(".ctor")
        .Method<static_cast<void (OrvexException::*)(String*, Exception*)>(&OrvexException::_ctor)>(".ctor")
        .Method<static_cast<void (OrvexException::*)(Runtime::Serialization::SerializationInfo*,
                                                     Runtime::Serialization::StreamingContext)>(
            &OrvexException::_ctor)>(".ctor");
    using namespace Runtime::Serialization;
    // SerializationInfo and StreamingContext are the parameter types of the serialization
    // constructors registered above.
    ClassBuilder<SerializationInfo>(kCoreLibraryName, "System.Runtime.Serialization", "SerializationInfo")
        .Constructor<&SerializationInfo::_ctor>()
        .Method<&SerializationInfo::AddValue>("AddValue")
        .Method<&SerializationInfo::GetValue>("GetValue");
    ClassBuilder<StreamingContext>(kCoreLibraryName, "System.Runtime.Serialization", "StreamingContext")
        .Field("m_state", &StreamingContext::m_State, kFieldPrivate);
    ExceptionClass<SerializationException, SystemException>(kCoreLibraryName, "System.Runtime.Serialization",
                                                            "SerializationException");
}

void RegisterDiagnostics()
{
    using namespace System::Diagnostics;
    ClassBuilder<StackFrame>(kCoreLibraryName, "System.Diagnostics", "StackFrame")
        .Method<&StackFrame::GetFileName>("GetFileName")
        .Method<&StackFrame::GetFileLineNumber>("GetFileLineNumber");
    // The address of _ctor is taken without a cast, which compiles only while StackTrace has a
    // single constructor; a second overload would need casts as in Exception.
    ClassBuilder<StackTrace>(kCoreLibraryName, "System.Diagnostics", "StackTrace")
        .Field("frames", &StackTrace::m_Frames, kFieldPrivate)
        .Method<&StackTrace::_ctor>(".ctor")
        .Method<&StackTrace::get_FrameCount>("get_FrameCount")
        .Method<&StackTrace::GetFrame>("GetFrame");
}

// Registers the interfaces ahead of the classes that implement them, so Implements names something
// already described.
void RegisterCollections()
{
    using namespace System::Collections;
    ClassBuilder<IEnumerator>(kCoreLibraryName, "System.Collections", "IEnumerator")
        .Method<&IEnumerator::MoveNext>("MoveNext")
        .Method<&IEnumerator::get_Current>("get_Current")
        .Method<&IEnumerator::Reset>("Reset");
    ClassBuilder<IList>(kCoreLibraryName, "System.Collections", "IList").Method<&IList::get_Count>("get_Count");
    ClassBuilder<IDictionary>(kCoreLibraryName, "System.Collections", "IDictionary")
        .Method<&IDictionary::get_Count>("get_Count");
    // Implements records the interface in the metadata, which the C++ base class alone does not do
    // here; Hashtable's own get_Count is listed again beside the one of IDictionary.
    ClassBuilder<Hashtable>(kCoreLibraryName, "System.Collections", "Hashtable")
        .Implements<IDictionary>()
        .Field("m_Table", &Hashtable::m_Table, kFieldPrivate)
        .Constructor<&Hashtable::_ctor>()
        .Method<&Hashtable::Add>("Add")
        .Method<&Hashtable::get_Item>("get_Item")
        .Method<&Hashtable::set_Item>("set_Item")
        .Method<&Hashtable::ContainsKey>("ContainsKey")
        .Method<&Hashtable::get_Count>("get_Count");
    ClassBuilder<ArrayList>(kCoreLibraryName, "System.Collections", "ArrayList")
        .Implements<IList>()
        .Field("m_List", &ArrayList::m_List, kFieldPrivate)
        .Constructor<&ArrayList::_ctor>()
        .Method<&ArrayList::Add>("Add")
        .Method<&ArrayList::get_Item>("get_Item")
        .Method<&ArrayList::get_Count>("get_Count");
    // The class behind each iterator block. CoroutinePromise::get_return_object creates its
    // instances through this registration, and managed code sees it under the name "Iterator".
    ClassBuilder<CoroutineEnumerator>(kCoreLibraryName, "System.Runtime.CompilerServices", "Iterator")
        .Implements<IEnumerator>()
        .Method<&CoroutineEnumerator::MoveNext>("MoveNext")
        .Method<&CoroutineEnumerator::get_Current>("get_Current")
        .Method<&CoroutineEnumerator::Reset>("Reset");
}
} // namespace

// Defined in Delegate.cpp, because AsyncResult is local to that file and can be registered only
// there.
void RegisterAsyncCallClasses();

void RegisterCoreLibrary()
{
    // The root classes come first, since the later steps build on them. In this order each parent
    // or interface named in a builder chain is registered before the class that names it; keep
    // that when adding a step.
    RegisterRootClasses();
    RegisterPrimitives();
    RegisterExceptions();
    RegisterDiagnostics();
    RegisterCollections();
    RegisterAsyncCallClasses();
}
} // namespace Moxtar
