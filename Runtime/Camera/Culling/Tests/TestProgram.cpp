#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCullingTestClasses()
{
    RegisterCamera();
    RegisterSceneTestClasses();
    RegisterObjectClassCallbacks<TestRenderer>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCullingTestClasses};
