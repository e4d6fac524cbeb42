/*
 * Registers the object classes that the culling tests need and hands that function to the test
 * program through kTestProgram.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Camera/Terrain/Tests/Billboards/TestBillboardAsset.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCullingTestClasses()
{
    RegisterCamera();
    RegisterSceneTestClasses();
    // Tests create this renderer by its class ID through CreateObjectOfClass, which needs the
    // class registered.
    RegisterObjectClassCallbacks<TestRenderer>();
    RegisterMesh();
    RegisterShaders();
    RegisterObjectClassCallbacks<MeshRenderer>();
    RegisterObjectClassCallbacks<MeshFilter>();
    RegisterObjectClassCallbacks<SkinnedMeshRenderer>();
    RegisterObjectClassCallbacks<FilterMeshUserComponent>();
    RegisterObjectClassCallbacks<TestBillboardAsset>();
}
} // namespace

// Members not named in the initializer keep their defaults.
const TestProgram kTestProgram{.registerProgram = &RegisterCullingTestClasses};
