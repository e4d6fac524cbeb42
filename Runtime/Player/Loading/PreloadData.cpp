/*
 * Transfers the base class's fields first, then the asset list and the dependency names, through
 * one templated function.
 */
#include "Runtime/Player/Loading/PreloadData.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

template<class TransferFunction>
void PreloadData::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}
