/*
 * Gathers the class registrations the core tests need in one function and hands its address to the
 * test program through a constant descriptor.
 */
#include "Runtime/Core/Behaviour/Tests/TestBehaviour.h"
#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCoreTestClasses()
{
    RegisterLifecycleTestClasses();
    RegisterSceneTestClasses();
    RegisterObjectClassCallbacks<TestBehaviour>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCoreTestClasses};
