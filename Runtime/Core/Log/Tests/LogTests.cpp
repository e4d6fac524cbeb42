#include "Runtime/Core/Log/CallbackList.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct ConsoleLine
{
    int level;
    std::string text;
};

std::vector<ConsoleLine> g_Captured;
int g_HookResult = 0;

int CapturePrint(int level, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Captured.push_back(ConsoleLine{level, buffer});
    return g_HookResult;
}

// Captures console output through the print hook and restores the log state afterwards.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Captured.clear();
        g_HookResult = 0;
        SetConsolePrintHook(&CapturePrint);
    }

    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetLogStackTraceHook(nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }

    std::string OnlyLine() const
    {
        EXPECT_EQ(g_Captured.size(), 1u);
        return g_Captured.empty() ? std::string() : g_Captured[0].text;
    }
};

struct LayoutCase
{
    int logType;
    int mode;
    int errorNumber;
    const char* expected;
};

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
        g_Captured.clear();
        SetStackTraceLogType(c.logType);
        ReportMessage("Broken", c.errorNumber, "Foo.cpp", 7, c.mode);
        EXPECT_EQ(OnlyLine(), c.expected) << "type " << c.logType << " mode " << c.mode;
    }
}

TEST_F(LogTest, DispatchWithoutStackTraceUsesOneLineLayouts)
{
    DispatchLogMessage("Broken", nullptr, nullptr, 3, "Foo.cpp", 7, kLogModeError);
    DispatchLogMessage("Broken", nullptr, nullptr, 0, "Foo.cpp", 7, kLogModeError);
    DispatchLogMessage("Two\nlines", nullptr, nullptr, 0, "Foo.cpp", 7, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 3u);
    EXPECT_EQ(g_Captured[0].text, "Broken (Error: 3 Filename: Foo.cpp Line: 7)\n");
    EXPECT_EQ(g_Captured[1].text, "Broken (Filename: Foo.cpp Line: 7)\n");
    EXPECT_EQ(g_Captured[2].text, "Two\nlines \n(Filename: Foo.cpp Line: 7)\n\n");
}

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
        g_Captured.clear();
        ReportMessage("x", 0, "", 0, mode);
        ASSERT_EQ(g_Captured.size(), 1u);
        EXPECT_EQ(g_Captured[0].level, level) << "mode " << mode;
    }
}

int g_StackTraceHookCalls = 0;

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
    EXPECT_EQ(OnlyLine(), "Broken\nGame.Update () \n(Filename: Game.cs Line: 99)\n\n");

    g_Captured.clear();
    SetStackTraceLogType(kStackTraceLogFull);
    ReportMessage("Broken", 0, "Foo.cpp", 7, kLogModeError);
    EXPECT_EQ(g_StackTraceHookCalls, 1);
    EXPECT_EQ(OnlyLine(), "Broken\n \n(Filename: Foo.cpp Line: 7)\n\n");
}

int ReportingPrintHook(int level, const char* format, va_list args)
{
    CapturePrint(level, format, args);
    ReportMessage("Nested", 0, "", 0, kLogModeError);
    return 0;
}

TEST_F(LogTest, MessageReportedWhilePrintingIsDropped)
{
    SetConsolePrintHook(&ReportingPrintHook);
    ReportMessage("Outer", 0, "", 0, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text.rfind("Outer", 0), 0u);

    // The flag is cleared again afterwards: the next message prints.
    SetConsolePrintHook(&CapturePrint);
    ReportMessage("Later", 0, "", 0, kLogModeError);
    EXPECT_EQ(g_Captured.size(), 2u);
}

TEST_F(LogTest, PrintHookResultDecidesStandardOutput)
{
    testing::internal::CaptureStdout();
    PrintConsoleWarning("suppressed %d\n", 1);
    g_HookResult = 1;
    PrintConsoleWarning("shown %d\n", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "shown 2\n");
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[1].level, kConsoleWarning);
}

TEST_F(LogTest, PrintConsoleLevels)
{
    PrintConsole("a");
    PrintConsoleError("b");
    PrintConsoleAssert("c");
    PrintConsoleLog("d");
    ASSERT_EQ(g_Captured.size(), 4u);
    EXPECT_EQ(g_Captured[0].level, kConsolePlain);
    EXPECT_EQ(g_Captured[1].level, kConsoleError);
    EXPECT_EQ(g_Captured[2].level, kConsoleAssert);
    EXPECT_EQ(g_Captured[3].level, kConsoleLog);
}

std::vector<std::string> CapturedTexts()
{
    std::vector<std::string> texts;
    for (const ConsoleLine& line : g_Captured)
        texts.push_back(line.text);
    return texts;
}

TEST_F(LogTest, PrintConsoleLinesSkipsBreaksAndEmptyLines)
{
    PrintConsoleLines("\r\n\nword\r\n\r\nsecond", -1);
    EXPECT_EQ(CapturedTexts(), (std::vector<std::string>{"word\n", "second\n"}));
}

TEST_F(LogTest, PrintConsoleLinesCutsLongLines)
{
    PrintConsoleLines("abcdefg\nhi\n", 3);
    EXPECT_EQ(CapturedTexts(), (std::vector<std::string>{"abc\n", "def\n", "g\n", "hi\n"}));

    g_Captured.clear();
    const std::string longLine(2000, 'x');
    PrintConsoleLines(longLine.c_str(), -1);
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].text.size(), 1024u);
    EXPECT_EQ(g_Captured[1].text.size(), 978u);
}

TEST_F(LogTest, PrintConsoleLinesWithZeroLengthTakesDefault)
{
    PrintConsoleLines("short", 0);
    EXPECT_EQ(CapturedTexts(), (std::vector<std::string>{"short\n"}));
}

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
            _exit(static_cast<int>(g_Captured.size()));
        },
        testing::ExitedWithCode(2), "");
}

class ReportMessageOnceTest : public LogTest
{
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        RunStartupCallbacks();
        ClearReportMessageOnceHistory();
    }
};

TEST_F(ReportMessageOnceTest, ReportsEachTextModeAndObjectOnce)
{
    ReportMessageOnce("Missing texture", kLogModeError, 5);
    ReportMessageOnce("Missing texture", kLogModeError, 5);
    ReportMessageOnce("Missing texture", kLogModeError, 6);
    ReportMessageOnce("Missing texture", kLogModeScriptingWarning, 5);
    ReportMessageOnce("Missing texture!", kLogModeError, 5);
    ReportMessageOnce("Missing", kLogModeError, 5);
    ReportMessageOnce("Missing", kLogModeError, 5);
    ASSERT_EQ(g_Captured.size(), 5u);
    EXPECT_EQ(g_Captured[0].text, "Missing texture\n \n(Filename:  Line: 0)\n\n");
}

TEST_F(ReportMessageOnceTest, ClearingHistoryReportsAgain)
{
    ReportMessageOnce("Once", kLogModeLog);
    ClearReportMessageOnceHistory();
    ReportMessageOnce("Once", kLogModeLog);
    EXPECT_EQ(g_Captured.size(), 2u);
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

TEST_F(LogTest, CallbackListRefusesTheThirtyThirdEntry)
{
    CallbackList<void (*)()> list;
    for (int i = 0; i < CallbackList<void (*)()>::kMaxCallback; ++i)
        list.Register(&Noop);
    EXPECT_TRUE(g_Captured.empty());

    list.Register(&Other);
    EXPECT_EQ(list.GetCount(), 32);
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list[i], &Noop);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].level, kConsoleError);
    EXPECT_EQ(g_Captured[0].text, "Callback registration failed. Increase kMaxCallback.\n \n(Filename:  Line: 20)\n\n");
}
} // namespace
