/*
 * Checks how flags, argument values and the stack trace option are read from a command line. Each
 * test passes a whole argument array to SetupCommandLine, which replaces the previous one, and
 * then queries the result.
 */
#include "Runtime/Core/Modules/CommandLine.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <gtest/gtest.h>

namespace
{
struct CommandLineTest : testing::Test
{
    void TearDown() override
    {
        // The parsed arguments and the log type outlive a test, so both are put back for the next
        // one.
        SetupCommandLine(0, nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }
    template<size_t N>
    void Setup(const char* (&arguments)[N])
    {
        SetupCommandLine(int(N), arguments);
    }
};
} // namespace

TEST_F(CommandLineTest, FlagsIgnoreLetterCaseButNeedTheDash)
{
    const char* dashed[] = {"player", "-BATCHMODE", "-Automated"};
    Setup(dashed);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(IsAutomated());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_FALSE(IsRunningUnitTests());

    const char* bare[] = {"player", "batchmode", "-rununittests"};
    // Batch mode has to go off again here: nothing of the first command line may remain.
    Setup(bare);
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(IsInteractiveSession());
    EXPECT_TRUE(IsRunningUnitTests());
    // argv[0] counts as an argument too.
    const char* first[] = {"-batchmode"};
    Setup(first);
    EXPECT_TRUE(IsBatchMode());
}

TEST_F(CommandLineTest, ValuesRunToTheNextDashedArgument)
{
    const char* arguments[] = {"player", "-x", "a", "b", "-y", "c", "-X", "d"};
    Setup(arguments);
    // The values stop at -y, and the later -X adds no d to them.
    EXPECT_EQ(GetValuesForArgument("x"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GetFirstValueForArgument("y"), "c");
    EXPECT_EQ(GetFirstValueForArgument("z"), "");
    EXPECT_TRUE(GetValuesForArgument("missing").empty());
}

// The last three cases have no usable value: nothing follows, a dashed argument follows, or the
// letter case differs. The type then stays as it was.
TEST_F(CommandLineTest, StackTraceLogType)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int type;
    } cases[] = {
        {{"p", "-stackTraceLogType", "Full"}, kStackTraceLogFull},
        {{"p", "-stackTraceLogType", "None"}, kStackTraceLogNone},
        {{"p", "-stackTraceLogType", "ScriptOnly"}, kStackTraceLogScriptOnly},
        {{"p", "-stackTraceLogType"}, kStackTraceLogScriptOnly},
        {{"p", "-stackTraceLogType", "-batchmode", "Full"}, kStackTraceLogScriptOnly},
        {{"p", "-stackTraceLogType", "full"}, kStackTraceLogScriptOnly},
    };
    for (const Case& c : cases)
    {
        // Without this reset, a case that leaves the type alone would see the one set by the case
        // before it.
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        SetupCommandLine(int(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(GetStackTraceLogType(), c.type) << c.arguments.size();
    }
}
