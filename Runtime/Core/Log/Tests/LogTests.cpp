/*
 * Checks the logging layer by driving its reporting functions and comparing the text and console
 * levels that a capture collects. The hooks, the stack trace type and the history of once-only
 * messages are shared by the whole process, so the fixtures reset them around each test. Helper
 * hooks record what they receive in globals, which a test clears before it installs the hook or
 * starts the calls. The last tests cover the callback list: call order, removal in the middle of a
 * walk, and the error logged when the list is full.
 */
#include "Runtime/Core/Log/CallbackList.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Captures console output and restores the log state afterwards.
class LogTest : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a hook installed by one test cannot reach the next.
    // Tests that never set a stack trace type rely on the script-only value put back here.
    void TearDown() override
    {
        SetLogStackTraceHook(nullptr);
        SetLogCallbackHook(nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }

    // The fatal ASSERT macros need a function returning void, so a wrong count is only recorded
    // here. The empty fallback then keeps lines[0] from being read when nothing was captured.
    std::string OnlyLine() const
    {
        const std::vector<std::string> lines = m_Log.Lines();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? std::string() : lines[0];
    }

    // googletest builds a new fixture for each test, so every test starts with its own capture,
    // which is destroyed only after TearDown has run.
    LogCapture m_Log;
};

struct LayoutCase
{
    // The stack trace type to set before reporting. It matters as much as the mode, because it
    // decides whether a trace, even an empty one, is appended.
    int logType;
    int mode;
    int errorNumber;
    // The complete captured text, with the blank line that ends the two-line layouts.
    const char* expected;
};

// With stack traces off, plain errors and logs shrink to the bare message, but an error number or
// a scripting mode still brings the location back. That is why error 42 prints the same text under
// both types, while error 0 does not.
TEST_F(LogTest, ReportMessageLayouts)
{
    const LayoutCase cases[] = {
        // The appended (empty) stack trace always gives the two-line layouts.
        {kStackTraceLogScriptOnly, kLogModeError, 0, "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n"},
        {kStackTraceLogScriptOnly, kLogModeError, 42, "Broken\n \n(Error: 42 Filename: Foo.cpp Line: 7)\n\n"},
        {kStackTraceLogNone, kLogModeError, 42, "Broken\n \n(Error: 42 Filename: Foo.cpp Line: 7)\n\n"},
        {kStackTraceLogNone, kLogModeError, 0, "Broken\n"},
        {kStackTraceLogNone, kLogModeLog, 0, "Broken\n"},
        {kStackTraceLogNone, kLogModeScriptingWarning, 0, "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n"},
        {kStackTraceLogNone, kLogModeScriptingError, 0, "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n"},
        {kStackTraceLogFull, kLogModeLog, 0, "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n"},
    };
    for (const LayoutCase& c : cases)
    {
        // Without this the lines of earlier cases would pile up and OnlyLine would fail from the
        // second case on.
        m_Log.Clear();
        SetStackTraceLogType(c.logType);
        ReportMessage("Broken", c.errorNumber, "Foo.cpp", 7, c.mode);
        EXPECT_EQ(OnlyLine(), c.expected) << "type " << c.logType << " mode " << c.mode;
    }
}

// Calling the second stage directly with a null trace is what reaches the one-line layouts. A
// message that itself contains a line break still gets its location on a separate line, as the
// third call shows.
TEST_F(LogTest, DispatchWithoutStackTraceUsesOneLineLayouts)
{
    DispatchLogMessage("Broken", nullptr, nullptr, 3, "Foo.cpp", 7, kLogModeError);
    DispatchLogMessage("Broken", nullptr, nullptr, 0, "Foo.cpp", 7, kLogModeError);
    DispatchLogMessage("Two\nlines", nullptr, nullptr, 0, "Foo.cpp", 7, kLogModeError);
    ASSERT_EQ(m_Log.Lines().size(), 3u);
    EXPECT_EQ(m_Log.Lines()[0], "Broken (Error: 3 Filename: Foo.cpp Line: 7)\n");
    EXPECT_EQ(m_Log.Lines()[1], "Broken (Filename: Foo.cpp Line: 7)\n");
    EXPECT_EQ(m_Log.Lines()[2], "Two\nlines \n(Filename: Foo.cpp Line: 7)\n\n");
}

// The combined flags pin the precedence: a log bit beats a compile error or a warning, and a
// warning beats a scripting assertion. For example, scripting warning plus log comes out at the
// log level. 0x8011 is internal error, fatal and error together, and stays an error.
TEST_F(LogTest, ModeChoosesConsoleLevel)
{
    const std::pair<int, int> cases[] = {
        {kLogModeError, kConsoleError},
        {kLogModeError | kLogModeFatal, kConsoleError},
        {0x8011, kConsoleError},
        {kLogModeLog, kConsoleLog},
        {kLogModeScriptingLog | kLogModeMayIgnoreLineNumber, kConsoleLog},
        {kLogModeScriptCompileError | kLogModeLog, kConsoleLog},
        {kLogModeScriptingWarning, kConsoleWarning},
        {kLogModeAssetImportWarning, kConsoleWarning},
        {kLogModeScriptingWarning | kLogModeLog, kConsoleLog},
        {kLogModeAssert, kConsoleAssert},
        {kLogModeScriptingAssertion | kLogModeMayIgnoreLineNumber, kConsoleAssert},
        {kLogModeScriptingAssertion | kLogModeScriptingWarning, kConsoleWarning},
        {kLogModeScriptingError, kConsoleError},
    };
    for (const auto& [mode, level] : cases)
    {
        m_Log.Clear();
        ReportMessage("x", 0, "", 0, mode);
        ASSERT_EQ(m_Log.Lines().size(), 1u);
        EXPECT_EQ(m_Log.Levels()[0], level) << "mode " << mode;
    }
}

int g_StackTraceHookCalls = 0;

// Overwrites all four output arguments with values that differ from the caller's, so a test can
// tell which source each part of the printed text came from. The listeners' trace differs from the
// printed one for the same reason.
void FakeStackTrace(const char* message, std::string& stackTraceForListeners, std::string& stackTrace,
                    int /*errorNumber*/, std::string& file, int& line, int /*mode*/, InstanceID /*instanceID*/)
{
    ++g_StackTraceHookCalls;
    stackTraceForListeners = std::string("listeners of ") + message;
    stackTrace = "Game.Update ()";
    file = "Game.cs";
    line = 99;
}

TEST_F(LogTest, StackTraceHookSuppliesTraceAndLocation)
{
    g_StackTraceHookCalls = 0;
    SetLogStackTraceHook(&FakeStackTrace);
    ReportMessage("Broken", 0, "Foo.cpp", 7, kLogModeError);
    // Trace, file and line all come from the hook; Foo.cpp and 7 have been replaced.
    EXPECT_EQ(OnlyLine(), "Broken\nGame.Update () \n(Filename: Game.cs Line: 99)\n\n");

    m_Log.Clear();
    SetStackTraceLogType(kStackTraceLogFull);
    ReportMessage("Broken", 0, "Foo.cpp", 7, kLogModeError);
    // The count is still 1 after the second report, so the full type did not go through this hook,
    // and the caller's own location is printed again.
    EXPECT_EQ(g_StackTraceHookCalls, 1);
    EXPECT_EQ(OnlyLine(), "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n");
}

// Script handlers read the flags in their own order: exception, then any
// error bit, then assert, then warning, else log; the console's level can
// differ (a script-class error prints as a log line).
TEST_F(LogTest, TheLogTypeIsExceptionThenErrorAssertWarningElseLog)
{
    // 0x20104 combines the exception, scripting error and log bits, and exception wins. 0x804 is
    // compile error plus log: an error here, although the console prints that pair at log level.
    // An internal error bit alone falls through to log.
    const std::pair<int, LogType> cases[] = {
        {0x20104, kLogTypeException},
        {kLogModeScriptingException | kLogModeError, kLogTypeException},
        {kLogModeError, kLogTypeError},
        {0x11, kLogTypeError},
        {0x8011, kLogTypeError},
        {0x804, kLogTypeError},
        {kLogModeMayIgnoreLineNumber | kLogModeScriptingError, kLogTypeError},
        {kLogModeOtherError, kLogTypeError},
        {kLogModeStickyError | kLogModeAssert, kLogTypeError},
        {kLogModeMayIgnoreLineNumber | kLogModeScriptingAssertion, kLogTypeAssert},
        {kLogModeAssert | kLogModeScriptingWarning, kLogTypeAssert},
        {kLogModeScriptingWarning, kLogTypeWarning},
        {kLogModeMayIgnoreLineNumber | kLogModeScriptingWarning, kLogTypeWarning},
        {kLogModeScriptCompileWarning, kLogTypeWarning},
        {kLogModeLog, kLogTypeLog},
        {kLogModeMayIgnoreLineNumber | kLogModeScriptingLog, kLogTypeLog},
        {kLogModeInternalError, kLogTypeLog},
        {0, kLogTypeLog},
    };
    for (const auto& [mode, type] : cases)
        EXPECT_EQ(LogTypeForMode(mode), type) << "mode " << mode;
}

struct HeardMessage
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool onMainThread;
    // How many lines the capture held when the hook ran; 0 for the first message proves that the
    // hook is called before printing.
    size_t linesPrintedBefore;
};
std::vector<HeardMessage> gHeard;
// Borrowed from the running test. HearMessage dereferences it without a check, so it has to be set
// before the hook is installed.
LogCapture* gHeardCapture = nullptr;

// Records first and then reports a message of its own. If that nested message were not dropped, it
// would call this hook again and again without end.
void HearMessage(const char* message, const char* stackTrace, LogType type, bool onMainThread)
{
    gHeard.push_back({message, stackTrace, type, onMainThread, gHeardCapture->Lines().size()});
    ReportMessage("Reported by the listener", 0, "", 0, kLogModeError);
}

TEST_F(LogTest, TheCallbackHookHearsEachMessageWithTheListenersTraceBeforeItIsPrinted)
{
    gHeard.clear();
    gHeardCapture = &m_Log;
    SetLogStackTraceHook(&FakeStackTrace);
    SetLogCallbackHook(&HearMessage);
    ReportMessage("Broken", 0, "Foo.cpp", 7, kLogModeError);
    // Joining at once keeps the hook's writes to gHeard from overlapping with the main thread, so
    // the vector needs no lock.
    std::thread([] { ReportMessage("Elsewhere", 0, "Bar.cpp", 1, kLogModeLog); }).join();
    DispatchLogMessage("Bare", nullptr, nullptr, 0, "Baz.cpp", 2, kLogModeScriptingWarning);

    ASSERT_EQ(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[0].message, "Broken");
    EXPECT_EQ(gHeard[0].stackTrace, "listeners of Broken");
    EXPECT_EQ(gHeard[0].type, kLogTypeError);
    EXPECT_TRUE(gHeard[0].onMainThread);
    EXPECT_EQ(gHeard[0].linesPrintedBefore, 0u);
    EXPECT_EQ(gHeard[1].stackTrace, "listeners of Elsewhere");
    EXPECT_EQ(gHeard[1].type, kLogTypeLog);
    EXPECT_FALSE(gHeard[1].onMainThread);
    // The null trace given to DispatchLogMessage reaches the hook as an empty string, which
    // matters because HearMessage builds a std::string from the pointer.
    EXPECT_EQ(gHeard[2].stackTrace, "");
    EXPECT_EQ(gHeard[2].type, kLogTypeWarning);
    EXPECT_EQ(m_Log.Count("Reported by the listener"), 0) << "what the listener reports is dropped";
    // One line for each of the three outer messages and none for the three nested ones.
    EXPECT_EQ(m_Log.Lines().size(), 3u);
}

int g_ReportingHookCalls = 0;

// Returns 0 so that nothing goes to standard output, and counts its calls so that a nested message
// getting through would show as a second call.
int ReportingPrintHook(int, const char*, va_list)
{
    ++g_ReportingHookCalls;
    ReportMessage("Nested", 0, "", 0, kLogModeError);
    return 0;
}

TEST_F(LogTest, MessageReportedWhilePrintingIsDropped)
{
    g_ReportingHookCalls = 0;
    // This takes the place of the fixture's capturing hook, so the later message needs a capture
    // of its own.
    SetConsolePrintHook(&ReportingPrintHook);
    ReportMessage("Outer", 0, "", 0, kLogModeError);
    EXPECT_EQ(g_ReportingHookCalls, 1);

    // The flag is cleared again afterwards: the next message prints.
    LogCapture log;
    ReportMessage("Later", 0, "", 0, kLogModeError);
    ASSERT_EQ(log.Lines().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and ignores the location that follows.
    EXPECT_EQ(log.Lines()[0].rfind("Later", 0), 0u);
}

// Lets every line through to standard output, as the host's hook may.
int PassingPrintHook(int, const char*, va_list)
{
    return 1;
}

// The first line goes to the capture, which suppresses it; the second goes to the passing hook, so
// it is printed but not captured. Each output therefore holds exactly one of the two lines.
TEST_F(LogTest, PrintHookResultDecidesStandardOutput)
{
    testing::internal::CaptureStdout();
    PrintConsoleWarning("suppressed %d\n", 1);
    SetConsolePrintHook(&PassingPrintHook);
    PrintConsoleWarning("shown %d\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 2\n");
    EXPECT_EQ(m_Log.Levels(), (std::vector<int>{kConsoleWarning}));
}

TEST_F(LogTest, PrintConsoleLevels)
{
    PrintConsole("a");
    PrintConsoleError("b");
    PrintConsoleAssert("c");
    PrintConsoleLog("d");
    ASSERT_EQ(m_Log.Lines().size(), 4u);
    EXPECT_EQ(m_Log.Levels()[0], kConsolePlain);
    EXPECT_EQ(m_Log.Levels()[1], kConsoleError);
    EXPECT_EQ(m_Log.Levels()[2], kConsoleAssert);
    EXPECT_EQ(m_Log.Levels()[3], kConsoleLog);
}

// Carriage returns and line feeds both end a line, and a run of them yields no empty output. The
// last word has no line break in the text but is still printed with one added.
TEST_F(LogTest, PrintConsoleLinesSkipsBreaksAndEmptyLines)
{
    PrintConsoleLines("\r\n\nword\r\n\r\nsecond", -1);
    EXPECT_EQ(m_Log.Lines(), (std::vector<std::string>{"word\n", "second\n"}));
}

// A piece holds at most maxLineLength characters, and the added newline is not counted: seven
// letters at 3 give 3, 3 and 1. With the default of 1023, 2000 characters split into 1023 and 977,
// so the captured sizes are 1024 and 978.
TEST_F(LogTest, PrintConsoleLinesCutsLongLines)
{
    PrintConsoleLines("abcdefg\nhi\n", 3);
    EXPECT_EQ(m_Log.Lines(), (std::vector<std::string>{"abc\n", "def\n", "g\n", "hi\n"}));

    m_Log.Clear();
    const std::string longLine(2000, 'x');
    PrintConsoleLines(longLine.c_str(), -1);
    ASSERT_EQ(m_Log.Lines().size(), 2u);
    EXPECT_EQ(m_Log.Lines()[0].size(), 1024u);
    EXPECT_EQ(m_Log.Lines()[1].size(), 978u);
}

TEST_F(LogTest, PrintConsoleLinesWithZeroLengthTakesDefault)
{
    PrintConsoleLines("short", 0);
    EXPECT_EQ(m_Log.Lines(), (std::vector<std::string>{"short\n"}));
}

// The child passes its number of captured lines back as its exit code, so the expected 2 means
// that both identical calls were printed.
TEST_F(LogTest, ReportMessageOnceWithoutSeenSetReportsEveryTime)
{
    // The seen-set exists between the start-up and clean-up passes; the child
    // process makes sure it is gone without touching this process's state.
    EXPECT_EXIT(
        {
            RunStartupCallbacks();
            RunCleanupCallbacks();
            ReportMessageOnce("Again", kLogModeError);
            ReportMessageOnce("Again", kLogModeError);
            _exit(static_cast<int>(m_Log.Lines().size()));
        },
        testing::ExitedWithCode(2), "");
}

// The history outlives a single test, so it is emptied before each one; otherwise a text already
// reported elsewhere would be swallowed here.
class ReportMessageOnceTest : public LogTest
{
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        ClearReportMessageOnceHistory();
    }
};

// Seven calls give five lines, as only the second and the last repeat an earlier object, mode and
// text. "Missing" after "Missing texture" shows that the whole text is compared, not a prefix.
TEST_F(ReportMessageOnceTest, ReportsEachTextModeAndObjectOnce)
{
    ReportMessageOnce("Missing texture", kLogModeError, 5);
    ReportMessageOnce("Missing texture", kLogModeError, 5);
    ReportMessageOnce("Missing texture", kLogModeError, 6);
    ReportMessageOnce("Missing texture", kLogModeScriptingWarning, 5);
    ReportMessageOnce("Missing texture!", kLogModeError, 5);
    ReportMessageOnce("Missing", kLogModeError, 5);
    ReportMessageOnce("Missing", kLogModeError, 5);
    ASSERT_EQ(m_Log.Lines().size(), 5u);
    EXPECT_EQ(m_Log.Lines()[0], "Missing texture\n \n(Filename:  Line: 0)\n\n");
}

TEST_F(ReportMessageOnceTest, ClearingHistoryReportsAgain)
{
    ReportMessageOnce("Once", kLogModeLog);
    ClearReportMessageOnceHistory();
    ReportMessageOnce("Once", kLogModeLog);
    EXPECT_EQ(m_Log.Lines().size(), 2u);
}

std::vector<int> g_Calls;
void CallbackA(int value)
{
    g_Calls.push_back(value);
}
void CallbackB(int value)
{
    g_Calls.push_back(value * 10);
}

// Removing CallbackA takes out the first of its two entries and leaves B, A. Invoke(2) then
// records 2 * 10 followed by 2; removing the second entry instead would have given the reverse
// order.
TEST_F(LogTest, CallbackListRaisesInOrderAndRemovesFirstMatch)
{
    CallbackList<void (*)(int)> list;
    list.Register(&CallbackA);
    list.Register(&CallbackB);
    list.Register(&CallbackA);
    list.Unregister(&CallbackA);
    list.Unregister(nullptr);
    ASSERT_EQ(list.GetCount(), 2);

    g_Calls.clear();
    list.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<int>{20, 2}));
}

void Noop() {}
void Other() {}

// The list being walked, for callbacks that change it. It must be set before Invoke, and it is
// cleared at the end because the list is local to the test.
CallbackList<void (*)(int)>* gWalked = nullptr;
void RemovesItself(int value)
{
    g_Calls.push_back(-value);
    gWalked->Unregister(&RemovesItself);
}
void RemovesTheLast(int value)
{
    g_Calls.push_back(value * 100);
    gWalked->Unregister(&CallbackA);
}

// A list reads its count afresh before each call: the entry that moves into
// the place of a callback removing itself is passed over, and a removed
// later entry is not called.
TEST_F(LogTest, CallbackListWalkFollowsRemovalsMadeByItsCallbacks)
{
    CallbackList<void (*)(int)> list;
    list.Unregister(&CallbackA);
    EXPECT_EQ(list.GetCount(), 0) << "removing from an empty list does nothing";

    gWalked = &list;
    list.Register(&RemovesItself);
    list.Register(&CallbackB);
    list.Register(&RemovesTheLast);
    list.Register(&CallbackA);
    g_Calls.clear();
    list.Invoke(1);
    // RemovesItself records -1 and leaves, so CallbackB slides into slot 0 while the walk goes on
    // to slot 1. There RemovesTheLast records 100 and drops CallbackA before its turn. CallbackB
    // would have added 10.
    EXPECT_EQ(g_Calls, (std::vector<int>{-1, 100}));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], &CallbackB);
    EXPECT_EQ(list[1], &RemovesTheLast);
    gWalked = nullptr;
}

// Filling the list with one function and then offering another shows that the refused entry
// neither replaces a stored one nor grows the list. The refusal is reported as an error instead of
// failing silently.
TEST_F(LogTest, CallbackListRefusesTheThirtyThirdEntry)
{
    CallbackList<void (*)()> list;
    for (int i = 0; i < CallbackList<void (*)()>::kMaxCallback; ++i)
        list.Register(&Noop);
    EXPECT_TRUE(m_Log.Lines().empty());

    list.Register(&Other);
    EXPECT_EQ(list.GetCount(), 32);
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list[i], &Noop);
    ASSERT_EQ(m_Log.Lines().size(), 1u);
    EXPECT_EQ(m_Log.Levels()[0], kConsoleError);
    EXPECT_EQ(m_Log.Lines()[0], "Callback registration failed. Increase kMaxCallback.\n \n(Filename:  Line: 20)\n\n");
}
} // namespace
