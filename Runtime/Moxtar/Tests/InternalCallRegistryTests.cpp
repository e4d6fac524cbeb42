/*
 * Tests the registry that maps internal-call names to native functions, and the list that fills
 * it. The name tests register entries and resolve them under the bridge fixture; nothing removes
 * an entry, so they keep apart by using names of different engine classes. The tests of the
 * registration list each need a process in which it has not run yet, so their bodies run in a
 * child process and report through its exit code.
 */
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/LogCapture.h"

#include <cstdlib>
#include <string>

namespace InternalCallRegistryTests
{
using namespace BridgeScripts;

namespace
{
class InternalCalls : public BridgeTest
{
};

// The tests compare only the addresses of these functions and never call them, so the three must
// remain distinct functions.
void Destroy() {}
void DestroyImmediate() {}
void Replacement() {}

TEST_F(InternalCalls, WrapperNamesWithParameterListsFindTheRegisteredName)
{
    RegisterInternalCall("OrvexEngine.Object::Destroy", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&DestroyImmediate));
    const void* destroy = reinterpret_cast<const void*>(&Destroy);
    // Neither form with parameters was registered, so both fall back to the name before the
    // parenthesis.
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy(OrvexEngine.Object)"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::DestroyImmediate(OrvexEngine.Object,System.Boolean)"),
              reinterpret_cast<const void*>(&DestroyImmediate));
    // The part before the parenthesis must match exactly: neither a longer name nor the beginning
    // of a registered one will do.
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroyed(OrvexEngine.Object)"), nullptr);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Dest"), nullptr);
}

TEST_F(InternalCalls, WholeNameIsTriedFirst)
{
    RegisterInternalCall("OrvexEngine.Transform::Move", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Transform::Move(System.Single)", reinterpret_cast<const void*>(&Replacement));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Transform::Move(System.Single)"),
              reinterpret_cast<const void*>(&Replacement));
    // No entry has this parameter list, so the bare name answers. The Single form above has an
    // entry of its own and never gets that far.
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Transform::Move(System.Int32)"),
              reinterpret_cast<const void*>(&Destroy));
}

TEST_F(InternalCalls, LaterRegistrationReplacesTheFunction)
{
    // Same name twice: the second call wins without needing the first entry removed.
    RegisterInternalCall("OrvexEngine.Time::get_time", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Time::get_time", reinterpret_cast<const void*>(&Replacement));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Time::get_time()"), reinterpret_cast<const void*>(&Replacement));
}

// Counts the runs of the list, as registering the same name again would leave no other trace.
int gListRuns = 0;

void RegistrationList()
{
    ++gListRuns;
    RegisterInternalCall("OrvexEngine.Application::Quit", reinterpret_cast<const void*>(&Destroy));
}

// Registration runs once per process, so the life is checked in a fresh one.
TEST(InternalCallRegistration, AMissingListIsReportedAndAListInstalledLaterStillRunsOnce)
{
    // The threadsafe style starts the test program anew for the child, so nothing registered by
    // earlier tests is present there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child would not reach the parent, so the checks are gathered
    // in ok, and exit code 0 means all held. The first call finds no list, reports it and resolves
    // nothing; it must not use up the single run, so the list installed afterwards runs at the
    // next call, and the call after that does nothing.
    EXPECT_EXIT(
        {
            LogCapture log;
            RegisterAllInternalCalls();
            bool ok = log.Count("No internal-call registration list is installed") == 1 &&
                      ResolveInternalCall("OrvexEngine.Application::Quit()") == nullptr;
            log.Clear();
            SetInternalCallRegistrationList(&RegistrationList);
            RegisterAllInternalCalls();
            RegisterAllInternalCalls();
            ok = ok && gListRuns == 1 && log.Lines().empty() &&
                 ResolveInternalCall("OrvexEngine.Application::Quit()") == reinterpret_cast<const void*>(&Destroy);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
// Starts as true so that a list that never ran fails the check. The folder string starts empty and
// could not show that by itself.
bool gRuntimeStartedBeforeTheList = true;
std::string gDataFolderSeenByTheList;

// Notes the state of the runtime at the moment the list runs; the test body can look only after
// the start has finished.
void ObservingRegistrationList()
{
    gRuntimeStartedBeforeTheList = Moxtar::IsRuntimeInitialized();
    gDataFolderSeenByTheList = Moxtar::GetDataFolder();
    RegisterInternalCall("OrvexEngine.Application::Quit", reinterpret_cast<const void*>(&Destroy));
}

// The list runs before the runtime has its folders or is started.
TEST(InternalCallRegistration, TheListRunsAsTheFirstStepOfTheRuntimeStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first check makes sure the child begins with the runtime not started. After the start
    // the folder must read "Managed", while the list must have seen it empty, which places the
    // list ahead of both steps.
    EXPECT_EXIT(
        {
            bool ok = !Moxtar::IsRuntimeInitialized();
            SetInternalCallRegistrationList(&ObservingRegistrationList);
            const char* arguments[] = {""};
            InitializeScriptRuntime("Managed", "Managed", 1, arguments);
            ok = ok && !gRuntimeStartedBeforeTheList && gDataFolderSeenByTheList.empty() &&
                 Moxtar::IsRuntimeInitialized() && Moxtar::GetDataFolder() == "Managed" &&
                 ResolveInternalCall("OrvexEngine.Application::Quit()") == reinterpret_cast<const void*>(&Destroy);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
} // namespace InternalCallRegistryTests
