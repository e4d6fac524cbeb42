// The stack-trace texts of logs and exceptions, as the engine asks the
// script side for them.
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::StackTraceUtility;

// Calls itself through the engine three times deep, then makes the engine
// report an error and logs one of its own.
class Tracer : public OrvexEngine::MoxtarBehaviour
{
public:
    // Each hop goes through the engine's SendMessage rather than a direct C++ call, so One, Two
    // and Three are all still running when Three reports its errors, and the trace has three
    // script calls to show.
    void One() { get_gameObject()->SendMessage(u"Two"_s); }
    void Two() { get_gameObject()->SendMessage(u"Three"_s); }
    void Three()
    {
        // The game object has one already, and takes no second.
        get_gameObject()->AddComponent<Tracer>();
        // Logged second, after the engine's own error from AddComponent. The console then holds
        // one native and one script message made at the same call depth, which the last test tells
        // apart.
        OrvexEngine::Debug::LogError(u"logged by script"_s);
    }
};

// The method names must match the strings passed to SendMessage and the lines the last test
// expects. The single-instance attribute is what makes the second AddComponent in Three an error.
// As a namespace-scope constant the class is registered before any test runs.
const auto s_Tracer = Moxtar::ClassBuilder<Tracer>("ScriptingTests.dll", "ScriptingTests", "Tracer")
                          .Parent<OrvexEngine::MoxtarBehaviour>()
                          .Attribute<OrvexEngine::SingleInstanceComponentAttribute>()
                          .Method<&Tracer::One>("One")
                          .Method<&Tracer::Two>("Two")
                          .Method<&Tracer::Three>("Three");

// The project folder is a static of StackTraceUtility and so outlives a test. The fixture swaps in
// a known folder and puts the old one back, which also lets a test change it freely.
class StackTraceTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        m_SavedProjectFolder = StackTraceUtility::s_ProjectFolder;
        // The slash at the end belongs to the folder: cutting "/project/" out of
        // "/project/Assets/Player.cs" leaves "Assets/Player.cs", with no slash in front.
        StackTraceUtility::SetProjectFolder(u"/project/"_s);
    }
    void TearDown() override
    {
        // Written straight to the field, as it was read, so that the earlier value comes back
        // exactly, even a null, without passing through SetProjectFolder.
        StackTraceUtility::s_ProjectFolder = m_SavedProjectFolder;
        ScriptingTest::TearDown();
    }

    // Takes and gives UTF-8 so that cases can be plain literals. An exception from the utility
    // passes through to the caller, which the EXPECT_THROW below needs.
    static std::string Postprocess(const char* text, bool strip)
    {
        return Moxtar::ToUTF8(StackTraceUtility::PostprocessStacktrace(Moxtar::NewString(text), strip));
    }

    System::String* m_SavedProjectFolder = nullptr;
};

TEST_F(StackTraceTest, PostprocessingKeepsTheLastOfConsecutiveSystemFramesAndCleansEveryLine)
{
    // One trace and the text it must become. `what` is printed when the comparison fails, since
    // the loop below gives every case the same line number.
    struct Case
    {
        const char* what;
        const char* trace;
        bool strip;
        const char* cleaned;
    };
    // Two system frames in a row, then a script frame. With stripping, Internal_Log goes, LogError
    // stays but loses its "(at Debug.cs:20)", and the player's line keeps its location, shortened
    // by the project folder.
    const char* logged = "OrvexEngine.Debug:Internal_Log(Int32, String, Object) (at Debug.cs:10)\n"
                         "OrvexEngine.Debug:LogError(Object) (at Debug.cs:20)\n"
                         "Game.Player:Hit() (at /project/Assets/Player.cs:12)\n";
    // Every line that is kept ends in a line break, even where the input has none at its end. A
    // system frame loses its location only when a frame of another kind follows, hence the whole
    // last line in the third case. In the final case the offset is cut from between two spaces,
    // which leaves both before "(at", while an unknown file is dropped altogether and a backslash
    // becomes a slash.
    const Case cases[] = {
        {"system frames stripped", logged, true,
         "OrvexEngine.Debug:LogError(Object)\nGame.Player:Hit() (at Assets/Player.cs:12)\n"},
        {"system frames kept", logged, false,
         "OrvexEngine.Debug:Internal_Log(Int32, String, Object) (at Debug.cs:10)\n"
         "OrvexEngine.Debug:LogError(Object) (at Debug.cs:20)\nGame.Player:Hit() (at Assets/Player.cs:12)\n"},
        {"a system frame as the last line stays whole", "Game.A:B()\nOrvexEngine.Debug:Log(Object) (at D.cs:1)", true,
         "Game.A:B()\nOrvexEngine.Debug:Log(Object) (at D.cs:1)\n"},
        {"stripping stops at the stop line", "Game.A:B()\n(end of script frames)\nGame.C:D()", true, "Game.A:B()\n"},
        {"the stop line is a line without stripping", "Game.A:B()\n(end of script frames)\nGame.C:D()", false,
         "Game.A:B()\n(end of script frames)\nGame.C:D()\n"},
        {"bracketed lines stripped", "Game.A:B()\n\n[Game.cpp line 3]", true, "Game.A:B()\n"},
        {"bracketed lines kept", "Game.A:B()\n\n[Game.cpp line 3]", false, "Game.A:B()\n[Game.cpp line 3]\n"},
        {"skipped lines, drop markers and white space",
         "  (native transition) x\n\nOrvexEngine.StackTraceUtility:ExtractStackTrace()\n\tGame.A:B()  ", true,
         "Game.A:B()\n"},
        {"frame prefix, offset and file rewritten into a location",
         "at Game.A:B () [0x0001c] in: /project/Assets/A.cs:7\nGame.C:D () in <unknown>:0\nGame.E:F () (at "
         "Assets\\E.cs:3)",
         false, "Game.A:B ()  (at Assets/A.cs:7)\nGame.C:D ()\nGame.E:F () (at Assets/E.cs:3)\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Postprocess(test.trace, test.strip), test.cleaned) << test.what;
    // A null trace counts as an empty one and does not raise.
    EXPECT_EQ(Moxtar::ToUTF8(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");

    // Removing an empty project folder is refused, as the engine expects
    // before it has set one.
    StackTraceUtility::SetProjectFolder(u""_s);
    EXPECT_THROW(Postprocess("Game.A:B()", true), Moxtar::ManagedException);
    // Still with the empty folder set: a text with no lines has nothing to cut the folder from, so
    // it gives an empty result where the call above raises.
    EXPECT_EQ(Postprocess("", true), "");
    // IsSystemFrame takes any object, so a boxed integer compiles and is refused only at run time.
    EXPECT_THROW(StackTraceUtility::IsSystemFrame(Moxtar::Box<int32_t>(1)), Moxtar::ManagedException);
}

TEST_F(StackTraceTest, FramesAreFormattedWithParameterTypesAndLocationsRelativeToTheProject)
{
    // Only a container here: whatever frames it captured are replaced below by ones whose method,
    // file and line are known.
    auto* trace = Moxtar::New<System::Diagnostics::StackTrace>(0, false);
    const Moxtar::Method* postprocess = Moxtar::TypeOf<StackTraceUtility>()->FindOwnMethod("PostprocessStacktrace", 2);
    // Built by hand with an empty parameter list, so the expected line reads "LogError()" and
    // cannot be mistaken for a frame of the registered method, which takes an argument.
    const Moxtar::Method logError{
        "LogError", Moxtar::TypeOf<OrvexEngine::Debug>(), &Moxtar::TypeOf<void>, {}, true, false, {}, nullptr};
    struct Frame
    {
        const Moxtar::Method* method;
        const char16_t* file;
        int32_t line;
    };
    // Five frames give four lines. The one without a method is skipped even though it has a file.
    // The LogError frame of Debug gets no location despite its file and line, nor does the frame
    // without a file. A file outside the project folder keeps its full path.
    const Frame frames[] = {
        {postprocess, u"/project/Assets/Utility.cs", 5}, {nullptr, u"/project/Lost.cs", 1},
        {&logError, u"/project/Assets/Debug.cs", 9},     {postprocess, nullptr, 0},
        {postprocess, u"/elsewhere/File.cs", 3},
    };
    trace->m_Frames = Moxtar::Array<System::Diagnostics::StackFrame*>::New(static_cast<int32_t>(std::size(frames)));
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        auto* frame = Moxtar::New<System::Diagnostics::StackFrame>();
        frame->m_Method = frames[i].method;
        // A missing file must stay null instead of becoming an empty string, as that is the case
        // the fourth frame is there for.
        frame->m_FileName = frames[i].file != nullptr ? Moxtar::NewString(frames[i].file) : nullptr;
        frame->m_LineNumber = frames[i].line;
        (*trace->m_Frames)[static_cast<int32_t>(i)] = frame;
    }
    EXPECT_EQ(Moxtar::ToUTF8(StackTraceUtility::FormatStackTrace(trace)),
              "OrvexEngine.StackTraceUtility:PostprocessStacktrace(String, Boolean) (at Assets/Utility.cs:5)\n"
              "OrvexEngine.Debug:LogError()\n"
              "OrvexEngine.StackTraceUtility:PostprocessStacktrace(String, Boolean)\n"
              "OrvexEngine.StackTraceUtility:PostprocessStacktrace(String, Boolean) (at /elsewhere/File.cs:3)\n");
}

TEST_F(StackTraceTest, AnExceptionWithAnInnerOneGivesTheInnerMessageAndEveryStackFromTheInside)
{
    System::Exception* inner = Moxtar::NewException(Moxtar::TypeOf<System::FormatException>(), u"bad number"_s);
    // The exceptions are never thrown, so their stacks are set by hand, which makes the expected
    // text exact.
    inner->m_StackTrace = u"Game.Parse:Digit ()\n"_s;
    System::Exception* outer =
        Moxtar::NewException(Moxtar::TypeOf<System::InvalidOperationException>(), u"load failed"_s, inner);
    outer->m_StackTrace = u"Game.Load:File ()\n"_s;
    // The inner stack comes first, then a "Rethrow as" line with the type and message of the outer
    // exception, then the outer stack. The inner message is not repeated here because it is
    // returned separately. Each stack text brings its own line break, and the second one after it
    // makes the blank line.
    const std::string expectedTrace =
        "Game.Parse:Digit ()\n\nRethrow as InvalidOperationException: load failed\nGame.Load:File ()\n\n";

    System::String* message = nullptr;
    System::String* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    EXPECT_EQ(Moxtar::ToUTF8(message), "FormatException: bad number");
    EXPECT_EQ(Moxtar::ToUTF8(trace), expectedTrace);
    // The single-string form is the same two parts, message first, joined by one line break.
    EXPECT_EQ(Moxtar::ToUTF8(StackTraceUtility::ExceptionToString(outer)),
              "FormatException: bad number\n" + expectedTrace);

    // As the engine extracts it, from outside any script call.
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(outer, info);
    EXPECT_EQ(info.message, "FormatException: bad number");
    EXPECT_EQ(info.fullStackTrace, expectedTrace);

    // A message of white space only counts as none, so the result is the bare type name without a
    // colon. `message` still holds the text from the call above, which shows that it is
    // overwritten.
    System::Exception* blank = Moxtar::NewException(Moxtar::TypeOf<System::FormatException>(), u" \t "_s);
    StackTraceUtility::ExtractStringFromExceptionInternal(blank, message, trace);
    EXPECT_EQ(Moxtar::ToUTF8(message), "FormatException");
    EXPECT_THROW(StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, trace),
                 Moxtar::ManagedException);
    // The parameter is a plain object, so a string gets as far as the call and is refused there,
    // like null.
    EXPECT_THROW(StackTraceUtility::ExtractStringFromExceptionInternal(u"text"_s, message, trace),
                 Moxtar::ManagedException);
}

// The log hook asks the real utility for the script calls that led to a
// message; the file and line of the report follow unless the message's mode
// says they may be left out, as script logs say.
TEST_F(StackTraceTest, AnErrorANativeLogsThreeScriptCallsDeepCarriesTheirTraceInnermostFirst)
{
    // The hook is global. It is taken out again before the first assertion, so a failing one
    // cannot leave it set for later tests.
    SetLogStackTraceHook(&ScriptStackTraceLogHook);
    OrvexEngine::GameObject* gameObject = NewGameObject(u"Traced");
    gameObject->AddComponent<Tracer>();
    gameObject->SendMessage(u"One"_s);
    SetLogStackTraceHook(nullptr);

    const std::string calls =
        "ScriptingTests.Tracer:Three()\nScriptingTests.Tracer:Two()\nScriptingTests.Tracer:One()\n";
    const std::string console = m_Console.Text();
    // `calls` already ends in a line break, so this looks for the trace, a blank line and then the
    // opening bracket of the file and line. Only the native error has that shape.
    const size_t native = console.find(calls + "\n[");
    ASSERT_NE(native, std::string::npos) << console;
    EXPECT_NE(console.find(" line ", native + calls.size()), std::string::npos) << console;
    const size_t scripted = console.find("logged by script\n" + calls);
    ASSERT_NE(scripted, std::string::npos) << console;
    // 17 is the length of "logged by script" plus its line break, so the two characters compared
    // are those right after the trace. They must not open a bracketed location; the end of the
    // console text passes as well.
    EXPECT_NE(console.compare(scripted + 17 + calls.size(), 2, "\n["), 0) << console;
}
} // namespace
} // namespace ScriptingTests
