#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"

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
