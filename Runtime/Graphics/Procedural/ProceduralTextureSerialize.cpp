/*
 * Reads and writes the stored part of a procedural texture through one transfer template; the
 * state of the device upload, such as uploaded size and content state, is not transferred.
 */
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void ProceduralTexture::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_Output.textureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    transfer.Transfer(m_Output.alphaSourceUID, "m_AlphaSourceUID");
    // The two flags are integers in memory and bools in the data, so they pass through locals;
    // writing them back also turns a nonzero value such as 5 into 1.
    bool grayscale = m_Output.alphaSourceIsGrayscale != 0;
    bool inverted = m_Output.alphaInverted != 0;
    transfer.Transfer(grayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(inverted, "m_AlphaSourceIsInverted");
    m_Output.alphaSourceIsGrayscale = grayscale ? 1 : 0;
    m_Output.alphaInverted = inverted ? 1 : 0;
    // Pads after the bools so that the next field starts aligned.
    transfer.Align();
    transfer.Transfer(m_Output.mipMaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Written as held; every transfer leaves a valid Format behind.
    CorrectFormat();
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)
