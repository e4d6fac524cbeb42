/*
 * Turns saved listener records into invokable calls and registers their classes with the runtime.
 * A group walks its listeners in order, passes over those that are not valid and asks the others
 * for a call; the listener has the event find the method, then chooses a call class by its
 * argument mode and hands over the stored value. The object mode first resolves the stored type
 * name, and the class found decides both the delegate's type and whether the stored object may be
 * passed. The serialization callbacks shorten that type name beforehand.
 */
#include "Managed/OrvexEngine/Events/PersistentListener.h"

#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Platform/Moxtar/Reflection.h"

#include <string_view>

namespace OrvexEngine::Events
{
namespace
{
// Begins with the comma and space that part a type name from its assembly, so it can be appended
// to a bare name as it is.
constexpr char kEngineAssemblyQualifier[] = ", OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The qualifiers that the stored type name loses: each is its text followed
// by one or more characters of its class, as the patterns ", Version=[0-9.]+",
// ", Culture=\w+" and ", PublicKeyToken=\w+" match them. One pass over the
// name per qualifier, without backtracking, so that a name of any length is
// stripped in time linear in it and with no recursion.
struct TypeNameQualifier
{
    // Matched exactly, with its leading comma and space: ",Version=1.0" without the space is kept.
    std::u16string_view text;
    // Tells whether a character still belongs to the match; the first one refused, such as the
    // comma of the next qualifier, ends it.
    bool (*continues)(char16_t);
};

bool IsVersionCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

bool IsWordCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// Each entry gets a pass of its own over the result of the one before, so their order in the name
// does not matter. "A, B, Version=1.0, Culture=neutral, PublicKeyToken=null" loses one part per
// pass and ends as "A, B".
constexpr TypeNameQualifier kTypeNameQualifiers[] = {
    {u", Version=", &IsVersionCharacter},
    {u", Culture=", &IsWordCharacter},
    {u", PublicKeyToken=", &IsWordCharacter},
};

// Every non-overlapping match, leftmost first, replaced by nothing.
std::u16string RemoveQualifier(std::u16string_view name, const TypeNameQualifier& qualifier)
{
    std::u16string result;
    // Text is only ever removed, so the input's length is enough for the whole result.
    result.reserve(name.size());
    // Everything before this index has been either copied or dropped.
    size_t position = 0;
    while (position < name.size())
    {
        const size_t found = name.find(qualifier.text, position);
        if (found == std::u16string_view::npos)
            break;
        size_t end = found + qualifier.text.size();
        while (end < name.size() && qualifier.continues(name[end]))
            ++end;
        // With the version qualifier, ", Version=x" stops here: x is neither a digit nor a dot, so
        // the run after the text is empty.
        if (end == found + qualifier.text.size())
        {
            // No character of the class follows: the text alone is no match.
            result.append(name.substr(position, end - position));
            // Moving past the text keeps the next search from finding the same place again and
            // looping forever.
            position = end;
            continue;
        }
        // Copies what lies between the previous match and this one; the match itself is left out
        // by moving the position to its end.
        result.append(name.substr(position, found - position));
        position = end;
    }
    // The position equals the length when a match ends the name, which gives an empty tail. A
    // start beyond the length would make substr throw.
    result.append(name.substr(std::min(position, name.size())));
    return result;
}

Moxtar::Class* FindTypeOrNull(System::String* name)
{
    return Moxtar::FindClassByTypeName(Moxtar::ToUTF8(name));
}
} // namespace

void ListenerArguments::StripTypeNameQualifiers()
{
    // A missing name stays as it is, null or empty, and no string is allocated for it.
    if (System::String::IsNullOrEmpty(m_ObjectTypeName))
        return;
    // A copy of the characters, since each pass below replaces the text it has read.
    std::u16string name(m_ObjectTypeName->View());
    for (const TypeNameQualifier& qualifier : kTypeNameQualifiers)
        name = RemoveQualifier(name, qualifier);
    m_ObjectTypeName = Moxtar::NewString(name);
}

System::Type* ResolveObjectArgumentType(System::String* typeName)
{
    // The answer for an empty name and for one that no lookup finds, so callers can use the result
    // without a null test.
    System::Type* type = TypeOf<OrvexEngine::Object>();
    if (System::String::IsNullOrEmpty(typeName))
        return type;
    // A comma anywhere in the name counts as naming an assembly.
    const bool namesAssembly = typeName->IndexOf(u',') != -1;
    Moxtar::Class* found = FindTypeOrNull(
        namesAssembly ? typeName : System::String::Concat(typeName, Moxtar::NewString(kEngineAssemblyQualifier)));
    // Searches with the name as stored, not with the engine qualifier added above, so a bare name
    // of a class outside the engine assembly can still be found.
    if (found == nullptr)
        found = Moxtar::FindClassInAnyImage(Moxtar::ToUTF8(typeName));
    return found != nullptr ? found->GetTypeObject() : type;
}

void PersistentListener::_ctor()
{
    m_Mode = ListenerArgumentMode::EventArguments;
    m_ArgumentValues = Moxtar::New<ListenerArguments>();
    // ToCall tests for Disabled alone, so this state binds just as Enabled does.
    m_State = ListenerCallState::EnabledDefault;
}

bool PersistentListener::IsValid()
{
    // The engine's own comparison and not a pointer test, because a destroyed target can still be
    // a non-null pointer.
    return OrvexEngine::Object::op_Inequality(m_TargetObject, nullptr) && !System::String::IsNullOrEmpty(m_MethodName);
}

ListenerCallBase* PersistentListener::ToCall(ListenerEventBase* theEvent)
{
    // Tested before the method search, so a disabled listener costs no reflection.
    if (theEvent == nullptr || m_State == ListenerCallState::Disabled)
        return nullptr;
    const Moxtar::Method* method = theEvent->FindMethod(this);
    // A listener whose method is not found is dropped without an error; the group adds nothing for
    // it.
    if (method == nullptr)
        return nullptr;
    // Required in every mode, even in the two that read nothing from it.
    ListenerArguments* arguments = Moxtar::NotNull(m_ArgumentValues);
    switch (m_Mode)
    {
    // The event chooses the call class, because only it knows its argument types: a
    // ListenerEvent<T...> makes a ListenerCall<T...>.
    case ListenerArgumentMode::EventArguments: return theEvent->GetDelegate(m_TargetObject, method);
    case ListenerArgumentMode::NoArgument: return Moxtar::New<ListenerCall<>>(m_TargetObject, method);
    case ListenerArgumentMode::ObjectArgument: return MakeObjectArgumentCall(m_TargetObject, method, arguments);
    case ListenerArgumentMode::IntArgument:
        // The stored value is read now, when the call is made. A later change to the record shows
        // only in a call built after it.
        return Moxtar::New<FixedArgumentCall<int32_t>>(m_TargetObject, method, arguments->get_intValue());
    case ListenerArgumentMode::FloatArgument:
        return Moxtar::New<FixedArgumentCall<float>>(m_TargetObject, method, arguments->get_floatValue());
    case ListenerArgumentMode::StringArgument:
        return Moxtar::New<FixedArgumentCall<System::String*>>(m_TargetObject, method, arguments->get_stringValue());
    case ListenerArgumentMode::BoolArgument:
        return Moxtar::New<FixedArgumentCall<bool>>(m_TargetObject, method, arguments->get_boolValue());
    }
    // Reached by a mode outside the enumeration, such as 7 read from saved data; the listener then
    // binds nothing.
    return nullptr;
}

// The call of the stored object's type runs the body that every reference
// type shares, bound to the method as a delegate of that type. An engine
// object is never a value type: a value type named here passes its default
// value, as the runtime passes for a null argument. The calls of int, float
// and bool exist; other value types have none and bind nothing.
ListenerCallBase* PersistentListener::MakeObjectArgumentCall(OrvexEngine::Object* target, const Moxtar::Method* method,
                                                             ListenerArguments* arguments)
{
    System::Type* argumentType = ResolveObjectArgumentType(Moxtar::NotNull(arguments)->m_ObjectTypeName);
    const Moxtar::Class* argumentClass = argumentType->m_TypeHandle;
    // These three classes are value types too, so they must be tested before the general value
    // type test below, which would turn them away.
    if (argumentClass == Moxtar::TypeOf<int32_t>())
        return Moxtar::New<FixedArgumentCall<int32_t>>(target, method, 0);
    if (argumentClass == Moxtar::TypeOf<float>())
        return Moxtar::New<FixedArgumentCall<float>>(target, method, 0.0f);
    if (argumentClass == Moxtar::TypeOf<bool>())
        return Moxtar::New<FixedArgumentCall<bool>>(target, method, false);
    if (argumentClass->IsValueType())
        return nullptr;
    // Null in place of an object the method cannot take, destroyed or not: the
    // shared body does not check the class again, and a destroyed object of
    // another class would reach the method as a class it does not take.
    System::Object* value = arguments->m_ObjectValue;
    // A stored Font under the type name of Material becomes null here, while an object of a class
    // derived from the named one passes. The null test comes first because GetType needs an
    // object.
    if (value != nullptr && !argumentType->IsAssignableFrom(value->GetType()))
        value = nullptr;
    // The argument type goes along with the value, since the shared body's own type, Object, no
    // longer tells which class the method takes.
    return Moxtar::New<FixedArgumentCall<System::Object*>>(target, method, argumentType, value);
}

void PersistentListenerGroup::_ctor()
{
    m_Listeners = System::Collections::Generic::List<PersistentListener*>::New();
}

void PersistentListenerGroup::AddCallsTo(ListenerCallList* invokableList, ListenerEventBase* theEvent)
{
    // List order becomes call order, so reordering the list changes the order in which listeners
    // run.
    for (PersistentListener* listener : *Moxtar::NotNull(m_Listeners))
    {
        if (!Moxtar::NotNull(listener)->IsValid())
            continue;
        // Listeners that bind nothing leave no gap, so the call list can be shorter than the
        // group's count.
        if (ListenerCallBase* call = listener->ToCall(theEvent))
            invokableList->AddStoredCall(call);
    }
}

namespace
{
using Moxtar::kFieldPrivate;

template<class T>
Moxtar::ClassBuilder<T> Serializable(const char* name)
{
    // The builder is a temporary that ends with this statement, so it is moved into the result.
    return std::move(Moxtar::ClassBuilder<T>(kEngineImage, kEventsNamespace, name).Flags(Moxtar::kClassSerializable));
}

// These constants exist for the effect of their initializers, which run during static
// initialization; nothing below reads them.
const auto s_ListenerArgumentMode =
    Moxtar::ClassBuilder<ListenerArgumentMode>(kEngineImage, kEventsNamespace, "ListenerArgumentMode");
const auto s_ListenerCallState =
    Moxtar::ClassBuilder<ListenerCallState>(kEngineImage, kEventsNamespace, "ListenerCallState");
// The fields are private, and SerializeField marks them to be saved all the same. Their registered
// names are plain text, so renaming a C++ member does not rename the field. Both callbacks are
// registered by name and lead to the same stripping of the type name.
const auto s_ListenerArguments = Serializable<ListenerArguments>("ListenerArguments")
                                     .Field("m_ObjectValue", &ListenerArguments::m_ObjectValue, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Field("m_ObjectTypeName", &ListenerArguments::m_ObjectTypeName, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Field("m_IntValue", &ListenerArguments::m_IntValue, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Field("m_FloatValue", &ListenerArguments::m_FloatValue, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Field("m_StringValue", &ListenerArguments::m_StringValue, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Field("m_BoolValue", &ListenerArguments::m_BoolValue, kFieldPrivate)
                                     .FieldAttribute<SerializeField>()
                                     .Implements<ISerializationCallbackReceiver>()
                                     .Method<&ListenerArguments::OnBeforeSerialize>("OnBeforeSerialize")
                                     .Method<&ListenerArguments::OnAfterDeserialize>("OnAfterDeserialize");
// Registering the constructor lets an instance made through the runtime class start with the
// default mode, state and arguments object.
const auto s_PersistentListener = Serializable<PersistentListener>("PersistentListener")
                                      .Field("m_TargetObject", &PersistentListener::m_TargetObject, kFieldPrivate)
                                      .FieldAttribute<SerializeField>()
                                      .Field("m_MethodName", &PersistentListener::m_MethodName, kFieldPrivate)
                                      .FieldAttribute<SerializeField>()
                                      .Field("m_Mode", &PersistentListener::m_Mode, kFieldPrivate)
                                      .FieldAttribute<SerializeField>()
                                      .Field("m_ArgumentValues", &PersistentListener::m_ArgumentValues, kFieldPrivate)
                                      .FieldAttribute<SerializeField>()
                                      .Field("m_State", &PersistentListener::m_State, kFieldPrivate)
                                      .FieldAttribute<SerializeField>()
                                      .Constructor<&PersistentListener::_ctor>();
const auto s_PersistentListenerGroup = Serializable<PersistentListenerGroup>("PersistentListenerGroup")
                                           .Field("m_Listeners", &PersistentListenerGroup::m_Listeners, kFieldPrivate)
                                           .FieldAttribute<SerializeField>()
                                           .Constructor<&PersistentListenerGroup::_ctor>();
} // namespace
} // namespace OrvexEngine::Events
