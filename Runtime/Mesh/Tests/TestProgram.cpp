/*
 * Hands RegisterMesh to the test program as its registration function.
 */
#include "Runtime/Mesh/MeshRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{&RegisterMesh};
