/*
 * Supplies the test program's registration callback, which registers the camera, scene test, mesh,
 * shader and skinned renderer classes, so that the tests can create such objects before drawing
 * with them.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterSkinningFrameClasses()
{
    RegisterCamera();
    RegisterSceneTestClasses();
    RegisterMesh();
    RegisterShaders();
    RegisterObjectClassCallbacks<SkinnedMeshRenderer>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterSkinningFrameClasses};
