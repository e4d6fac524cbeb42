#include "Runtime/Moxtar/MoxtarBehaviour.h"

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

// SCRIPT FIELD TRANSFER CALL POINT: the script instance's own fields are
// walked here, with the script class and the cache, once the field
// serialization exists. Until then a behaviour stores only its own fields.
template<class TransferFunction>
void MoxtarBehaviour::TransferScriptFields(TransferFunction& /*transfer*/)
{
}

IMPLEMENT_OBJECT_SERIALIZE(MoxtarBehaviour)
