#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"

template<class TransferFunction>
void ScriptMapper::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    // A walk over references leaves the shader map out unless the shaders
    // are to be preloaded with the managers.
    if (!transfer.HasFlag(kSerializeReferenceWalk) || m_PreloadShaders)
    {
        transfer.Transfer(m_Shaders, "m_Shaders");
        if constexpr (TransferFunction::IsReading())
            RebuildNameIndex();
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
