/*
 * Keeps an object's serialized values in a dictionary by name and moves an exception's state
 * through it in both directions. GetObjectData adds the entries that the serialization constructor
 * looks up later, so the two must agree on each name and on the kind of object stored under it.
 * OrvexException hands its arguments straight on to the base constructor.
 */
#include "Platform/Moxtar/Serialization.h"

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/String.h"

#include <string>

namespace System::Runtime::Serialization
{
// Must run before AddValue or GetValue, which both go through m_Values without a null check.
void SerializationInfo::_ctor()
{
    m_Values = Collections::Generic::Dictionary<String*, Object*>::New();
}

void SerializationInfo::AddValue(String* name, Object* value)
{
    // Checked ahead of Add so that a duplicate raises SerializationException with this text, not
    // the dictionary's own exception.
    if (m_Values->ContainsKey(Moxtar::NotNull(name)))
        Moxtar::Throw<SerializationException>(
            Moxtar::NewString("Cannot add the same member twice to a SerializationInfo object."));
    m_Values->Add(name, value);
}

Object* SerializationInfo::GetValue(String* name)
{
    if (!m_Values->ContainsKey(Moxtar::NotNull(name)))
        Moxtar::Throw<SerializationException>(
            Moxtar::NewString(("Member '" + Moxtar::ToUTF8(name) + "' was not found.").c_str()));
    return m_Values->get_Item(name);
}
} // namespace System::Runtime::Serialization

namespace System
{
using Runtime::Serialization::SerializationInfo;
using Runtime::Serialization::StreamingContext;

void Exception::_ctor(SerializationInfo* info, StreamingContext)
{
    if (info == nullptr)
        Moxtar::ThrowArgumentNull("info");
    // GetValue raises for a missing name, so all four entries must be present, even those whose
    // value is null.
    m_Message = Moxtar::As<String>(info->GetValue(u"Message"_s));
    m_InnerException = Moxtar::As<Exception>(info->GetValue(u"InnerException"_s));
    m_StackTrace = Moxtar::As<String>(info->GetValue(u"StackTraceString"_s));
    // The number is stored boxed; a null entry has nothing to unbox, so NotNull comes first.
    m_HResult = Moxtar::Unbox<int32_t>(Moxtar::NotNull(info->GetValue(u"HResult"_s)));
}

void Exception::GetObjectData(SerializationInfo* info, StreamingContext)
{
    if (info == nullptr)
        Moxtar::ThrowArgumentNull("info");
    info->AddValue(u"ClassName"_s, Moxtar::NewString(GetClass()->GetFullName().c_str()));
    info->AddValue(u"Message"_s, m_Message);
    info->AddValue(u"InnerException"_s, m_InnerException);
    info->AddValue(u"StackTraceString"_s, m_StackTrace);
    info->AddValue(u"HResult"_s, Moxtar::Box(m_HResult));
}
} // namespace System

namespace OrvexEngine
{
void OrvexException::_ctor(System::Runtime::Serialization::SerializationInfo* info,
                           System::Runtime::Serialization::StreamingContext context)
{
    System::Exception::_ctor(info, context);
}
} // namespace OrvexEngine
