#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <string>
#include <type_traits>

template<class TransferFunction>
void MoxtarBehaviour::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    // Read into a copy: SetScript binds only a reference that differs from
    // the current one.
    PPtr<MoxtarScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        SetScript(script);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        bool onLoadingThread = false;
        if (transfer.ResolvesObjectPointers(onLoadingThread))
            SetScript(script);
    }
    if (GetInstance() != nullptr)
        TransferScriptFields(transfer);
}

// The script instance's own fields follow the behaviour's, walked with the
// class's plan for the transfer back-end.
template<class TransferFunction>
void MoxtarBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    ::TransferScriptFields(transfer, GetInstance(), GetScriptClass(), m_ScriptCache);
}

IMPLEMENT_OBJECT_SERIALIZE(MoxtarBehaviour)

bool MoxtarBehaviour::GetSerializedScriptHash(Hash128& hash) const
{
    ScriptClass* klass = GetScriptClass();
    if (GetInstance() == nullptr || klass == nullptr)
        return false;
    // Each part ends with a NUL, so that names split differently hash differently.
    std::string identity;
    const auto append = [&identity](const char* part) {
        identity += part != nullptr ? part : "";
        identity += '\0';
    };
    append(ScriptClassImageName(klass));
    append(ScriptClassNamespace(klass));
    for (ScriptClass* outer = ScriptClassDeclaringType(klass); outer != nullptr;
         outer = ScriptClassDeclaringType(outer))
        append(ScriptClassName(outer));
    append(ScriptClassName(klass));
    uint64_t halves[2] = {0, 0};
    SpookyHash128(identity.data(), identity.size(), &halves[0], &halves[1]);
    // Little-endian halves, so that the hash is the same on every machine.
    for (size_t i = 0; i < sizeof(hash.bytes); ++i)
        hash.bytes[i] = uint8_t(halves[i / 8] >> (8 * (i % 8)));
    return true;
}
