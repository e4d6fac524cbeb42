/*
 * Registers the camera classes and the overlay test element through the hook that the test program
 * hands to its environment.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Tests/TestOverlayElement.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCameraTestClasses()
{
    RegisterCamera();
    RegisterObjectClassCallbacks<TestOverlayElement>();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCameraTestClasses};
