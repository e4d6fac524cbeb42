#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The clips, and the script behaviours that events call.
void RegisterAnimationTestClasses()
{
    RegisterMoxtarBridge();
    RegisterAnimation();
}
} // namespace

const TestProgram kTestProgram{&RegisterAnimationTestClasses};
