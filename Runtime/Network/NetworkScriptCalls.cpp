/*
 * Carries network traffic into script methods. InvokeArrivingRPC walks a method's declared
 * parameters, lets ArrivingCallDecoder read them from the bit stream, and makes the call only if
 * the whole list was accepted. SerializeScriptState instead hands the script a stream object tied
 * to a StateBitPacker for the length of one call. NotifyBehaviourInstantiated reuses the first
 * path with an empty stream. The method's declaration alone decides how arriving bits are read, so
 * sender and receiver have to agree on it.
 */
#include "Runtime/Network/NetworkScriptCalls.h"

#include "Platform/Moxtar/Class.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StateBitPacker.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{
// The string buffer of an arriving call's text parameter.
constexpr size_t kRPCStringBufferSize = 4096;

// The arguments of one arriving call, decoded from its bit stream by the
// method's declaration. Struct arguments live in the decoder's own slots.
class ArrivingCallDecoder
{
public:
    // Keeps references to the stream, the common classes and the message info, so these must
    // outlive the decoder. The packer is set up for reading: its Serialize calls fill the variable
    // they are given.
    ArrivingCallDecoder(BitStream& stream, const CommonScriptingClasses& common, const ScriptNetworkMessageInfo& info)
        : m_Stream(stream), m_Packer(stream, nullptr, nullptr, 0, true), m_Common(common), m_Info(info)
    {
    }

    // False on a parameter type that cannot arrive.
    bool Add(ScriptType* type, ScriptCallArguments& arguments)
    {
        // Parameters have to be added in declaration order, because a read moves the stream on to
        // the next argument.
        switch (ScriptTypeCode(type))
        {
        case Moxtar::kTypeBoolean:
        {
            bool value = false;
            m_Packer.Serialize(value);
            arguments.AddBoolean(value);
            return true;
        }
        case Moxtar::kTypeInt32:
        {
            int32_t value = 0;
            m_Packer.Serialize(value);
            arguments.AddInt(value);
            return true;
        }
        case Moxtar::kTypeSingle:
        {
            float value = 0.0f;
            m_Packer.Serialize(value, 0.0f);
            arguments.AddFloat(value);
            return true;
        }
        case Moxtar::kTypeString:
        {
            // A failed decompression gives a null string.
            if (m_Stream.ReadCompressedString(m_String.data(), m_String.size()))
                arguments.AddString(m_String.data());
            else
                arguments.AddObject(nullptr);
            return true;
        }
        case Moxtar::kTypeValueType: return AddStruct(ScriptTypeToClass(type), arguments);
        case Moxtar::kTypeArray: return AddArray(ScriptTypeClassOrElementClass(type), arguments);
        default: return false;
        }
    }

    // Add can return true although the stream ran short, so the caller has to ask here after the
    // last parameter and before using the arguments.
    bool ReadOK() const { return m_Packer.ReadOK() && !m_ShortArray; }

private:
    template<class T>
    T& NewSlot()
    {
        static_assert(sizeof(T) <= sizeof(Slot::bytes) && alignof(T) <= alignof(Slot));
        // Placement new builds the value in the slot and nothing destroys it later, so a type
        // stored here must not need its destructor. The reference stays valid for the decoder's
        // life.
        return *new (m_Slots[m_UsedSlots++].bytes) T{};
    }

    bool AddStruct(ScriptClass* klass, ScriptCallArguments& arguments)
    {
        // A struct argument takes one slot, so a full array means that no room is left and the
        // parameter is refused.
        if (klass == nullptr || m_UsedSlots == m_Slots.size())
            return false;
        if (klass == m_Common.networkPlayer)
        {
            int32_t& player = NewSlot<int32_t>();
            m_Packer.Serialize(player);
            arguments.AddStruct(&player);
        }
        else if (klass == m_Common.networkViewID)
        {
            NetworkViewID viewID;
            m_Packer.Serialize(viewID);
            ScriptNetworkViewID& slot = NewSlot<ScriptNetworkViewID>();
            slot = ToScriptViewID(viewID);
            arguments.AddStruct(&slot);
        }
        else if (klass == m_Common.vector3)
        {
            Vector3f& value = NewSlot<Vector3f>();
            m_Packer.Serialize(value, 0.0f);
            arguments.AddStruct(&value);
        }
        else if (klass == m_Common.quaternion)
        {
            Quaternionf& value = NewSlot<Quaternionf>();
            m_Packer.Serialize(value, 0.0f);
            arguments.AddStruct(&value);
        }
        else if (klass == m_Common.networkMessageInfo)
        {
            // Nothing is read from the stream for this type: the value is made on the receiving
            // side, so the parameter may stand anywhere in the declaration.
            ScriptNetworkMessageInfo& info = NewSlot<ScriptNetworkMessageInfo>();
            info = m_Info;
            arguments.AddStruct(&info);
        }
        else
            return false;
        return true;
    }

    // Arrays of the listed element types arrive as a count and the elements'
    // bytes as they are. Strings cannot be filled from raw bytes: refused.
    bool AddArray(ScriptClass* element, ScriptCallArguments& arguments)
    {
        const ScriptClass* accepted[] = {m_Common.systemBoolean, m_Common.systemByte,    m_Common.systemInt32,
                                         m_Common.systemSingle,  m_Common.networkPlayer, m_Common.networkViewID,
                                         m_Common.vector3,       m_Common.quaternion};
        if (element == nullptr || std::find(std::begin(accepted), std::end(accepted), element) == std::end(accepted))
            return false;
        int32_t count = 0;
        m_Packer.Serialize(count);
        const int32_t elementSize = ScriptClassArrayElementSize(element);
        // The count is checked against the bytes that remain before the array is made.
        if (count < 0 || elementSize <= 0 ||
            uint64_t(count) * uint64_t(elementSize) > m_Stream.GetNumberOfUnreadBits() / 8)
        {
            // The null argument keeps the list in step while m_ShortArray makes ReadOK fail, so
            // the method is not called.
            m_ShortArray = true;
            arguments.AddArray(nullptr);
            return true;
        }
        ScriptArray* array = ScriptArrayNew(element, elementSize, count);
        // An empty array has no element 0 to take the address of.
        if (count > 0)
            m_Stream.ReadBytes(ScriptArrayElementAddress(array, 0, elementSize), size_t(count) * size_t(elementSize));
        arguments.AddArray(array);
        return true;
    }

    BitStream& m_Stream;
    StateBitPacker m_Packer;
    const CommonScriptingClasses& m_Common;
    const ScriptNetworkMessageInfo& m_Info;
    struct alignas(8) Slot
    {
        uint8_t bytes[32];
    };
    std::array<Slot, ScriptCallArguments::kMaxArguments> m_Slots{};
    size_t m_UsedSlots = 0;
    std::array<char, kRPCStringBufferSize> m_String{};
    bool m_ShortArray = false;
};
} // namespace

bool NetworkManager::InvokeArrivingRPC(MoxtarBehaviour& behaviour, ScriptMethodRef method, BitStream& stream,
                                       const NetAddress& sender, const NetworkViewID& viewID, uint64_t timestampMs,
                                       const Object* errorContext)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // Milliseconds become seconds as a double, so 12500 gives 12.5 where integer division would
    // give 12.
    const ScriptNetworkMessageInfo info{double(timestampMs) / 1000.0, PlayerIDForAddress(sender),
                                        ToScriptViewID(viewID)};
    ScriptingInvocation invocation(method);
    const int count = ScriptMethodParameterCount(method.method);
    // The decoder holds the struct arguments: it lives until the call returns.
    std::optional<ArrivingCallDecoder> decoder;
    // Tested before the decoder is made, since that needs a reference to the common classes and
    // has slots for no more than kMaxArguments structs.
    bool matched = common != nullptr && count <= ScriptCallArguments::kMaxArguments;
    if (matched)
    {
        decoder.emplace(stream, *common, info);
        for (int i = 0; i < count && matched; ++i)
            matched = decoder->Add(ScriptMethodParameterType(method.method, i), invocation.m_Arguments);
        matched = matched && decoder->ReadOK();
    }
    if (!matched)
    {
        ReportMessage(Format("Failed to invoke arriving RPC method because the parameters didn't match the function "
                             "declaration. '%s' of '%s'.",
                             ScriptMethodName(method.method), ScriptClassName(ScriptMethodClass(method.method)))
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeError, errorContext ? errorContext->GetInstanceID() : 0);
        return false;
    }
    ScriptObject* instance = behaviour.GetInstance();
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = ScriptObjectInstanceID(instance);
    // An exception in the script counts as a failed call for the caller; otherwise a non-null
    // result is passed on to StartCoroutineFromResult.
    ScriptException* exception = nullptr;
    ScriptObject* result = invocation.Invoke(&exception);
    if (exception != nullptr)
        return false;
    if (result != nullptr)
        behaviour.StartCoroutineFromResult(method, result);
    return true;
}

void NetworkManager::SerializeScriptState(Component& component, StateBitPacker& packer,
                                          const ScriptNetworkMessageInfo& info)
{
    // The cast is unchecked: the caller must pass a component that really is a MoxtarBehaviour.
    MoxtarBehaviour& behaviour = static_cast<MoxtarBehaviour&>(component);
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    ScriptObject* instance = behaviour.GetInstance();
    const ScriptMethodRef method = behaviour.GetMethod(kScriptMethodOnSerializeNetworkView);
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || !method || common == nullptr ||
        common->bitStream == nullptr)
        return;
    const ScriptField* binding = ScriptClassFieldFromName(common->bitStream, kScriptBitStreamPackerField);
    if (binding == nullptr)
        return;
    // The script stream reads and writes through the packer while it is bound.
    ScriptObject* stream = ScriptObjectNew(common->bitStream);
    // The packer's address is kept inside the script object itself, in the field found by name, at
    // the offset the scripting layer reports.
    StateBitPacker** bound =
        reinterpret_cast<StateBitPacker**>(reinterpret_cast<char*>(stream) + ScriptFieldOffset(binding));
    *bound = &packer;
    ScriptNetworkMessageInfo infoArgument = info;
    ScriptingInvocation invocation(method);
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = behaviour.GetInstanceID();
    invocation.m_Arguments.AddObject(stream);
    // A method declaring one parameter gets only the stream; the message info is added for a
    // second.
    if (ScriptMethodParameterCount(method.method) > 1)
        invocation.m_Arguments.AddStruct(&infoArgument);
    // The exception is taken here and not looked at, so the field is cleared after a throwing
    // script as well. A script that keeps the stream then holds a null packer, not the address of
    // one that is gone.
    ScriptException* exception = nullptr;
    invocation.Invoke(&exception);
    *bound = nullptr;
}

void NetworkManager::NotifyBehaviourInstantiated(Component& component, const NetAddress& sender, uint64_t timestamp)
{
    MoxtarBehaviour& behaviour = static_cast<MoxtarBehaviour&>(component);
    if (behaviour.GetInstance() == nullptr)
    {
        GameObject* gameObject = behaviour.GetGameObjectPtr();
        NetworkError(gameObject ? gameObject->GetInstanceID() : 0,
                     "Network instantiated object, %s, has a missing script component attached",
                     gameObject ? gameObject->GetName() : "");
        return;
    }
    if (ScriptMethodRef method = behaviour.GetMethod(kScriptMethodOnNetworkInstantiate))
    {
        // With no bits to read, the method can declare no parameters or a message info, which is
        // filled without the stream.
        BitStream empty;
        InvokeArrivingRPC(behaviour, method, empty, sender, NetworkViewID{}, timestamp, &behaviour);
    }
}
