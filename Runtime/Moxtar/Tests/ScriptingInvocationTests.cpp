/*
 * Checks how native code calls script methods: arguments are collected in ScriptCallArguments, a
 * ScriptingInvocation runs the method, and a thrown exception comes back through both an out
 * parameter and m_Exception. The methods called belong to the script class Calls, and the
 * fixture's Make pairs one of them with a fresh object. Log output is judged through m_Console.
 * The tests also cover argument counts that do not fit, copying of invocations, and exceptions
 * that end the process.
 */
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace ScriptingInvocationTests
{
using namespace BridgeScripts;
using Moxtar::TypeOf;

namespace
{
class Invocation : public BridgeTest
{
protected:
    // The object is set for each method, and no arguments are added; a test that needs some adds
    // them to m_Arguments itself.
    ScriptingInvocation Make(const char* method)
    {
        ScriptingInvocation invocation(TypeOf<Calls>(), method);
        invocation.m_Object = ScriptObjectNew(TypeOf<Calls>());
        return invocation;
    }
};

TEST_F(Invocation, ThrowingMethodReturnsNullKeepsTheExceptionAndLogsItAsAScriptException)
{
    // The log type is global, so the end of the test sets it to script-only again.
    SetStackTraceLogType(kStackTraceLogNone);
    ScriptingInvocation invocation = Make("Fail");
    invocation.m_ContextInstanceID = 1234;
    ScriptException* exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(invocation.m_Exception, exception);
    EXPECT_EQ(ScriptObjectClass(exception), TypeOf<System::InvalidOperationException>());
    // Mode 0x20104 prints as a scripting error with its file and line even
    // when stack traces are off; a plain error would print the bare message.
    EXPECT_NE(m_Console.Text().find("System.InvalidOperationException: boom\n"
                                    "Tests.Calls:Fail ()\n \n"
                                    "(Filename: currently not available on moxtar Line: -1)"),
              std::string::npos)
        << m_Console.Text();
    SetStackTraceLogType(kStackTraceLogScriptOnly);
}

TEST_F(Invocation, WithoutLoggingTheExceptionIsStillKept)
{
    ScriptingInvocation invocation = Make("Fail");
    // This turns off the log output only. The exception must still reach both the out parameter
    // and m_Exception, while the console stays empty.
    invocation.m_LogException = false;
    ScriptException* exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(invocation.m_Exception, exception);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Invocation, ReturningBool)
{
    ScriptException* exception = nullptr;
    EXPECT_TRUE(Make("ReturnTrue").InvokeReturningBool(&exception));
    ScriptingInvocation failing = Make("FailReturningBool");
    failing.m_LogException = false;
    // A throwing method has no result to unbox, so the answer is false. A caller has to look at
    // the exception to tell this from a method that returned false.
    EXPECT_FALSE(failing.InvokeReturningBool(&exception));
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(failing.m_Exception, exception);

    // Without arguments, as coroutine steps ask MoveNext.
    struct Case
    {
        const char* method;
        bool throws;
    };
    // The exception variable still holds the failure from above when the loop starts. The first
    // case succeeds and expects null, so a successful call must reset the out parameter and not
    // just leave it alone.
    for (const Case& c : {Case{"ReturnTrue", false}, Case{"FailReturningBool", true}})
    {
        ScriptingInvocationNoArgs noArguments(Make(c.method).m_Method);
        noArguments.m_Object = ScriptObjectNew(TypeOf<Calls>());
        noArguments.m_LogException = false;
        EXPECT_EQ(noArguments.InvokeReturningBool(&exception), !c.throws) << c.method;
        EXPECT_EQ(exception != nullptr, c.throws) << c.method;
        EXPECT_EQ(noArguments.m_Exception, exception) << c.method;
    }
}

TEST_F(Invocation, CheckedInvocationWithTheWrongArgumentCountDoesNotRun)
{
    Calls::s_Runs = 0;
    ScriptingInvocation invocation = Make("TakeOne");
    // TakeOne has no argument yet, so the check fails, and InvokeChecked must return null without
    // running the method or logging anything.
    EXPECT_FALSE(invocation.Check());
    EXPECT_EQ(invocation.InvokeChecked(), nullptr);
    EXPECT_EQ(Calls::s_Runs, 0);
    EXPECT_EQ(m_Console.Text(), "");
    invocation.m_Arguments.AddInt(5);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptObjectUnbox(invocation.InvokeChecked())), 5);
    EXPECT_EQ(Calls::s_Runs, 1);
    // An invocation without arguments passes the check even when it has no method.
    EXPECT_TRUE(ScriptingInvocationNoArgs().Check());
}

TEST_F(Invocation, AdjustArgumentCountOnlyDrops)
{
    struct Case
    {
        const char* method;
        int added;
        // Each row gives the arguments added and the count left after adjusting. TakeTwo with
        // three keeps two, ReturnTrue with two keeps none, and TakeTwo with one stays at one,
        // since missing arguments are not filled in.
        int expected;
    } cases[] = {{"TakeTwo", 3, 2}, {"TakeOne", 1, 1}, {"TakeTwo", 1, 1}, {"ReturnTrue", 2, 0}};
    for (const Case& test : cases)
    {
        ScriptingInvocation invocation = Make(test.method);
        for (int i = 0; i < test.added; ++i)
            invocation.m_Arguments.AddInt(i);
        invocation.AdjustArgumentCount();
        EXPECT_EQ(invocation.m_Arguments.GetCount(), test.expected) << test.method;
    }
    ScriptingInvocation trimmed = Make("TakeTwo");
    trimmed.m_Arguments.AddInt(1);
    trimmed.m_Arguments.AddInt(2);
    trimmed.m_Arguments.AddInt(3);
    trimmed.AdjustArgumentCount();
    // The result 12 is made of the digits 1 and 2, so it was the last argument, 3, that was
    // dropped.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptObjectUnbox(trimmed.InvokeChecked())), 12);
}

TEST_F(Invocation, StringArgumentIsANewStringEachTime)
{
    ScriptCallArguments arguments;
    arguments.AddString("same");
    arguments.AddString("same");
    // Equal text must not share one object, so the two pointers differ even though both strings
    // read "same".
    EXPECT_NE(arguments.GetArguments()[0], arguments.GetArguments()[1]);
    EXPECT_EQ(ScriptStringToUTF8(static_cast<ScriptString*>(arguments.GetArguments()[1])), "same");
    ScriptingInvocation echo = Make("Echo");
    echo.m_Arguments.AddString("echo");
    EXPECT_EQ(ScriptStringToUTF8(static_cast<ScriptString*>(echo.InvokeDiscardingException())), "echo");
}

TEST_F(Invocation, CopiedArgumentsUseTheirOwnValueSlots)
{
    ScriptingInvocation copy;
    {
        ScriptingInvocation original = Make("TakeTwo");
        original.m_Arguments.AddInt(4);
        original.m_Arguments.AddInt(2);
        copy = original;
        // Refilling the original would turn the result into 99 if the copy still pointed at the
        // original's value slots.
        original.m_Arguments.Clear();
        original.m_Arguments.AddInt(9);
        original.m_Arguments.AddInt(9);
    }
    // Integer arguments are passed as pointers into m_Values. A plain member-by-member copy would
    // keep pointing into the original, which is gone by now, so copying has to redirect them to
    // the copy's own slots. The call then sees 4 and 2 and returns 42.
    EXPECT_EQ(copy.m_Arguments.GetArguments()[0], &copy.m_Arguments.m_Values[0]);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptObjectUnbox(copy.InvokeDiscardingException())), 42);
}

TEST_F(Invocation, TooFewArgumentsAreRefusedInsteadOfRead)
{
    ScriptingInvocation invocation = Make("TakeTwo");
    invocation.m_Arguments.AddInt(1);
    // Unlike InvokeChecked, this path logs an error when it refuses the call.
    EXPECT_EQ(invocation.InvokeDiscardingException(), nullptr);
    EXPECT_NE(m_Console.Text().find("fewer arguments"), std::string::npos);
}

TEST_F(Invocation, EleventhArgumentIsDroppedWithAnError)
{
    ScriptCallArguments arguments;
    for (int i = 0; i < 11; ++i)
        arguments.AddInt(i);
    // The values 0 to 9 fill the ten slots. The eleventh, 10, is refused with a logged error and
    // the count stays at 10.
    EXPECT_EQ(arguments.GetCount(), 10);
    EXPECT_NE(m_Console.Text().find("at most 10 arguments"), std::string::npos);
}

void ReportUnhandled(System::Object*, System::Object*, System::Exception* exception)
{
    std::fprintf(stderr, "unhandled %s\n", ScriptClassName(ScriptObjectClass(exception)));
}

TEST_F(Invocation, FatalExceptionRunsTheUnhandledHandlersAndEndsTheProcess)
{
    // The statement runs in a child process, so the added handler and the fatal flag do not reach
    // the other tests. The pattern is matched against the child's stderr, which is where
    // ReportUnhandled prints.
    EXPECT_DEATH(
        {
            Moxtar::AddUnhandledExceptionHandler(Moxtar::UnhandledExceptionHandler::New(nullptr, ReportUnhandled));
            ScriptExceptionsAreFatal = true;
            ScriptingInvocation invocation = Make("Fail");
            ScriptException* exception = nullptr;
            invocation.Invoke(&exception);
        },
        "unhandled InvalidOperationException");
}

TEST_F(Invocation, StaticCallWithTheScriptObjectOfAnEngineObject)
{
    ScriptMethodRef identity = ScriptClassFindMethod(TypeOf<Calls>(), "StaticIdentity", 1);
    ScopedObject<EditorExtension> engineObject;
    ScriptObject* result = RunScriptMethodWithObjectArgument(identity, engineObject.object);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(result), engineObject->GetCachedScriptingObject());
    // A null engine object arrives as a null argument, and the identity method hands it straight
    // back.
    EXPECT_EQ(RunScriptMethodWithObjectArgument(identity, nullptr), nullptr);
}
} // namespace
} // namespace ScriptingInvocationTests
