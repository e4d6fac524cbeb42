#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// Scenes of textures, lightmap settings and sprite renderers, loaded through
// the scene manager; the camera subsystem's start-up installs the lightmap
// scene callbacks.
void RegisterLoadingFrameProgram()
{
    RegisterManagers();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterGI();
    RegisterPlayer();
    RegisterLoadingTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterLoadingFrameProgram};
