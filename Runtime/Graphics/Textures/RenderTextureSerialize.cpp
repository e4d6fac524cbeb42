/*
 * Reads and writes the stored part of a render texture with one template; the surfaces, the
 * dimension, the volume depth and the depth surface flag stay out of the record.
 */
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void RenderTexture::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Pads after the single flags so that the settings start on a boundary.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
