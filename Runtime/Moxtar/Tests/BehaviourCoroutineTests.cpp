/*
 * Checks when a script coroutine takes its next step, and what is left behind once it ends or is
 * stopped. The Yielder enumerators log "<name> 0" before their yield and "<name> 1" after it, so
 * the place of the second entry between "Update" and "LateUpdate" shows which pass resumed them.
 * Frame() runs a whole frame, while DelayedCalls().Update() runs a single pass by hand. The
 * operation and request fixtures add a native object that the test finishes itself, and their
 * TearDown checks that no wait still holds a reference on it.
 */
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Moxtar/Coroutine.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <string>
#include <vector>

namespace BehaviourCoroutineTests
{
using namespace BehaviourScripts;

namespace
{
using Strings = std::vector<std::string>;

// Fixture with one active game object, "Player", that carries a Yielder. Enumerators are made by
// calling the script instance directly, and are started and stopped through the native behaviour.
class BehaviourCoroutineTest : public BehaviourTest
{
protected:
    // The extra frame runs the new script's first Update and LateUpdate, and TakeLog drops those
    // entries, so each test compares against a log that holds only what it caused.
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Behaviour = &AddScript<Yielder>(MakeObject("Player"));
        m_Yielder = static_cast<Yielder*>(m_Behaviour->GetInstance());
        Frame();
        TakeLog();
    }

    ::Coroutine* Start(System::Collections::IEnumerator* enumerator)
    {
        // The empty method reference means no method name is known for the enumerator. The result
        // is null when the coroutine has already ended inside this call, so a test that needs the
        // record checks it first.
        return m_Behaviour->StartCoroutine(Moxtar::ToObject(enumerator), ScriptMethodRef{});
    }

    // The record a script Coroutine object points at; the script object's
    // finalizer, which lets it go, belongs to the scripting API.
    static ::Coroutine* RecordOf(ScriptObject* scriptCoroutine)
    {
        // The pointer is read from the first bytes behind the object header, so this works only
        // while it is the first field of the script class. The argument is not checked for null.
        return *reinterpret_cast<::Coroutine**>(reinterpret_cast<char*>(scriptCoroutine) + Moxtar::kObjectHeaderSize);
    }

    ::MoxtarBehaviour* m_Behaviour = nullptr;
    // The script object behind m_Behaviour, fetched once in SetUp.
    Yielder* m_Yielder = nullptr;
};

// An operation the test finishes; it tells when its last reference went.
class TestOperation final : public AsyncOperation
{
public:
    // Keeps a reference to the caller's flag, so the flag must outlive the operation.
    explicit TestOperation(bool& deleted) : m_Deleted(deleted) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;

private:
    // Private, so a test cannot delete the operation through this type. It goes when Release drops
    // the last reference, and the flag records that moment.
    ~TestOperation() override { m_Deleted = true; }
    bool& m_Deleted;
};

// The script AsyncOperation object of a native operation (or of none).
System::Object* ScriptOperation(AsyncOperation* operation)
{
    // Storing the pointer must not count as a reference: the tests expect one Release by the
    // creator to delete the operation once no coroutine waits for it.
    EngineAsyncOperation* scriptOperation = Moxtar::New<EngineAsyncOperation>();
    scriptOperation->m_Ptr = operation;
    return scriptOperation;
}

// Adds one unfinished operation, on which the fixture holds the creator's reference, and one
// script object for it that several coroutines can yield.
class AsyncOperationCoroutineTest : public BehaviourCoroutineTest
{
protected:
    void SetUp() override
    {
        BehaviourCoroutineTest::SetUp();
        m_ScriptOperation = ScriptOperation(m_Operation);
    }
    void TearDown() override
    {
        // A test may already have dropped the creator's reference, and a second Release would then
        // touch a deleted object.
        if (!m_Deleted)
            m_Operation->Release();
        // Checked before the base fixture destroys the game objects, so a wait has to give back
        // its reference when it is resumed or stopped, not merely when its behaviour dies.
        EXPECT_TRUE(m_Deleted);
        BehaviourCoroutineTest::TearDown();
    }

    bool m_Deleted = false;
    TestOperation* m_Operation = new TestOperation(m_Deleted);
    System::Object* m_ScriptOperation = nullptr;
};

// A plain frame leaves the waiter suspended. InvokeCoroutine, called here in place of the loading
// system, runs the second step at once, outside any frame pass.
TEST_F(AsyncOperationCoroutineTest, ResumesWhenTheLoadingSystemIntegratesTheOperation)
{
    Start(m_Yielder->WaitFor(m_ScriptOperation));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "Update", "LateUpdate"}));
    m_Operation->done = true;
    m_Operation->InvokeCoroutine();
    EXPECT_EQ(TakeLog(), Strings{"WaitFor 1"});
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    // The finished record gave back its reference on the operation.
    m_Operation->Release();
    EXPECT_TRUE(m_Deleted);
}

// An operation has room for one waiter. The second coroutine is refused that slot with a message
// but goes on living: like the one with no native operation, it resumes in the next frame.
TEST_F(AsyncOperationCoroutineTest, IsWaitedForByOneCoroutineOthersAndDoneOrMissingOperationsResumeNextFrame)
{
    Start(m_Yielder->WaitFor(m_ScriptOperation));
    Start(m_Yielder->WaitFor(m_ScriptOperation));
    Start(m_Yielder->WaitFor(ScriptOperation(nullptr)));
    EXPECT_EQ(m_Console.Count("This asynchronous operation is already being yielded from another coroutine. An "
                              "asynchronous operation can only be yielded once."),
              1)
        << m_Console.Text();
    Frame();
    // Three coroutines started but only two "WaitFor 1" entries appear, from the refused one and
    // the one without an operation. The first still waits for InvokeCoroutine.
    EXPECT_EQ(TakeLog(),
              (Strings{"WaitFor 0", "WaitFor 0", "WaitFor 0", "Update", "WaitFor 1", "WaitFor 1", "LateUpdate"}));

    // A done operation is not waited on, even while its slot is taken.
    m_Operation->done = true;
    // The new coroutine logs "WaitFor 0" and does not take the slot. InvokeCoroutine then resumes
    // the first one, before "Update", and the new one follows within the frame, after "Update".
    Start(m_Yielder->WaitFor(m_ScriptOperation));
    m_Operation->InvokeCoroutine();
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "WaitFor 1", "Update", "WaitFor 1", "LateUpdate"}));
}

// Stopping the waiter also clears the callback on the operation, so a later InvokeCoroutine has no
// record to continue.
TEST_F(AsyncOperationCoroutineTest, AStoppedWaiterLeavesTheOperationNothingToResume)
{
    ::Coroutine* record = Start(m_Yielder->WaitFor(m_ScriptOperation));
    ASSERT_NE(record, nullptr);
    m_Behaviour->StopCoroutine(record);
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    m_Operation->done = true;
    m_Operation->InvokeCoroutine();
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "Update", "LateUpdate"}));
    // An attempt to continue a stopped record would print this message. A stopped request waiter
    // does cause it, because its poll stays in place.
    EXPECT_EQ(m_Console.Count("Coroutine continue failure"), 0) << m_Console.Text();
}

// A request the test finishes; it tells when its last reference went.
class TestRequest final : public WWW
{
public:
    // Takes the flag by reference as TestOperation does. The request carries no data and no error,
    // so `done` is the one thing a test changes.
    explicit TestRequest(bool& deleted) : m_Deleted(deleted) {}
    bool IsDone() const override { return done; }
    const uint8_t* GetData() const override { return nullptr; }
    size_t GetSize() const override { return 0; }
    const char* GetError() const override { return nullptr; }
    void Cancel() override {}
    bool done = false;

private:
    ~TestRequest() override { m_Deleted = true; }
    bool& m_Deleted;
};

// Adds one unfinished request. Tests wrap it in a script object for each waiter, since, unlike an
// operation, a request can be waited for by several coroutines at once.
class WWWCoroutineTest : public BehaviourCoroutineTest
{
protected:
    // The script WWW object of a native request (or of none: disposed).
    static System::Object* ScriptRequest(WWW* request)
    {
        EngineWWW* scriptRequest = Moxtar::New<EngineWWW>();
        scriptRequest->m_Ptr = request;
        return scriptRequest;
    }
    // The creator's reference is the only one left once no wait holds it.
    void TearDown() override
    {
        if (!m_Deleted)
            m_Request->Release();
        EXPECT_TRUE(m_Deleted);
        BehaviourCoroutineTest::TearDown();
    }

    bool m_Deleted = false;
    TestRequest* m_Request = new TestRequest(m_Deleted);
};

// The wait is a poll among the delayed calls. It finds the request unfinished for two frames, then
// resumes the coroutine between Update and LateUpdate of the first frame that sees it done.
TEST_F(WWWCoroutineTest, ResumesInTheFirstFrameAfterTheRequestIsDone)
{
    Start(m_Yielder->WaitFor(ScriptRequest(m_Request)));
    Frame();
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "Update", "LateUpdate", "Update", "LateUpdate"}));
    m_Request->done = true;
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Update", "WaitFor 1", "LateUpdate"}));
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    // The poll must remove itself once it has resumed the coroutine, or it would go on running
    // with a finished record.
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
}

TEST_F(WWWCoroutineTest, ADoneRequestIsPolledFromTheNextFrameAndADisposedOneEndsTheCoroutine)
{
    m_Request->done = true;
    Start(m_Yielder->WaitFor(ScriptRequest(m_Request)));
    // Runs the pass by hand while still in the frame of the yield. The request is done, yet
    // nothing may resume before the next frame.
    DelayedCalls().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(TakeLog(), Strings{"WaitFor 0"});
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Update", "WaitFor 1", "LateUpdate"}));

    // A script object without a native request ends the coroutine during Start, so there is no
    // record, no poll and no "WaitFor 1". A script operation without a native one resumes in the
    // next frame instead.
    EXPECT_EQ(Start(m_Yielder->WaitFor(ScriptRequest(nullptr))), nullptr);
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "Update", "LateUpdate"}));
}

TEST_F(WWWCoroutineTest, StopAllCoroutinesCancelsTheWaitAndReleasesTheRequest)
{
    ASSERT_NE(Start(m_Yielder->WaitFor(ScriptRequest(m_Request))), nullptr);
    m_Behaviour->StopAllCoroutines();
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    // Stopping everything removes the poll at once, whereas stopping a single coroutine leaves it
    // until the request is done.
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
    // The cancelled wait has given back its own reference, so this one, the creator's, is the
    // last.
    m_Request->Release();
    EXPECT_TRUE(m_Deleted);
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "Update", "LateUpdate"}));
}

// Stopping one waiter, by its record or its enumerator, leaves the request's
// poll in place: when the request is done the poll finds the record stopped,
// says so and gives back its reference; the waiter that was not stopped resumes.
TEST_F(WWWCoroutineTest, AStoppedWaitersPollStaysAndFindsItStoppedWhenTheRequestIsDone)
{
    ::Coroutine* byRecord = Start(m_Yielder->WaitFor(ScriptRequest(m_Request)));
    // Kept in a variable because stopping by enumerator needs the very object the coroutine was
    // started with.
    System::Collections::IEnumerator* byEnumerator = m_Yielder->WaitFor(ScriptRequest(m_Request));
    ASSERT_NE(Start(byEnumerator), nullptr);
    ASSERT_NE(Start(m_Yielder->WaitFor(ScriptRequest(m_Request))), nullptr);
    ASSERT_NE(byRecord, nullptr);
    m_Behaviour->StopCoroutine(byRecord);
    m_Behaviour->StopCoroutineByEnumerator(Moxtar::ToObject(byEnumerator));
    // One poll for each of the three waiters, although two of them are stopped by now.
    EXPECT_EQ(DelayedCalls().GetCallCount(), 3u);
    Frame();
    EXPECT_EQ(m_Console.Count("Coroutine continue failure"), 0) << m_Console.Text();
    m_Request->done = true;
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "WaitFor 0", "WaitFor 0", "Update", "LateUpdate", "Update", "WaitFor 1",
                                  "LateUpdate"}));
    // Three polls find the request done: the two with stopped records each print the message, and
    // the third logs the single "WaitFor 1".
    EXPECT_EQ(m_Console.Count("Coroutine continue failure"), 2) << m_Console.Text();
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
}

// Both waits are met in the frame after the yield, after the update scripts
// and before the late-update ones: never in the late-update pass of the
// frame that yielded.
TEST_F(BehaviourCoroutineTest, YieldingNullOrZeroSecondsResumesNextFrameAfterTheUpdateScripts)
{
    // Both enumerators are made up front. An enumerator's body does not run before it is started,
    // so making them logs nothing.
    const struct
    {
        System::Collections::IEnumerator* enumerator;
        std::string name;
    } cases[] = {{m_Yielder->YieldNull(), "YieldNull"}, {m_Yielder->WaitZeroSeconds(), "WaitZeroSeconds"}};
    for (const auto& test : cases)
    {
        // Update and LateUpdate are called directly around Start to imitate a frame whose Update
        // started the coroutine.
        m_Yielder->Update();
        ASSERT_NE(Start(test.enumerator), nullptr);
        m_Yielder->LateUpdate();
        // Still the frame of the yield, so this pass must leave the coroutine suspended. Only the
        // Frame() that follows may resume it.
        DelayedCalls().Update(DelayedCallManager::kRunDynamicFrameRate);
        Frame();
        EXPECT_EQ(TakeLog(),
                  (Strings{"Update", test.name + " 0", "LateUpdate", "Update", test.name + " 1", "LateUpdate"}));
    }
}

// The ordinary update pass must skip this wait, and the end-of-frame pass must pick it up. Each is
// run alone to tell them apart.
TEST_F(BehaviourCoroutineTest, WaitingForTheEndOfFrameResumesInTheEndOfFramePass)
{
    Start(m_Yielder->WaitForEnd());
    DelayedCalls().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(TakeLog(), Strings{"WaitForEnd 0"});
    DelayedCalls().Update(DelayedCallManager::kEndOfFrame);
    EXPECT_EQ(TakeLog(), Strings{"WaitForEnd 1"});
}

// The body has run to its end before either call returns, as the two log entries show, so neither
// has a record or a script object to hand out.
TEST_F(BehaviourCoroutineTest, ACoroutineThatFinishesInItsFirstStepGivesNoRecord)
{
    EXPECT_EQ(Start(m_Yielder->FinishAtOnce()), nullptr);
    EXPECT_EQ(m_Behaviour->StartCoroutineIfActive(Moxtar::ToObject(m_Yielder->FinishAtOnce())), nullptr);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    EXPECT_EQ(TakeLog(), (Strings{"FinishAtOnce 0", "FinishAtOnce 0"}));
}

// An object that is not an enumerator starts nothing; the message names the
// method that produced it when there is one.
TEST_F(BehaviourCoroutineTest, AnObjectWithoutMoveNextIsNotStarted)
{
    // Any script object without MoveNext would do here. A wait instruction is one that could be
    // passed by mistake.
    ScriptObject* notAnEnumerator = Moxtar::New<WaitForEndOfFrame>();
    EXPECT_EQ(m_Behaviour->StartCoroutine(notAnEnumerator, ScriptMethodRef{}), nullptr);
    EXPECT_EQ(m_Behaviour->StartCoroutine(notAnEnumerator, m_Behaviour->FindMethod("YieldNull")), nullptr);
    EXPECT_EQ(m_Console.Lines().size(), 2u) << m_Console.Text();
    EXPECT_EQ(m_Console.Count("Coroutine couldn't be started!"), 1) << m_Console.Text();
    EXPECT_EQ(m_Console.Count("Coroutine 'YieldNull' couldn't be started!"), 1) << m_Console.Text();
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
}

// When the first coroutine ends, it continues its waiter in the same pass, so "YieldNull 1" and
// "WaitFor 1" both come before "LateUpdate".
TEST_F(BehaviourCoroutineTest, AWaiterResumesWhenTheCoroutineItYieldedEnds)
{
    // Started this way to get the script Coroutine object, which another coroutine can yield.
    // StartCoroutine returns the native record instead.
    ScriptObject* first = m_Behaviour->StartCoroutineIfActive(Moxtar::ToObject(m_Yielder->YieldNull()));
    ASSERT_NE(first, nullptr);
    Start(m_Yielder->WaitFor(first));
    EXPECT_EQ(TakeLog(), (Strings{"YieldNull 0", "WaitFor 0"}));
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Update", "YieldNull 1", "WaitFor 1", "LateUpdate"}));

    // A coroutine that has already finished is waited for without a pause.
    Start(m_Yielder->WaitFor(first));
    // Both steps run inside Start. The script object must still keep the finished record at this
    // point, so it is released only afterwards.
    EXPECT_EQ(TakeLog(), (Strings{"WaitFor 0", "WaitFor 1"}));
    ::Coroutine::ReleaseFromScript(RecordOf(first));
}

// A coroutine has room for one waiter. The refused one is ended inside Start, so its "WaitFor 1"
// never appears, unlike a second waiter on an operation, which resumes a frame later.
TEST_F(BehaviourCoroutineTest, ASecondWaiterIsRefusedAndEnds)
{
    ScriptObject* first = m_Behaviour->StartCoroutineIfActive(Moxtar::ToObject(m_Yielder->YieldNull()));
    Start(m_Yielder->WaitFor(first));
    EXPECT_EQ(Start(m_Yielder->WaitFor(first)), nullptr);
    EXPECT_EQ(m_Console.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                              "can wait for another coroutine!"),
              1)
        << m_Console.Text();
    Frame();
    EXPECT_EQ(TakeLog(),
              (Strings{"YieldNull 0", "WaitFor 0", "WaitFor 0", "Update", "YieldNull 1", "WaitFor 1", "LateUpdate"}));
    ::Coroutine::ReleaseFromScript(RecordOf(first));
}

// Covers three ways to stop: by enumerator, by record and all at once. Each coroutine logs its
// first step and none its second.
TEST_F(BehaviourCoroutineTest, StoppedCoroutinesAreNotResumed)
{
    System::Collections::IEnumerator* byEnumerator = m_Yielder->YieldNull();
    Start(byEnumerator);
    ::Coroutine* byRecord = Start(m_Yielder->WaitZeroSeconds());
    ScriptObject* scriptHandle = m_Behaviour->StartCoroutineIfActive(Moxtar::ToObject(m_Yielder->WaitForEnd()));
    m_Behaviour->StopCoroutineByEnumerator(Moxtar::ToObject(byEnumerator));
    m_Behaviour->StopCoroutine(byRecord);
    // The third coroutine must survive the two single stops, so that StopAllCoroutines has
    // something left to do.
    EXPECT_FALSE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    m_Behaviour->StopAllCoroutines();
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    EXPECT_EQ(DelayedCalls().GetCallCount(), 0u);
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"YieldNull 0", "WaitZeroSeconds 0", "WaitForEnd 0", "Update", "LateUpdate"}));

    // The record the script object points at outlives its last release
    // until the script object lets it go.
    ::Coroutine* record =
        *reinterpret_cast<::Coroutine**>(reinterpret_cast<char*>(scriptHandle) + Moxtar::kObjectHeaderSize);
    EXPECT_TRUE(record->m_DoneRunning);
    ::Coroutine::ReleaseFromScript(record);
}

// Deactivation ends the coroutines for good. After reactivation the frame logs Update and
// LateUpdate but no "YieldNull 1", and the start refused in between never ran its body, so
// "YieldNull 0" appears once.
TEST_F(BehaviourCoroutineTest, DeactivatingTheGameObjectStopsItsCoroutines)
{
    Start(m_Yielder->YieldNull());
    m_Behaviour->GetGameObjectPtr()->SetActive(false);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    EXPECT_EQ(m_Behaviour->StartCoroutineIfActive(Moxtar::ToObject(m_Yielder->YieldNull())), nullptr);
    EXPECT_EQ(m_Console.Count("Coroutine couldn't be started because the the game object 'Player' is inactive!"), 1)
        << m_Console.Text();
    m_Behaviour->GetGameObjectPtr()->SetActive(true);
    Frame();
    EXPECT_EQ(TakeLog(), (Strings{"YieldNull 0", "Update", "LateUpdate"}));
}
} // namespace
} // namespace BehaviourCoroutineTests
