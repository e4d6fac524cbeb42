#include "Runtime/Graphics/GraphicsRegistration.h"
#include "TestSupport/TestEnvironment.h"

// Texture bindings fall back to the built-in textures, which are texture objects.
const TestProgram kTestProgram{.registerProgram = &RegisterGraphics};
