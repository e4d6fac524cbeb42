/*
 * Sets up the classes this test program needs: kTestProgram carries a pointer to a function that
 * registers graphics and shaders, then the two procedural classes.
 */
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The player registers neither procedural class; these tests do.
void RegisterProceduralTestProgram()
{
    RegisterGraphics();
    RegisterShaders();
    SetObjectClassRegistrars<ProceduralMaterial, ProceduralTexture>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterProceduralTestProgram};
