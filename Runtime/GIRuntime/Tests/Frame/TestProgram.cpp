#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The meta pass and the debug drawing draw mesh renderers with materials; the
// solved atlas textures are drawn with materials of their own.
void RegisterGIRuntimeFrameProgram()
{
    RegisterGraphics();
    RegisterGI();
    RegisterCamera();
    RegisterSceneTestClasses();
    RegisterMesh();
    RegisterShaders();
    RegisterObjectClassCallbacks<MeshRenderer>();
    RegisterObjectClassCallbacks<DerivedMeshRenderer>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterGIRuntimeFrameProgram};
