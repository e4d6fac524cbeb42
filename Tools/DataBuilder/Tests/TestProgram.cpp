#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The clips and controllers that animation texts build, and the audio clips
// of wave files (the audio classes need the scripting manager's).
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterAnimation();
    RegisterMoxtarBridge();
    RegisterAudio();
}};
