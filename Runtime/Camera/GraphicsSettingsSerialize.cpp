/*
 * Defines how the graphics settings pass through a transfer, field by field, with each shader
 * setting handled by its own nested Serialize.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"

template<class TransferFunction>
void BuiltinShaderSettings::Serialize(TransferFunction& transfer)
{
    // The mode goes before the shader, the reverse of their declaration. Keep this order, since
    // data read by position depends on it.
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

template<class TransferFunction>
void GraphicsSettings::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
