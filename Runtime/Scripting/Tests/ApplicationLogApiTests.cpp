// The engine's log as script handlers hear it: the application's two
// handlers, and the way from a report through the log to them.
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Application;
using OrvexEngine::LogType;
using Strings = std::vector<std::string>;

// What the handlers heard, from whichever thread.
std::mutex gHeardLogsMutex;
Strings gHeardLogs;
// The project folder the test found (static data, which the collector scans).
System::String* gSavedProjectFolder = nullptr;

// A handler that says its name (its target) and what it heard.
Application::LogCallback* Handler(const char* name)
{
    return Application::LogCallback::New(Moxtar::NewString(name), [](System::Object* self, System::String* message,
                                                                     System::String* trace, LogType type) {
        const std::lock_guard<std::mutex> lock(gHeardLogsMutex);
        gHeardLogs.push_back(Moxtar::ToUTF8(static_cast<System::String*>(self)) + ": " + Moxtar::ToUTF8(message) +
                             " [" + Moxtar::ToUTF8(trace) + "] " + std::to_string(int(type)));
    });
}

// Script code that sets its handler and writes to the log.
class Speaker : public OrvexEngine::MoxtarBehaviour
{
public:
    void Speak()
    {
        Application::s_MainThreadLogHandler = Handler("speaker");
        OrvexEngine::Debug::Log(u"hello"_s);
    }
};

const auto s_Speaker = Moxtar::ClassBuilder<Speaker>("ScriptingTests.dll", "ScriptingTests", "Speaker")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Method<&Speaker::Speak>("Speak");

class ApplicationLogApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        gHeardLogs.clear();
        // The log strips a trace against the project folder; the engine sets
        // it once a process, and an earlier test may have cleared it since.
        gSavedProjectFolder = OrvexEngine::StackTraceUtility::s_ProjectFolder;
        OrvexEngine::StackTraceUtility::SetProjectFolder(u"/project/"_s);
    }
    void TearDown() override
    {
        OrvexEngine::StackTraceUtility::s_ProjectFolder = std::exchange(gSavedProjectFolder, nullptr);
        SetLogCallbackHook(nullptr);
        SetLogStackTraceHook(nullptr);
        Application::s_MainThreadLogHandler = nullptr;
        Application::s_ThreadedLogHandler = nullptr;
        ScriptingTest::TearDown();
    }
};

TEST_F(ApplicationLogApi, TheMainThreadHandlerHearsFirstAndOnlyOnTheMainThread)
{
    Application::CallLogCallback(u"nobody listens"_s, u""_s, LogType::Log, true);
    EXPECT_EQ(gHeardLogs, Strings());

    Application::s_MainThreadLogHandler = Handler("main");
    Application::s_ThreadedLogHandler = static_cast<Application::LogCallback*>(
        System::Delegate::Combine(Handler("threaded one"), Handler("threaded two")));
    Application::CallLogCallback(u"careful"_s, u"Game.A:B()"_s, LogType::Warning, true);
    Application::CallLogCallback(u"elsewhere"_s, u""_s, LogType::Error, false);
    EXPECT_EQ(gHeardLogs, (Strings{"main: careful [Game.A:B()] 2", "threaded one: careful [Game.A:B()] 2",
                                   "threaded two: careful [Game.A:B()] 2", "threaded one: elsewhere [] 0",
                                   "threaded two: elsewhere [] 0"}));
}

TEST_F(ApplicationLogApi, TheApplicationsFactsComeFromItsNatives)
{
    EXPECT_TRUE(Application::get_isPlaying());
    EXPECT_FALSE(Application::get_isEditor());
    EXPECT_EQ(Application::get_platform(), 8);
    EXPECT_EQ(Application::get_internetReachability(), 0) << "a device without facts has no network";
}

// As the player installs them: the script stack trace and the script
// handlers of the log.
TEST_F(ApplicationLogApi, AScriptLogReachesTheHandlerScriptCodeSetOnceWithItsTraceAndTheLogType)
{
    SetLogStackTraceHook(&ScriptStackTraceLogHook);
    SetLogCallbackHook(&ScriptLogCallbackHook);
    OrvexEngine::GameObject* gameObject = NewGameObject(u"Speaking");
    gameObject->AddComponent<Speaker>();
    gameObject->SendMessage(u"Speak"_s);
    ASSERT_EQ(gHeardLogs.size(), 1u) << m_Console.Text();
    EXPECT_EQ(gHeardLogs[0].rfind("speaker: hello [", 0), 0u) << gHeardLogs[0];
    EXPECT_NE(gHeardLogs[0].find("ScriptingTests.Speaker:Speak()"), std::string::npos) << gHeardLogs[0];
    EXPECT_EQ(gHeardLogs[0].substr(gHeardLogs[0].size() - 2), " 3") << "the plain-log type";
    EXPECT_TRUE(m_Console.Contains("hello")) << "the log prints it as well";

    // A report of another thread reaches the threaded handler alone, on that
    // thread, which is attached to the runtime for the call.
    gHeardLogs.clear();
    Application::s_ThreadedLogHandler = Handler("threaded");
    std::thread([] { ReportMessage("from a worker", 0, "Worker.cpp", 3, kLogModeError); }).join();
    EXPECT_EQ(gHeardLogs, Strings{"threaded: from a worker [] 0"});
}

// The debug levels reach the handlers as log, warning, error and, for any
// other level, assert; a report with an error bit is an error to them even
// when the console prints it as a log line.
TEST_F(ApplicationLogApi, EachDebugLevelAndAScriptClassErrorReachTheHandlerWithItsLogType)
{
    SetLogCallbackHook(&ScriptLogCallbackHook);
    Application::s_MainThreadLogHandler = Handler("main");
    for (const int32_t level : {0, 1, 2, 3, -1})
        OrvexEngine::Debug::Internal_Log(level, Moxtar::NewString(std::to_string(level).c_str()), nullptr);
    m_Console.Clear();
    constexpr int kScriptClassErrorMode = 0x804;
    ReportMessage("script class", 0, "", 0, kScriptClassErrorMode);
    EXPECT_EQ(m_Console.Levels(), std::vector<int>{kConsoleLog});
    EXPECT_EQ(gHeardLogs, (Strings{"main: 0 [] 3", "main: 1 [] 2", "main: 2 [] 0", "main: 3 [] 1", "main: -1 [] 1",
                                   "main: script class [] 0"}));
}
} // namespace
} // namespace ScriptingTests
