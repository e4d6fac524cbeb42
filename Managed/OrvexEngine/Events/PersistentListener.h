#pragma once

// Listeners saved with the object that owns their event: a target engine
// object, a method named by text, what it is passed, and whether it is bound.
// They become invokable calls by reflection the first time the event runs.

#include "Managed/OrvexEngine/Events/ListenerCall.h"

namespace OrvexEngine::Events
{
class ListenerEventBase;

// The parameter list of a persistent listener's method and what it is passed.
enum class ListenerArgumentMode : int32_t
{
    // The event's own arguments.
    EventArguments = 0,
    NoArgument = 1,
    // The stored engine object, as the stored type.
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6,
};

enum class ListenerCallState : int32_t
{
    Disabled = 0,
    Enabled = 1,
    EnabledDefault = 2,
};

// The stored argument values of a persistent listener.
class ListenerArguments : public System::Object
{
public:
    OrvexEngine::Object* get_objectValue() { return m_ObjectValue; }
    System::String* get_objectTypeName() { return m_ObjectTypeName; }
    int32_t get_intValue() { return m_IntValue; }
    float get_floatValue() { return m_FloatValue; }
    System::String* get_stringValue() { return m_StringValue; }
    bool get_boolValue() { return m_BoolValue; }

    // Both serialization callbacks drop the version, culture and key
    // qualifiers from the stored type name.
    void OnBeforeSerialize() { StripTypeNameQualifiers(); }
    void OnAfterDeserialize() { StripTypeNameQualifiers(); }
    void StripTypeNameQualifiers();

    OrvexEngine::Object* m_ObjectValue;
    System::String* m_ObjectTypeName;
    int32_t m_IntValue;
    float m_FloatValue;
    System::String* m_StringValue;
    bool m_BoolValue;
};

// The class a stored type name names: looked up qualified with the engine
// API assembly when it names no assembly, else as it stands, then as it
// stands in any loaded assembly; the engine object class when none is found.
// Never raises.
System::Type* ResolveObjectArgumentType(System::String* typeName);

class PersistentListener : public System::Object
{
public:
    void _ctor();

    OrvexEngine::Object* get_target() { return m_TargetObject; }
    System::String* get_methodName() { return m_MethodName; }
    ListenerArgumentMode get_mode() { return m_Mode; }
    ListenerArguments* get_arguments() { return m_ArgumentValues; }

    // A live target and a method name.
    bool IsValid();
    // The call this listener binds to on `theEvent`, or null.
    ListenerCallBase* ToCall(ListenerEventBase* theEvent);
    static ListenerCallBase* MakeObjectArgumentCall(OrvexEngine::Object* target, const Moxtar::Method* method,
                                                    ListenerArguments* arguments);

    OrvexEngine::Object* m_TargetObject;
    System::String* m_MethodName;
    ListenerArgumentMode m_Mode;
    ListenerArguments* m_ArgumentValues;
    ListenerCallState m_State;
};

class PersistentListenerGroup : public System::Object
{
public:
    void _ctor();

    int32_t get_Count() { return Moxtar::NotNull(m_Listeners)->get_Count(); }
    // Appends the calls of the valid listeners that bind, in order.
    void AddCallsTo(ListenerCallList* invokableList, ListenerEventBase* theEvent);

    System::Collections::Generic::List<PersistentListener*>* m_Listeners;
};
} // namespace OrvexEngine::Events
