#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The audio manager, and the scripting manager whose classes the script
// audio buffers and the configuration notification use.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterAudio();
}};
