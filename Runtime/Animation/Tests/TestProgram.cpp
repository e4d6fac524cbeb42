#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/Tests/AnimatedProbe.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The clips, the script behaviours that events call, the renderers that
// animators follow and whose custom bindings clips drive, and the animated probe.
void RegisterAnimationTestClasses()
{
    RegisterMoxtarBridge();
    RegisterAnimation();
    RegisterCamera();
    RegisterObjectClassCallbacks<AnimatedProbe>();
}
} // namespace

const TestProgram kTestProgram{&RegisterAnimationTestClasses};
