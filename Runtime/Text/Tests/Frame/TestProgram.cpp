/*
 * Registers the modules a text frame draws with, from shaders and graphics up to the canvas and
 * text, and names that routine as the test program's registration step.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Text/TextRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterTextFrameProgram()
{
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterCamera();
    RegisterCanvas();
    RegisterText();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterTextFrameProgram};
