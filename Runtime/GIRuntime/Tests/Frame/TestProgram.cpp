#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterGIRuntimeFrameProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterGI();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterGIRuntimeFrameProgram};
