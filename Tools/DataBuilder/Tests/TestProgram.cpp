#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The clips and controllers that animation texts build, the audio clips of
// wave files (the audio classes need the scripting manager's), and the
// cameras and renderers whose fields the descriptions set.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterAnimation();
    RegisterMoxtarBridge();
    RegisterAudio();
    RegisterCamera();
}};
