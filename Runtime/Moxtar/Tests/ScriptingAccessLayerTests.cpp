/*
 * Checks the helper functions through which engine code reaches the script runtime. One group
 * looks up classes, methods and fields, where a failed lookup gives null and may be reported in
 * the console. Another covers strings, arrays, boxing and method calls, and a third raises managed
 * exceptions and turns exceptions and stack traces into text. Most tests compare results with the
 * classes registered for the tests; those on worker threads first set up the state that belongs to
 * the thread. Some tests change the common classes or static script state, so the order of steps
 * within them matters.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include <thread>

namespace ScriptingAccessLayerTests
{
using namespace BridgeScripts;
using Moxtar::TypeOf;

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class AccessLayer : public BridgeTest
{
};

// One lookup that starts at Derived, with its expected result. A null expectedClass means that
// nothing may be found, and expectedParameters is then not read.
struct LookupCase
{
    const char* name;
    // With -1 any number of parameters matches; 0 or more asks for exactly that number.
    int parameterCount;
    int flags;
    // Holds the address of a TypeOf function, so the class is fetched only when the row is
    // checked.
    ScriptClass* (*expectedClass)();
    int expectedParameters;
};

TEST_F(AccessLayer, FilteredMethodLookup)
{
    // Derived has a Shared with one parameter and Base has one with none. Any count therefore
    // stops at Derived, while count 0 or kFilterRejectParameters passes over it and goes on to
    // Base. Count 0 with kFilterThisClassOnly can't go on and finds nothing.
    const LookupCase cases[] = {
        {"OnlyBase", -1, kFilterNone, &TypeOf<Base>, 1},
        {"OnlyBase", -1, kFilterThisClassOnly, nullptr, 0},
        {"Shared", -1, kFilterNone, &TypeOf<Derived>, 1},
        {"Shared", 0, kFilterNone, &TypeOf<Base>, 0},
        {"Shared", -1, kFilterRejectParameters, &TypeOf<Base>, 0},
        {"Static", -1, kFilterRejectStatic, nullptr, 0},
        {"Static", -1, kFilterRejectInstance, &TypeOf<Base>, 0},
        {"Shared", 0, kFilterThisClassOnly, nullptr, 0},
        {"Missing", -1, kFilterNone, nullptr, 0},
    };
    for (const LookupCase& test : cases)
    {
        ScriptMethodRef method =
            ScriptClassFindMethodFiltered(TypeOf<Derived>(), test.name, test.parameterCount, test.flags);
        SCOPED_TRACE(std::string(test.name) + " count " + std::to_string(test.parameterCount) + " flags " +
                     std::to_string(test.flags));
        if (test.expectedClass == nullptr)
        {
            EXPECT_TRUE(method.IsNull());
            continue;
        }
        ASSERT_FALSE(method.IsNull());
        EXPECT_EQ(ScriptMethodClass(method.method), test.expectedClass());
        EXPECT_EQ(ScriptMethodParameterCount(method.method), test.expectedParameters);
        EXPECT_EQ(method.flags, 0);
    }
}

TEST_F(AccessLayer, LookupsByNameAndBelowAStopClass)
{
    EXPECT_TRUE(ScriptClassFindMethodByName(nullptr, "Shared", kFilterNone).IsNull());
    EXPECT_EQ(ScriptMethodClass(ScriptClassFindMethodByName(TypeOf<Derived>(), "OnlyBase", kFilterNone).method),
              TypeOf<Base>());
    // The search ends before the stop class, so a method that only Base declares is not found
    // below Base. With a null stop class the whole chain is searched.
    EXPECT_TRUE(ScriptClassFindMethodBelow("OnlyBase", TypeOf<Derived>(), TypeOf<Base>()).IsNull());
    EXPECT_FALSE(ScriptClassFindMethodBelow("OnlyBase", TypeOf<Derived>(), nullptr).IsNull());
    EXPECT_EQ(ScriptClassFirstNonGeneric(TypeOf<Derived>(), nullptr), TypeOf<Derived>());
    ScriptClass* list = TypeOf<System::Collections::Generic::List<int32_t>>();
    // The list class is itself generic, so the walk moves up to its parent, System::Object.
    // Derived above is not generic and is returned at once.
    EXPECT_EQ(ScriptClassFirstNonGeneric(list, nullptr), TypeOf<System::Object>());
    EXPECT_TRUE(ScriptClassIsGenericList(list));
    EXPECT_STREQ(ScriptFieldName(GenericListItemsField(list)), "_items");
    EXPECT_EQ(GenericListItemsField(TypeOf<Derived>()), nullptr);
}

// A game assembly's class of the same namespace and name as one of the core library.
class ShadowedString : public System::Object
{
};
const auto s_ShadowedString = Moxtar::ClassBuilder<ShadowedString>("Game.dll", "System", "String");

TEST_F(AccessLayer, ClassesAreFoundWhateverTheAssemblyNameAndTheCoreLibraryComesFirst)
{
    // The assembly name doesn't limit the search: further down, even the name "x" finds the
    // method.
    EXPECT_EQ(FindScriptClass("OrvexEngine.dll", "Tests", "Calls"), TypeOf<Calls>());
    EXPECT_EQ(FindScriptClass("Game.dll", "System", "String"), TypeOf<System::String>());
    // A lookup in one given image reaches the game's own String, which the search by name passes
    // over in favour of the core library. Index 2 is the game image.
    EXPECT_EQ(ScriptClassFromName(m_Manager->AssemblyImage(2), "System", "String"), TypeOf<ShadowedString>());
    EXPECT_EQ(FindScriptClass("Game.dll", "Tests", "Nope"), nullptr);
    EXPECT_EQ(FindEngineScriptClass("StackTraceUtility"), TypeOf<StackTraceUtility>());
    EXPECT_FALSE(FindScriptMethod("x", "Tests", "Calls", "TakeTwo").IsNull());
    EXPECT_TRUE(FindScriptMethod("x", "Tests", "Missing", "TakeTwo").IsNull());
}

TEST_F(AccessLayer, MissingEngineClassIsReportedUnlessOptional)
{
    // The optional lookup comes first, because the check for an empty console would fail after the
    // reported one.
    EXPECT_EQ(FindEngineScriptClass("Nope", kEngineScriptClassOptional), nullptr);
    EXPECT_EQ(m_Console.Text(), "");
    EXPECT_EQ(FindEngineScriptClass("Nope"), nullptr);
    EXPECT_NE(m_Console.Text().find("Moxtar Class Nope couldn't be found! This might lead to random crashes later on!"),
              std::string::npos);
}

// Returns the class name and the message of the exception as "Class:message". When nothing is
// thrown it returns a text that matches none of the expected ones, so a missing exception shows up
// as a plain mismatch. It takes a function pointer, so the lambdas passed in can't capture
// anything.
std::string RaisedMessage(void (*raise)())
{
    try
    {
        raise();
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        return ScriptClassName(ScriptObjectClass(thrown.Get())) + std::string(":") +
               ScriptStringToUTF8(thrown.Get()->get_Message());
    }
    return "not raised";
}

TEST_F(AccessLayer, RaisedTextIsCutToTheBuffer)
{
    std::string message = RaisedMessage([] { RaiseArgumentException("%s", std::string(6000, 'x').c_str()); });
    // Of the 6000 characters 5119 are left, which together with a terminating zero makes 5120.
    EXPECT_EQ(message, "ArgumentException:" + std::string(5119, 'x'));
    EXPECT_EQ(RaisedMessage([] { RaiseOrvexException("value %d", 3); }), "OrvexException:value 3");
    EXPECT_EQ(RaisedMessage([] { RaiseSecurityException("no"); }), "SecurityException:no");
    EXPECT_EQ(RaisedMessage([] { RaiseNullReferenceException(nullptr); }), "NullReferenceException:");
    EXPECT_EQ(RaisedMessage([] { ScriptCheckNotNull(nullptr); }), "NullReferenceException:(null)");
    int value = 0;
    // A pointer that is not null is handed back unchanged, so the check can be used inside an
    // expression.
    EXPECT_EQ(ScriptCheckNotNull(&value), &value);
}

TEST_F(AccessLayer, StringsAndArrays)
{
    EXPECT_EQ(ScriptStringToUTF8(nullptr), "");
    // The length decides where the string ends, not the terminating zero of the source.
    EXPECT_EQ(ScriptStringToUTF8(ScriptStringNewLength("abcdef", 3)), "abc");
    ScriptString* reference = nullptr;
    // The functions on references take the address of a string pointer. The address itself is
    // valid here; the reference counts as null because the pointer stored there is null.
    EXPECT_TRUE(ScriptStringRefIsNull(&reference));
    reference = ScriptStringNew("ref");
    EXPECT_EQ(ScriptStringRefToUTF8(&reference), "ref");

    EXPECT_EQ(ScriptArrayLength(nullptr), 0);
    // The arguments are the element class, the element size in bytes and the length. Elements 0
    // and 3 are thus 3 * 2 = 6 bytes apart.
    ScriptArray* numbers = ScriptArrayNew(TypeOf<int16_t>(), 2, 4);
    EXPECT_EQ(ScriptArrayLengthUnchecked(numbers), 4);
    EXPECT_EQ(static_cast<char*>(ScriptArrayElementAddress(numbers, 3, 2)) -
                  static_cast<char*>(ScriptArrayElementAddress(numbers, 0, 2)),
              6);
    ScriptArray* objects = ScriptArrayNew(TypeOf<System::Object>(), 8, 2);
    ScriptArraySetReference(objects, 1, reference);
    EXPECT_EQ(ScriptArrayGetReference(objects, 1), reference);
    EXPECT_EQ(ScriptArrayGetReference(objects, 0), nullptr);
}

TEST_F(AccessLayer, StringConversionUsesTheThreadsTemporaryAllocator)
{
    ScriptString* text = ScriptStringNew(std::string(1000, 'x').c_str());
    size_t peak = 0;
    std::string converted;
    // A fresh thread's temporary allocator has served nothing before the conversion.
    std::thread([&] {
        // The temporary allocator belongs to the thread, so it has to be set up before it is
        // fetched. The peak has to be read before the cleanup, which ends the allocator's use on
        // this thread.
        InitializeThreadMemory();
        auto* temp = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(kMemTempAlloc));
        converted = ScriptStringToUTF8(text);
        peak = temp->GetCurrentAllocator()->GetPeakAllocatedBytes();
        CleanupThreadMemory();
    }).join();
    EXPECT_EQ(converted, std::string(1000, 'x'));
    // For 1000 characters this asks for at least four bytes each, taken from the temporary
    // allocator. A conversion that used another allocator would leave the peak too low.
    EXPECT_GE(peak, 4000u);
}

TEST_F(AccessLayer, ConvertingInvocationBoxesAndUnboxes)
{
    ScriptObject* calls = ScriptObjectNew(TypeOf<Calls>());
    ScriptException* exception = nullptr;
    ScriptCallArguments boxedToValue;
    // The temporary array only gives the literal an address. It lives to the end of the statement,
    // by which time the value has been boxed.
    boxedToValue.AddObject(ScriptValueBox(TypeOf<int32_t>(), &std::array<int32_t, 1>{41}[0]));
    // The boxed 41 is unboxed for the integer parameter, and the integer returned comes back as a
    // boxed object again.
    ScriptObject* result = InvokeScriptMethod(ScriptClassFindMethod(TypeOf<Calls>(), "TakeOne", 1), calls, boxedToValue,
                                              &exception, kInvokeConvertArguments);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptObjectUnbox(result)), 41);

    ScriptCallArguments valueToObject;
    valueToObject.AddFloat(1.5f);
    // The opposite direction: a plain float passed to an object parameter is boxed on the way in,
    // so the object that comes back has the class float.
    result = InvokeScriptMethod(ScriptClassFindMethod(TypeOf<Calls>(), "Identity", 1), calls, valueToObject, &exception,
                                kInvokeConvertArguments);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ScriptObjectClass(result), TypeOf<float>());
}

TEST_F(AccessLayer, NewObjectOfAClassThatWasNotFoundIsNull)
{
    EXPECT_EQ(ScriptObjectNewOrNull(nullptr), nullptr);
    EXPECT_EQ(ScriptObjectClass(ScriptObjectNewOrNull(TypeOf<Calls>())), TypeOf<Calls>());
}

TEST_F(AccessLayer, StackTraceHookOnTheMainThreadOnly)
{
    std::string stripped, full, file = "Game.cpp";
    int line = 3;
    ScriptStackTraceLogHook("message", stripped, full, 0, file, line, kLogModeError, 0);
    // The file and line are appended to the trace as a last row in brackets. The stripped text is
    // made from the trace with that row included.
    EXPECT_EQ(full, "Trace\n[Game.cpp line 3]");
    EXPECT_EQ(stripped, "stripped:Trace\n[Game.cpp line 3]");
    EXPECT_EQ(StackTraceUtility::s_ProjectFolder, "MoxtarTOBEIMPLEMENTED");

    std::string noFileStripped, noFileFull;
    // The same file and line are passed, but this mode leaves the bracketed row out.
    ScriptStackTraceLogHook("message", noFileStripped, noFileFull, 0, file, line, kLogModeMayIgnoreLineNumber, 0);
    EXPECT_EQ(noFileFull, "Trace");

    std::string skipped;
    // One string can serve as both outputs here, since neither may be written in this mode.
    ScriptStackTraceLogHook("message", skipped, skipped, 0, file, line, kLogModeDontExtractStacktrace, 0);
    EXPECT_EQ(skipped, "");

    std::thread([&] {
        // The worker is attached to the script domain, so an empty trace shows that the hook turns
        // away other threads and not merely unattached ones.
        AttachScriptThread(ScriptDomainGet());
        std::string workerStripped, workerFull;
        ScriptStackTraceLogHook("message", workerStripped, workerFull, 0, file, line, kLogModeError, 0);
        EXPECT_EQ(workerFull, "");
        DetachScriptThread();
    }).join();
    EXPECT_EQ(StackTraceUtility::s_ProjectFolderCalls, 1) << "the project folder is set once per process";
}

TEST_F(AccessLayer, FailingExceptionExtractionNamesTheNewClassAndLeavesTheMessageEmpty)
{
    // Replaces the extraction method in the manager's common classes with one that throws. This
    // has to come before the extraction, which looks there for the method to call.
    m_Manager->GetCommonScriptingClasses().extractStringFromExceptionInternal =
        ScriptClassFindMethod(TypeOf<StackTraceUtility>(), "ThrowingExtract", 3);
    ScriptException* original = Moxtar::NewException(TypeOf<System::FormatException>(), ScriptStringNew("bad"));
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(original, info);
    EXPECT_EQ(info.message, "");
    // The original is a FormatException; the console must name the ArgumentException thrown by the
    // extraction instead.
    EXPECT_NE(m_Console.Text().find("Couldn't extract exception string from exception (another exception of "
                                    "class 'ArgumentException' was thrown while processing the stack trace)"),
              std::string::npos);
}

TEST_F(AccessLayer, ExceptionInfoComesFromTheScriptSide)
{
    ScriptException* exception = Moxtar::NewException(TypeOf<System::FormatException>(), ScriptStringNew("bad"));
    // The exception is never thrown in this test, so its stack trace is filled in by hand.
    exception->m_StackTrace = ScriptStringNew("Tests.Calls:Fail ()\n");
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(exception, info);
    // The message is the full class name and the exception's own text, joined by a colon and a
    // space.
    EXPECT_EQ(info.message, "System.FormatException: bad");
    EXPECT_EQ(info.fullStackTrace, "Tests.Calls:Fail ()\n");
    EXPECT_EQ(info.strippedStackTrace, "stripped:Tests.Calls:Fail ()\n");
    EXPECT_EQ(info.file, "currently not available on moxtar");
    // No line number is known for a script exception, which is given as -1, next to the fixed text
    // in place of a file name.
    EXPECT_EQ(info.line, -1);
}
} // namespace
} // namespace ScriptingAccessLayerTests
