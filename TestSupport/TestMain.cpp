#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

// The main() of every test program: the engine environment is up before the first test runs.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    StartTestEnvironment(kTestProgram);
    return RUN_ALL_TESTS();
}
