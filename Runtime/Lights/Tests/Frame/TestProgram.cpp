/*
 * Runs the graphics, shader and camera registrations, in that order, through the callback in the
 * test program's record.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCubeFrameProgram()
{
    RegisterGraphics();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCubeFrameProgram};
