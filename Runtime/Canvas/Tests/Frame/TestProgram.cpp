/*
 * Defines kTestProgram, whose callback runs the registration functions of five modules in a fixed
 * order: shaders first, then graphics, mesh and camera, and the canvas last.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCanvasProgram()
{
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterCamera();
    RegisterCanvas();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCanvasProgram};
