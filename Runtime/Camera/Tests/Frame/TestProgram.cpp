/*
 * Tells the shared test environment which modules this test program registers: graphics first,
 * then meshes, shaders and the camera.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCameraFrameProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCameraFrameProgram};
