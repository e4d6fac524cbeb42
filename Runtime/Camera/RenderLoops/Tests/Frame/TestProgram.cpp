/*
 * Supplies the test program's registration callback, which registers the graphics, mesh, shader
 * and camera modules and then one extra renderer class, MeshDrawingRenderer.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Shadows/Tests/Frame/ShadowFrameScene.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterRenderLoopFrameProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterObjectClassCallbacks<MeshDrawingRenderer>();
}
} // namespace

// Only the callback is named here; any other member of TestProgram keeps its default initialiser
// or is value-initialised.
const TestProgram kTestProgram{.registerProgram = &RegisterRenderLoopFrameProgram};
