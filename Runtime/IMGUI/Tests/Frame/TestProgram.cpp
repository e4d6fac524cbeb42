#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Text/TextRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The GUI's classes, and the fonts and text module the labels draw with.
void RegisterIMGUIFrameProgram()
{
    IMGUITests::RegisterIMGUITestClasses();
    RegisterText();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterIMGUIFrameProgram};
