/*
 * Checks the engine services that scripts call: logging, resource loading, coroutines, the clock,
 * delayed calls and the handling of unhandled exceptions. Log output is watched in two places, the
 * captured console and a stack-trace hook that ApiServices installs in SetUp and removes in
 * TearDown; the hook appends to the shared s_Reported list. Tests that load resources put a
 * ResourceManager of their own into the manager context and take it out before they end. Timed
 * tests advance by explicit frames and read ScriptLog or the clock. The last test has to end a
 * process, so that part runs as a death test.
 */
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Debug;
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Resources;

struct ReportedMessage
{
    std::string file;
    int line;
    int mode;
    InstanceID instanceID;
};
std::vector<ReportedMessage> s_Reported;

void RecordReport(const char*, std::string&, std::string&, int, std::string& file, int& line, int mode,
                  InstanceID instanceID)
{
    s_Reported.push_back({file, line, mode, instanceID});
}

// Turns an exception into its log text: its class and message, and its stack
// trace, as the engine's stack-trace utility does.
class ExceptionText : public System::Object
{
public:
    // The two results go out through reference parameters. The class name in the message is fixed
    // text, matching the ArgumentException that the LogException test makes.
    static void Extract(System::Object* object, System::String*& message, System::String*& stackTrace)
    {
        auto* exception = Moxtar::As<System::Exception>(object);
        message = System::String::Concat(u"ArgumentException: "_s, exception->get_Message());
        stackTrace = exception->m_StackTrace;
    }
};

const auto s_ExceptionText =
    Moxtar::ClassBuilder<ExceptionText>("ScriptingTests.dll", "ScriptingTests", "ExceptionText")
        .Method<&ExceptionText::Extract>("Extract");

class ApiServices : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // Cleared after the base's set-up and before the hook is installed, so the list holds
        // reports made by the test itself.
        s_Reported.clear();
        SetLogStackTraceHook(&RecordReport);
    }
    void TearDown() override
    {
        // In the reverse order of SetUp: with the hook gone first, whatever the base's tear-down
        // logs is not recorded.
        SetLogStackTraceHook(nullptr);
        ScriptingTest::TearDown();
    }
};

TEST_F(ApiServices, LogLevelsMapToTheirModesAtTheBindingsLine)
{
    GameObject* context = NewGameObject(u"Context");
    // Level goes in, mode must reach the hook and consoleLevel must reach the console. The last
    // row shows that -1, outside 0 to 3, is treated as an assert, like 3.
    const struct
    {
        int32_t level;
        int mode;
        int consoleLevel;
    } cases[] = {
        {0, 0x4400, kConsoleLog},      {1, 0x4200, kConsoleWarning},   {2, 0x4100, kConsoleError},
        {3, 0x204000, kConsoleAssert}, {-1, 0x204000, kConsoleAssert},
    };
    for (const auto& c : cases)
    {
        s_Reported.clear();
        m_Console.Clear();
        Debug::Internal_Log(c.level, u"message"_s, context);
        ASSERT_EQ(s_Reported.size(), 1u) << c.level;
        EXPECT_EQ(s_Reported[0].mode, c.mode) << c.level;
        EXPECT_EQ(s_Reported[0].file, "artifacts/generated/common/runtime/OrvexEngineDebugBindings");
        EXPECT_EQ(s_Reported[0].line, 64);
        EXPECT_EQ(s_Reported[0].instanceID, context->GetInstanceID());
        ASSERT_FALSE(m_Console.Levels().empty());
        EXPECT_EQ(m_Console.Levels()[0], c.consoleLevel) << c.level;
    }
    // A null message and context are accepted by the native.
    m_Console.Clear();
    Debug::Internal_Log(0, nullptr, nullptr);
    EXPECT_EQ(m_Console.Lines().size(), 1u);
}

TEST_F(ApiServices, ANullMessageLogsTheFixedTextOnlyInThePlainLogAndTheErrorWithoutContext)
{
    GameObject* context = NewGameObject(u"Context");
    // A null raised means the call must return and log one line with "Null". Any other value is
    // the start of the exception expected, and then nothing may have been logged.
    const struct
    {
        const char* name;
        std::function<void()> call;
        const char* raised;
    } cases[] = {
        {"Log", [] { Debug::Log(nullptr); }, nullptr},
        {"print", [] { OrvexEngine::MoxtarBehaviour::print(nullptr); }, nullptr},
        {"LogError", [] { Debug::LogError(nullptr); }, nullptr},
        {"LogError with context", [&] { Debug::LogError(nullptr, context); }, "NullReferenceException"},
        {"LogWarning", [] { Debug::LogWarning(nullptr); }, "NullReferenceException"},
        {"LogWarning with context", [&] { Debug::LogWarning(nullptr, context); }, "NullReferenceException"},
    };
    for (const auto& c : cases)
    {
        m_Console.Clear();
        const std::string raised = RaisedMessage(c.call);
        if (c.raised == nullptr)
        {
            EXPECT_EQ(raised, "no exception") << c.name;
            ASSERT_EQ(m_Console.Lines().size(), 1u) << c.name;
            EXPECT_TRUE(m_Console.Contains("Null")) << c.name;
        }
        else
        {
            EXPECT_EQ(raised.rfind(c.raised, 0), 0u) << c.name << ": " << raised;
            EXPECT_TRUE(m_Console.Lines().empty()) << c.name;
        }
    }
    // A message of any class logs its text; print is the plain log.
    m_Console.Clear();
    OrvexEngine::MoxtarBehaviour::print(Moxtar::Box(int32_t(42)));
    ASSERT_EQ(m_Console.Levels().size(), 1u);
    EXPECT_EQ(m_Console.Levels()[0], kConsoleLog);
    EXPECT_TRUE(m_Console.Contains("42"));
}

TEST_F(ApiServices, LogExceptionLogsTheExceptionsTextAndTrace)
{
    // The engine turns exceptions into text through a method kept in the common classes, so the
    // test puts Extract there. 3 is its number of parameters.
    m_Manager->GetCommonScriptingClasses().extractStringFromExceptionInternal =
        ScriptClassFindMethod(Moxtar::TypeOf<ExceptionText>(), "Extract", 3);
    auto* exception = Moxtar::NewException(Moxtar::TypeOf<System::ArgumentException>(), u"bad value"_s);
    // The exception is made but not thrown, so its trace is written by hand.
    exception->m_StackTrace = u"Game.Menu:Open ()\n"_s;
    Debug::LogException(exception, NewGameObject(u"Context"));
    EXPECT_TRUE(m_Console.Contains("ArgumentException: bad value")) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("Game.Menu:Open ()")) << m_Console.Text();
    m_Console.Clear();
    Debug::LogException(exception, nullptr);
    EXPECT_TRUE(m_Console.Contains("ArgumentException: bad value")) << m_Console.Text();
}

TEST_F(ApiServices, ResourcesLoadFindsTheObjectOrItsComponentUnderTheLowerCasePath)
{
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    GameObject* hero = NewGameObject(u"Hero");
    Counter* counter = hero->AddComponent<Counter>();
    // Stored in lower case; the loads below vary the case of the path and still reach this entry.
    resources->AddResource("prefabs/hero", PPtr<::Object>(Native<::Object>(hero)));

    EXPECT_EQ(Resources::Load(u"Prefabs/Hero"_s, OrvexEngine::TypeOf<GameObject>()), hero);
    EXPECT_EQ(Resources::Load<Counter>(u"PREFABS/hero"_s), counter);
    EXPECT_EQ(Resources::Load(u"prefabs/hero"_s, OrvexEngine::TypeOf<Camera>()), nullptr);
    EXPECT_EQ(Resources::Load(u"prefabs/villain"_s, OrvexEngine::TypeOf<GameObject>()), nullptr);
    // Without a type, the first object at the path.
    EXPECT_EQ(Resources::Load(u"Prefabs/HERO"_s), hero);
    EXPECT_EQ(Resources::Load(u"prefabs/villain"_s), nullptr);
    try
    {
        // An explicit null type raises, unlike the overload without a type. FAIL is reached only
        // if the call returns.
        Resources::Load(u"prefabs/hero"_s, nullptr);
        FAIL() << "no exception";
    }
    catch (const Moxtar::ManagedException& e)
    {
        EXPECT_EQ(Moxtar::ToUTF8(e.Get()->get_Message()), "(null)");
    }
    // The manager belongs to this test, so the context must drop its pointer before the scope
    // ends; later look-ups would otherwise reach a destroyed object.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    EXPECT_TRUE(m_Console.Lines().empty());
}

// Entries sharing a path are tried in their stored order: one whose object
// is gone is passed over, and the first that is of the type, or a game
// object with a component of it, is the answer.
TEST_F(ApiServices, ResourcesLoadTakesTheFirstEntryOfThePathThatFits)
{
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    GameObject* gone = NewGameObject(u"Gone");
    const InstanceID goneID = gone->GetInstanceID();
    Object::DestroyImmediate(gone);
    auto* icon = Track(Moxtar::New<OrvexEngine::Texture2D>(2, 2));
    GameObject* holder = NewGameObject(u"Holder");
    Counter* counter = holder->AddComponent<Counter>();
    // The order is what is tested: an empty reference, a dead one, a texture, then a game object.
    // Without a type the first living entry wins, the texture; asked for a GameObject or a
    // Counter, the search goes on past it to holder.
    resources->AddResource("shared/entry", PPtr<::Object>());
    resources->AddResource("shared/entry", PPtr<::Object>(goneID));
    resources->AddResource("shared/entry", PPtr<::Object>(Native<::Object>(icon)));
    resources->AddResource("shared/entry", PPtr<::Object>(Native<::Object>(holder)));

    EXPECT_EQ(Resources::Load(u"shared/entry"_s), icon);
    EXPECT_EQ(Resources::Load(u"Shared/Entry"_s, OrvexEngine::TypeOf<OrvexEngine::Texture2D>()), icon);
    EXPECT_EQ(Resources::Load(u"shared/entry"_s, OrvexEngine::TypeOf<GameObject>()), holder);
    EXPECT_EQ(Resources::Load<Counter>(u"shared/entry"_s), counter);
    EXPECT_EQ(Resources::Load(u"shared/entry"_s, OrvexEngine::TypeOf<Camera>()), nullptr);
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    EXPECT_TRUE(m_Console.Lines().empty()) << m_Console.Text();
}

// The operation a request wraps; kept for the process, since the request's
// finalizer gives its reference back at whichever later drain finds it.
class FinishedLoad : public ::AsyncOperation
{
public:
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

TEST_F(ApiServices, AResourceRequestsAssetIsTheResourceOfItsPathAndType)
{
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    GameObject* hero = NewGameObject(u"Hero");
    Counter* counter = hero->AddComponent<Counter>();
    resources->AddResource("prefabs/hero", PPtr<::Object>(Native<::Object>(hero)));

    static FinishedLoad* load = new FinishedLoad();
    // Pays for the reference that the request's finalizer gives back later, so load stays valid
    // for the process.
    load->Retain();
    auto* request = Moxtar::New<OrvexEngine::ResourceRequest>();
    request->m_Ptr = load;
    request->m_Path = u"Prefabs/Hero"_s;
    request->m_Type = OrvexEngine::TypeOf<Counter>();
    EXPECT_EQ(request->get_asset(), counter);
    // Changing the type changes the answer, so the asset is looked up at each read and not
    // remembered from the first.
    request->m_Type = OrvexEngine::TypeOf<Camera>();
    EXPECT_EQ(request->get_asset(), nullptr);
    EXPECT_TRUE(request->get_isDone());
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
}

TEST_F(ApiServices, TextAssetsLoadAndTheirTextEndsAtTheFirstZeroByte)
{
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    ScopedObject<::TextAsset> notes;
    // The length is given because a view made from the bare literal would stop at the zero byte: 8
    // for "line one", 1 for the zero, 6 for "hidden", 15 in all.
    notes->SetScript(std::string_view("line one\0hidden", 15));
    resources->AddResource("notes", PPtr<::Object>(notes.object));

    OrvexEngine::TextAsset* text = Resources::Load<OrvexEngine::TextAsset>(u"Notes"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(text->get_text()), "line one");
    // Its text form is its text, also as a plain object.
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::Object*>(text)->ToString()), "line one");
    EXPECT_EQ(Resources::Load<OrvexEngine::GameObject>(u"notes"_s), nullptr);
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
}

TEST_F(ApiServices, CoroutinesRunEachFrameUntilStopped)
{
    Counter* counter = NewGameObject(u"Ticker")->AddComponent<Counter>();
    OrvexEngine::Coroutine* handle = counter->StartCoroutine(counter->Tick());
    ASSERT_NE(handle, nullptr);
    // One entry before any frame: StartCoroutine runs the routine up to its first yield. Two
    // frames bring it to 3, and after the stop a further frame adds nothing.
    EXPECT_EQ(ScriptLog().size(), 1u);
    Frame();
    Frame();
    EXPECT_EQ(ScriptLog().size(), 3u);
    counter->StopCoroutine(handle);
    Frame();
    EXPECT_EQ(ScriptLog().size(), 3u);

    System::Collections::IEnumerator* routine = counter->Tick();
    counter->StartCoroutine(routine);
    counter->StopCoroutine(routine);
    Frame();
    EXPECT_EQ(ScriptLog().size(), 4u);
    EXPECT_THROW(counter->StartCoroutine(nullptr), Moxtar::ManagedException);
    // The cast picks the overload, since nullptr alone would fit the handle and the enumerator
    // alike.
    EXPECT_THROW(counter->StopCoroutine(static_cast<OrvexEngine::Coroutine*>(nullptr)), Moxtar::ManagedException);
}

TEST_F(ApiServices, TheClockGivesScaledAndUnscaledTimes)
{
    using OrvexEngine::Time;
    GetTimeManager().SetTimeScale(0.5f);
    // Readings from before the frame, as the clock need not be at zero when the test begins. Then
    // 0.1 seconds at scale 0.5 must add 0.05 scaled and 0.1 unscaled.
    const float time = Time::get_time();
    const float unscaledTime = Time::get_unscaledTime();
    Frame(0.1);
    EXPECT_FLOAT_EQ(Time::get_deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::get_unscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::get_time() - time, 0.05f);
    EXPECT_FLOAT_EQ(Time::get_unscaledTime() - unscaledTime, 0.1f);
    // The scale lives in the time manager, so it is put back for whatever runs next.
    GetTimeManager().SetTimeScale(1.0f);
}

TEST_F(ApiServices, InvokeCallsTheMethodAfterTheDelay)
{
    Counter* counter = NewGameObject(u"Caller")->AddComponent<Counter>();
    counter->Invoke(u"Ping"_s, 0.05f);
    // 0.02 is short of the 0.05 delay; the next frame brings the total to 0.06, and the call is
    // made.
    Frame(0.02);
    EXPECT_TRUE(ScriptLog().empty());
    Frame(0.04);
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"Ping"});
}

// A behaviour whose coroutine waits as long as its wait object says.
class Waiter : public OrvexEngine::MoxtarBehaviour
{
public:
    System::Collections::IEnumerator* WaitThenLog()
    {
        co_yield Moxtar::New<OrvexEngine::WaitForSeconds>(1.5f);
        ScriptLog().push_back("waited");
    }
};
const auto s_Waiter = Moxtar::ClassBuilder<Waiter>("ScriptingTests.dll", "ScriptingTests", "Waiter")
                          .Parent<OrvexEngine::MoxtarBehaviour>()
                          .Method<&Waiter::WaitThenLog>("WaitThenLog");

TEST_F(ApiServices, ACoroutineWaitsTheSecondsItsWaitObjectWasMadeWith)
{
    Waiter* waiter = NewGameObject(u"Waiter")->AddComponent<Waiter>();
    waiter->StartCoroutine(waiter->WaitThenLog());
    for (int frame = 0; frame < 14; ++frame)
        Frame(0.1);
    EXPECT_TRUE(ScriptLog().empty()) << "1.4 seconds have passed";
    // The fifteenth frame lands on 1.5, where rounding of the summed 0.1 steps could fall on
    // either side. The sixteenth, at 1.6, is clearly past it.
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"waited"});
}

// Off the main thread the hook only logs: the outer exception under the
// first title, then each inner one under the second, outermost first.
TEST_F(ApiServices, AnUnhandledExceptionLogsOneErrorPerExceptionOfItsChain)
{
    System::Exception* inner = Moxtar::NewException(Moxtar::TypeOf<System::ArgumentException>(), u"inner"_s);
    System::Exception* middle = Moxtar::NewException(Moxtar::TypeOf<System::Exception>(), u"middle"_s, inner);
    System::Exception* outer = Moxtar::NewException(Moxtar::TypeOf<System::Exception>(), u"outer"_s, middle);
    std::thread([outer] {
        // Script code runs on this thread while it is attached; detaching comes before the thread
        // ends, and join before the console is read.
        Moxtar::RuntimeThread* thread = Moxtar::AttachCurrentThread();
        OrvexEngine::UnhandledExceptionHandler::OnUnhandledException(nullptr, outer);
        Moxtar::DetachThread(thread);
    }).join();
    // The first line of each entry: its title and the exception's text.
    std::vector<std::string> entries;
    // Keeps the text before the first line break. With none, find gives npos and substr keeps the
    // whole entry.
    for (const std::string& entry : m_Console.Lines())
        entries.push_back(entry.substr(0, entry.find('\n')));
    EXPECT_EQ(entries, (std::vector<std::string>{"Unhandled Exception: System.Exception: outer",
                                                 "Inner Exception: System.Exception: middle",
                                                 "Inner Exception: System.ArgumentException: inner"}));
    EXPECT_EQ(m_Console.Levels(), (std::vector<int>{kConsoleError, kConsoleError, kConsoleError}));
}

TEST_F(ApiServices, TheUnhandledExceptionHookEndsOnlyTheMainThread)
{
    // If the hook ended the process from here, the run would stop before the join returned;
    // getting past it is the check.
    std::thread worker([] { OrvexEngine::UnhandledExceptionHandler::NativeUnhandledExceptionHandler(); });
    worker.join();
    // This style starts the test binary again for the death test instead of going on in a bare
    // fork, which matters in a process that has had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test reads standard error: the log goes there, past the capture.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SetConsolePrintHook([](int, const char*, va_list) { return 1; });
            // Where the host shuts its graphics down.
            std::at_quick_exit([] { std::fputs("the process ends at once\n", stderr); });
            // Subscribed as the scripting manager subscribes it at start-up.
            ScriptingInvocation(
                FindScriptMethod("OrvexEngine.dll", "OrvexEngine", "UnhandledExceptionHandler", "RegisterUECatcher"))
                .InvokeDiscardingException();
            System::Exception* inner = Moxtar::NewException(Moxtar::TypeOf<System::ArgumentException>(), u"inner"_s);
            Moxtar::HandleUnhandledException(
                Moxtar::NewException(Moxtar::TypeOf<System::Exception>(), u"outer"_s, inner));
        },
        testing::ExitedWithCode(1),
        "Unhandled Exception: .*outer(.|\n)*Inner Exception: .*inner(.|\n)*the process ends at once");
}
} // namespace
} // namespace ScriptingTests
