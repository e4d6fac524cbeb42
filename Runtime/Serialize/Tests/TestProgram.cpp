/*
 * Bundles the class registrations that the serialization tests rely on, from the scene, cloning,
 * stored-file and loading groups plus TinyObject, into one function, whose address kTestProgram
 * carries so that the test environment can run it.
 */
#include "Runtime/Serialize/Cloning/Tests/CloningTestClasses.h"
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerLoadingTestSupport.h"
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterSerializeTestClasses()
{
    RegisterSceneTestClasses();
    RegisterCloningTestClasses();
    RegisterStoredTestClasses();
    RegisterLoadingTestClasses();
    RegisterObjectClassCallbacks<TinyObject>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterSerializeTestClasses};
