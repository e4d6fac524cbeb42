#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterCanvasProgram()
{
    RegisterCamera();
    RegisterCanvas();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCanvasProgram};
