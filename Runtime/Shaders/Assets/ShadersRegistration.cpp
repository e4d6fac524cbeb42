#include "Runtime/Shaders/Assets/ShadersRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"

namespace
{
void RegisterShaderCallbacks()
{
    RegisterClassCallbacks(Shader::kClassID, &RegisterObjectClass<Shader>, nullptr, nullptr,
                           &Shader::ClearPendingLists);
}
} // namespace

void RegisterShaders()
{
    SetClassRegistrar(Shader::kClassID, &RegisterShaderCallbacks);
    SetObjectClassRegistrars<ScriptMapper>();
}
