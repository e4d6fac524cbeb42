/*
 * Supplies the text tests' program: a constant pointing at a function that registers the bridge,
 * shaders, graphics, mesh and text, in that order.
 */
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Text/TextRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterTextProgram()
{
    RegisterMoxtarBridge();
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterText();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterTextProgram};
