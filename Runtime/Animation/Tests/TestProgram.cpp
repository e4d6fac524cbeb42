#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/Tests/AnimatedProbe.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The clips, the script behaviours that events call, the renderers that
// animators follow and whose custom bindings clips drive, skinned renderers
// that read an animator's skeleton, the animated probe and the scene probes
// that record transform notifications.
void RegisterAnimationTestClasses()
{
    RegisterMoxtarBridge();
    RegisterAnimation();
    RegisterCamera();
    RegisterObjectClassCallbacks<SkinnedMeshRenderer>();
    RegisterObjectClassCallbacks<AnimatedProbe>();
    RegisterSceneTestClasses();
}
} // namespace

const TestProgram kTestProgram{&RegisterAnimationTestClasses};
