/*
 * Transfers a group's alpha and its three switches after the Behaviour data; the order and the
 * names define the serialized layout.
 */
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace UI
{
template<class TransferFunction>
void CanvasGroup::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    // Realigns the stream after the single bools.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)
} // namespace UI
