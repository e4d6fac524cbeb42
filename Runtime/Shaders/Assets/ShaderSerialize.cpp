/*
 * Transfers a shader's stored form, the text asset base, the dependency list and the baked flag,
 * in the same order for reading and writing.
 */
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/Shader.h"

template<class TransferFunction>
void Shader::Serialize(TransferFunction& transfer)
{
    TextAsset::Serialize(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    // Written shaders find their references only among the stored ones.
    if constexpr (TransferFunction::IsWriting())
    {
        // A local value is written, so saving leaves m_ShaderIsBaked unchanged.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)
