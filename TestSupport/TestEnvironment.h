#pragma once

// What a program adds to the engine environment for tests.
struct TestProgram
{
    // Registers what the program's tests need beyond the engine core: the
    // subsystem under test (its Register<Subsystem>()), the classes of the
    // tests and stand-ins. Runs after RegisterCore, before the start-up pass
    // and the class registration list.
    void (*registerProgram)() = nullptr;
    // Set by a program whose tests run the start-up themselves: the
    // environment then stops once the memory manager is up.
    bool startsEngineItself = false;
};

// Brings up the engine as the player's start-up does, once per process: the
// main thread and the memory manager for it, the engine core's registration
// with the program's, the start-up pass, the class registry, the manager
// context's class IDs and the matching reader's tables.
void StartTestEnvironment(const TestProgram& program);

// Each test program defines this once, in its Tests/TestProgram.cpp; the
// test programs' main() starts the environment with it before the first test.
extern const TestProgram kTestProgram;

// Destroys the persistent manager a test made. The manager takes the type
// converters with it, which the environment registered for the whole process,
// so they are registered again.
void DestroyTestPersistentManager();
