// Persistent listeners made from the input bytes (target, method name, mode,
// state, stored arguments and the stored object's type name, all as the input
// gives them) are added to an argument-less event and to an int event, which
// bind them and are invoked, rebound and invoked again. The targets' methods
// take every argument kind, return results, invoke their event again and
// destroy a target in the middle of an invocation. Script exceptions (failed
// bindings, argument errors) are the expected outcome of bad records; nothing
// else may happen. At start, a type name of a megabyte is stripped of its
// qualifiers and resolved.
#include "Fuzz/FuzzSupport.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Platform/Moxtar/Runtime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
using namespace OrvexEngine::Events;

class FuzzEvent : public ListenerEvent<int32_t>
{
};

class Target : public OrvexEngine::MoxtarBehaviour
{
public:
    void Ping() { ++s_Calls; }
    void TakeInt(int32_t value) { s_Calls += value & 1; }
    void TakeFloat(float value) { s_Calls += value > 0.0f; }
    void TakeString(System::String* value) { s_Calls += value != nullptr ? value->get_Length() & 1 : 0; }
    void TakeBool(bool value) { s_Calls += value; }
    void TakeTarget(Target* target) { s_Calls += target != nullptr ? target->m_InstanceID : 0; }
    void TakeObject(System::Object* value) { s_Calls += value != nullptr; }
    void TakeLong(int64_t value) { s_Calls += static_cast<int>(value & 1); }
    int32_t Answer() { return 42; }
    static void Static() { ++s_Calls; }
    // Invokes the int event again, a bounded number of times.
    void Reinvoke(int32_t value)
    {
        if (s_Depth >= 2)
            return;
        ++s_Depth;
        s_Event->Invoke(value + 1);
        --s_Depth;
    }
    // Destroys the first target, as script code may while an event runs.
    void Destroy() { s_Targets[0]->m_CachedPtr = nullptr; }

    static inline int s_Calls = 0;
    static inline int s_Depth = 0;
    static inline FuzzEvent* s_Event = nullptr;
    static inline Target* s_Targets[3] = {};
};

class DerivedTarget : public Target
{
public:
    void TakeInt(System::Object* value) { s_Calls += value != nullptr; }
};

const auto s_FuzzEvent = Moxtar::ClassBuilder<FuzzEvent>("FuzzGame.dll", "Fuzz", "FuzzEvent")
                             .Parent<ListenerEvent<int32_t>>()
                             .Flags(Moxtar::kClassSerializable);
const auto s_Target = Moxtar::ClassBuilder<Target>("FuzzGame.dll", "Fuzz", "Target")
                          .Parent<OrvexEngine::MoxtarBehaviour>()
                          .Method<&Target::Ping>("Ping")
                          .Method<&Target::TakeInt>("TakeInt")
                          .Method<&Target::TakeFloat>("TakeFloat")
                          .Method<&Target::TakeString>("TakeString")
                          .Method<&Target::TakeBool>("TakeBool")
                          .Method<&Target::TakeTarget>("TakeTarget")
                          .Method<&Target::TakeObject>("TakeObject")
                          .Method<&Target::TakeLong>("TakeLong")
                          .Method<&Target::Answer>("Answer")
                          .Method<&Target::Static>("Static")
                          .Method<&Target::Reinvoke>("Reinvoke")
                          .Method<&Target::Destroy>("Destroy");
const auto s_DerivedTarget = Moxtar::ClassBuilder<DerivedTarget>("FuzzGame.dll", "Fuzz", "DerivedTarget")
                                 .Parent<Target>()
                                 .Method<&DerivedTarget::TakeInt>("TakeInt");

const char* const kMethodNames[] = {"Ping",       "TakeInt",  "TakeFloat", "TakeString", "TakeBool", "TakeTarget",
                                    "TakeObject", "TakeLong", "Answer",    "Static",     "Reinvoke", "Destroy",
                                    "ToString",   "Equals",   "Finalize",  ".ctor"};
const char* const kTypeNames[] = {"Fuzz.Target",   "Fuzz.DerivedTarget, FuzzGame",
                                  "System.Object", "System.String",
                                  "System.Int32",  "OrvexEngine.MoxtarBehaviour, OrvexEngine, Version=0.0.0.0"};

// The input bytes, with names read from a table or from the input.
class Input : public FuzzSupport::InputBytes
{
public:
    using InputBytes::InputBytes;

    // A name from the table, or text of the input.
    System::String* Name(const char* const* table, size_t count)
    {
        const uint8_t choice = Byte();
        if (choice < count)
            return Moxtar::NewString(table[choice]);
        if (choice == 255)
            return nullptr;
        return Moxtar::NewString(Text(Value<uint16_t>()).c_str());
    }
};

OrvexEngine::Object* TargetOf(uint8_t choice)
{
    return choice % 4 < 3 ? Target::s_Targets[choice % 4] : nullptr;
}

PersistentListener* ReadListener(Input& input)
{
    auto* listener = Moxtar::New<PersistentListener>();
    listener->m_TargetObject = TargetOf(input.Byte());
    listener->m_MethodName = input.Name(kMethodNames, std::size(kMethodNames));
    listener->m_Mode = static_cast<ListenerArgumentMode>(input.Value<int32_t>());
    listener->m_State = static_cast<ListenerCallState>(input.Value<int32_t>());
    ListenerArguments* arguments = listener->m_ArgumentValues;
    arguments->m_IntValue = input.Value<int32_t>();
    arguments->m_FloatValue = input.Value<float>();
    arguments->m_BoolValue = (input.Byte() & 1) != 0;
    arguments->m_StringValue = input.Name(kMethodNames, 0);
    arguments->m_ObjectValue = TargetOf(input.Byte());
    arguments->m_ObjectTypeName = input.Name(kTypeNames, std::size(kTypeNames));
    if ((input.Byte() & 1) != 0)
        arguments->OnAfterDeserialize();
    return listener;
}

template<class Invoke>
void InvokeCatching(Invoke&& invoke)
{
    try
    {
        invoke();
    }
    catch (const Moxtar::ManagedException&)
    {
        // Bad records raise into the invoking code, as they are meant to.
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    Moxtar::InitializeRuntime("Fuzz");
    for (Target*& target : Target::s_Targets)
        target = &target == &Target::s_Targets[2] ? Moxtar::New<DerivedTarget>() : Moxtar::New<Target>();
    for (int i = 0; i < 3; ++i)
        Target::s_Targets[i]->m_InstanceID = i + 1;

    // Qualifiers are stripped from a name of any length in one pass.
    std::string huge;
    while (huge.size() < 1024 * 1024)
        huge += "Fuzz.Target, FuzzGame, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    auto* arguments = Moxtar::New<ListenerArguments>();
    arguments->m_ObjectTypeName = Moxtar::NewString(huge.c_str());
    arguments->OnAfterDeserialize();
    ResolveObjectArgumentType(arguments->m_ObjectTypeName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    for (int i = 0; i < 3; ++i)
        Target::s_Targets[i]->m_CachedPtr = i == 1 ? nullptr : Target::s_Targets[i];
    auto* plain = Moxtar::New<ListenerEvent<>>();
    auto* withInt = Moxtar::New<FuzzEvent>();
    Target::s_Event = withInt;
    for (int records = 0; !input.Empty() && records < 64; ++records)
    {
        PersistentListener* listener = ReadListener(input);
        ListenerEventBase* event = (input.Byte() & 1) != 0 ? static_cast<ListenerEventBase*>(plain) : withInt;
        event->m_PersistentListeners->m_Listeners->Add(listener);
    }
    withInt->AddListener(ListenerAction<int32_t>::Create<&Target::TakeInt>(Target::s_Targets[0]));
    for (int pass = 0; pass < 2; ++pass)
    {
        InvokeCatching([&] { plain->Invoke(); });
        InvokeCatching([&] { withInt->Invoke(pass); });
        plain->OnAfterDeserialize();
        withInt->OnAfterDeserialize();
    }
    withInt->RemoveListener(ListenerAction<int32_t>::Create<&Target::TakeInt>(Target::s_Targets[0]));
    InvokeCatching([&] { withInt->Invoke(7); });
    Target::s_Event = nullptr;
    Target::s_Depth = 0;
    return 0;
}
