/*
 * Saves and loads a cubemap as its Texture2D data, then the source texture references, then
 * alignment.
 */
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void Cubemap::Serialize(TransferFunction& transfer)
{
    Texture2D::Serialize(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
