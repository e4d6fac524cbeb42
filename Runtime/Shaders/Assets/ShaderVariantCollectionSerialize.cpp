/*
 * Transfers only the base class's data, so a loaded collection starts without variants and not
 * warmed up.
 */
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"

template<class TransferFunction>
void ShaderVariantCollection::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)
