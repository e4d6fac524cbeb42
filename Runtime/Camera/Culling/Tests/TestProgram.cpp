#include "Runtime/Camera/CameraRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCullingTestClasses()
{
    RegisterCamera();
    RegisterSceneTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCullingTestClasses};
