/*
 * Tests delegates: combining and removing, creation from metadata, asynchronous calls on a worker
 * thread, and calls into native functions. The methods of Recorder append their letter to one
 * static string, so the order of calls reads as text such as "ABBA". Build makes a delegate from
 * such letters and Calls runs one and returns what it wrote. Raised turns a script exception into
 * text, so a test can compare class and message at once.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <chrono>
#include <thread>

using namespace TestScripts;

namespace
{
class Recorder : public System::Object
{
public:
    void A() { s_Calls += 'A'; }
    void B() { s_Calls += 'B'; }
    void C() { s_Calls += 'C'; }
    // Shared by all instances and by calls made on a worker, so it must be cleared before each run
    // that is checked.
    static inline std::string s_Calls;
};
// Registers the class and its methods by name, which is what FindOwnMethod("B", 0) looks up in the
// tests below.
const auto s_Recorder = Moxtar::ClassBuilder<Recorder>("Game.dll", "Tests", "Recorder")
                            .Method<&Recorder::A>("A")
                            .Method<&Recorder::B>("B")
                            .Method<&Recorder::C>("C");

typedef System::Action<> Callback;

class Delegates : public RuntimeTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, before this fixture makes its first object.
        RuntimeTest::SetUp();
        m_Target = static_cast<Recorder*>(Moxtar::TypeOf<Recorder>()->CreateInstance());
    }

    // Each letter is a fresh delegate of that method; "" is null.
    System::Delegate* Build(const std::string& letters)
    {
        // Starting from null works because Combine returns the other operand then; "A" gives the
        // single delegate itself.
        System::Delegate* result = nullptr;
        for (char letter : letters)
            result = System::Delegate::Combine(result, Single(letter));
        return result;
    }
    System::Delegate* Single(char letter)
    {
        switch (letter)
        {
        case 'A': return Callback::Create<&Recorder::A>(m_Target);
        case 'B': return Callback::Create<&Recorder::B>(m_Target);
        default: return Callback::Create<&Recorder::C>(m_Target);
        }
    }
    std::string Calls(System::Delegate* delegate)
    {
        Recorder::s_Calls.clear();
        // A null delegate calls nothing and reads as "", the same text that Build turns into null.
        if (delegate != nullptr)
            static_cast<Callback*>(delegate)->Invoke();
        return Recorder::s_Calls;
    }

    Recorder* m_Target = nullptr;
};

// One removal: `value` is taken out of `source`, once or wherever it occurs, and `expected` holds
// the letters still called. An empty text stands for a null delegate.
struct RemoveCase
{
    const char* source;
    const char* value;
    bool removeAll;
    const char* expected;
};

TEST_F(Delegates, CombineCallsInOrderAndSkipsNull)
{
    System::Delegate* a = Single('A');
    // These compare pointers: combining with null returns the other operand itself, not a copy.
    EXPECT_EQ(System::Delegate::Combine(a, nullptr), a);
    EXPECT_EQ(System::Delegate::Combine(nullptr, a), a);
    EXPECT_EQ(System::Delegate::Combine(nullptr, nullptr), nullptr);
    EXPECT_EQ(Calls(Build("ABC")), "ABC");
    EXPECT_EQ(Calls(System::Delegate::Combine(Build("AB"), Build("BA"))), "ABBA");
    // Lists built separately are equal when they hold the same methods on the same target in the
    // same order.
    EXPECT_TRUE(Build("ABC")->Equals(Build("ABC")));
    EXPECT_FALSE(Build("ABC")->Equals(Build("ACB")));
}

TEST_F(Delegates, RemoveFollowsTheOrderRules)
{
    // A value matches only as an unbroken run, so "ABC" minus "AC" stays whole. A single removal
    // takes the last match: "ABA" minus "A" leaves "AB", not "BA". RemoveAll takes every match, so
    // "ABAB" minus "A" leaves "BB". A value longer than the source matches nothing.
    const RemoveCase cases[] = {
        {"ABC", "B", false, "AC"},   {"ABA", "A", false, "AB"}, {"ABC", "AB", false, "C"}, {"ABC", "BC", false, "A"},
        {"ABC", "AC", false, "ABC"}, {"AB", "AB", false, ""},   {"A", "A", false, ""},     {"A", "B", false, "A"},
        {"ABAB", "AB", false, "AB"}, {"ABAB", "A", true, "BB"}, {"ABAB", "AB", true, ""},  {"AB", "ABC", false, "AB"},
        {"", "A", false, ""},        {"A", "", false, "A"},     {"CAB", "CA", false, "B"},
    };
    for (const RemoveCase& test : cases)
    {
        System::Delegate* source = Build(test.source);
        System::Delegate* value = Build(test.value);
        System::Delegate* result =
            test.removeAll ? System::Delegate::RemoveAll(source, value) : System::Delegate::Remove(source, value);
        // The streamed text names the failing row, which the loop would otherwise hide.
        EXPECT_EQ(Calls(result), test.expected) << test.source << " - " << test.value;
        // Calls gives "" for null, so this separate check makes sure that a list emptied by
        // removal really is null.
        EXPECT_EQ(result == nullptr, std::string(test.expected).empty()) << test.source << " - " << test.value;
    }
}

TEST_F(Delegates, RemovalLeavingOneEntryGivesThatDelegateAndNoMatchGivesTheSource)
{
    System::Delegate* c = Single('C');
    System::Delegate* source = System::Delegate::Combine(Build("AB"), c);
    // With one entry left the result is that very delegate, and with no match the very source, so
    // both are checked by pointer.
    EXPECT_EQ(System::Delegate::Remove(source, Build("AB")), c);
    EXPECT_EQ(System::Delegate::Remove(source, Build("AC")), source);
}

TEST_F(Delegates, CombiningDifferentDelegateTypesRaisesArgumentException)
{
    auto* other = System::Action<int32_t>::New(nullptr, [](System::Object*, int32_t) {});
    EXPECT_THROW(System::Delegate::Combine(Single('A'), other), Moxtar::ManagedException);
}

TEST_F(Delegates, MetadataDelegatesRunThroughTheInvokerAndCompareByMethod)
{
    const Moxtar::Method* b = Moxtar::TypeOf<Recorder>()->FindOwnMethod("B", 0);
    // Two separate objects over the same method and target. Removing one by the other gives null,
    // which shows that they match by what they call and not by identity.
    System::Delegate* first = System::Delegate::CreateDelegate(Moxtar::TypeOf<Callback>(), m_Target, b);
    System::Delegate* second = System::Delegate::CreateDelegate(Moxtar::TypeOf<Callback>(), m_Target, b);
    EXPECT_EQ(Calls(System::Delegate::Combine(Single('A'), first)), "AB");
    EXPECT_EQ(System::Delegate::Remove(first, second), nullptr);
    EXPECT_EQ(first->get_Method(), b);
    EXPECT_EQ(first->get_Target(), m_Target);
}

// Metadata names a delegate type through pointers (parameters, results):
// that is the same class as the one its delegates are made of, so they combine.
TEST_F(Delegates, ADelegateTypeIsOneClassWhetherNamedBareOrThroughAPointer)
{
    EXPECT_EQ((Moxtar::TypeOf<System::Func<int64_t, int64_t>*>()), (Moxtar::TypeOf<System::Func<int64_t, int64_t>>()));
    const Moxtar::Method* b = Moxtar::TypeOf<Recorder>()->FindOwnMethod("B", 0);
    System::Delegate* named = System::Delegate::CreateDelegate(Moxtar::TypeOf<Callback*>(), m_Target, b);
    EXPECT_EQ(Calls(System::Delegate::Combine(Single('A'), named)), "AB");
}
} // namespace

namespace
{
// The class and message of the script exception `call` raises; empty when
// it raises none.
template<class F>
std::string Raised(F&& call)
{
    // Only script exceptions are turned into text; another C++ exception passes through and fails
    // the test.
    try
    {
        call();
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        return thrown.Get()->GetClass()->GetFullName() + ": " + Moxtar::ToUTF8(thrown.Get()->get_Message());
    }
    return "";
}

class AsyncCalls : public RuntimeTest
{
protected:
    // Written on the worker and read by the test after EndInvoke, when the call has ended.
    static inline std::thread::id s_Worker;
};

typedef System::Func<int32_t, int32_t, int32_t> Sum;

TEST_F(AsyncCalls, BeginInvokeRunsOnAWorkerAndEndInvokeAnswersTheResult)
{
    // The lambdas capture nothing and hand out what they see through statics. Their first
    // parameter is the delegate's target, null here.
    auto* sum = Sum::New(nullptr, [](System::Object*, int32_t a, int32_t b) {
        s_Worker = std::this_thread::get_id();
        return a + b;
    });
    // Atomic because the worker increments it while the test thread polls it.
    static std::atomic<int> callbacks;
    static System::Object* seenState;
    // The static keeps its value if the test is repeated in one process, so it is reset here.
    callbacks = 0;
    auto* state = Moxtar::NewString("state");
    auto* callback = System::AsyncCallback::New(nullptr, [](System::Object*, System::IAsyncResult* result) {
        // Stored before the increment: once the test sees the count go up, it also sees the state.
        seenState = result->get_AsyncState();
        ++callbacks;
    });
    System::IAsyncResult* result = sum->BeginInvoke(20, 22, callback, state);
    EXPECT_EQ(result->get_AsyncState(), state);
    EXPECT_EQ(sum->EndInvoke(result), 42);
    EXPECT_TRUE(result->get_IsCompleted());
    EXPECT_NE(s_Worker, std::this_thread::get_id());
    // The callback runs on the worker after the end of the call.
    for (int i = 0; i < 1000 && callbacks == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait gives up after 1000 sleeps of at least a millisecond each, so a callback that never
    // comes fails here instead of hanging the test.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(seenState, state);
}

TEST_F(AsyncCalls, EndInvokeRethrowsTheCallsExceptionAndRefusesAForeignOrSecondEnd)
{
    auto* failing = System::Action<System::String*>::New(nullptr, [](System::Object*, System::String* text) {
        Moxtar::ThrowInvalidOperation(Moxtar::ToUTF8(text).c_str());
    });
    System::IAsyncResult* failed = failing->BeginInvoke(u"worker failure"_s, nullptr, nullptr);
    // The exception is raised on the worker and surfaces only when the call is ended.
    EXPECT_EQ(Raised([&] { failing->EndInvoke(failed); }), "System.InvalidOperationException: worker failure");
    // An EndInvoke that rethrew has still used up the result, so a second one is refused with an
    // error of its own.
    EXPECT_EQ(Raised([&] { failing->EndInvoke(failed); }),
              "System.InvalidOperationException: EndInvoke can only be called once for each asynchronous operation.");

    auto* other = System::Action<System::String*>::New(nullptr, [](System::Object*, System::String*) {});
    System::IAsyncResult* foreign = other->BeginInvoke(nullptr, nullptr, nullptr);
    // The refusal must leave the foreign result untouched, as its own delegate still ends it
    // without error below.
    EXPECT_EQ(Raised([&] { failing->EndInvoke(foreign); }),
              "System.ArgumentException: The IAsyncResult object provided does not match this delegate.");
    // rfind with position 0 matches only at the start, so this checks the class and leaves the
    // message open.
    EXPECT_EQ(Raised([&] { failing->EndInvoke(nullptr); }).rfind("System.ArgumentNullException", 0), 0u);
    EXPECT_EQ(Raised([&] { other->EndInvoke(foreign); }), "");
}

TEST_F(AsyncCalls, ACombinedDelegateRunsItsWholeListOnTheWorker)
{
    Recorder* target = static_cast<Recorder*>(Moxtar::TypeOf<Recorder>()->CreateInstance());
    // Combine returns the base type; the cast back holds because both operands are Callback
    // delegates.
    auto* both = static_cast<Callback*>(
        System::Delegate::Combine(Callback::Create<&Recorder::A>(target), Callback::Create<&Recorder::B>(target)));
    Recorder::s_Calls.clear();
    // EndInvoke returns once the whole list has run, so the letters can be read without a lock.
    both->EndInvoke(both->BeginInvoke(nullptr, nullptr));
    EXPECT_EQ(Recorder::s_Calls, "AB");
}

std::string gNativeCalls;
void NativeCallback(int32_t number, char* text)
{
    gNativeCalls += std::to_string(number) + ":" + (text != nullptr ? text : "null") + ";";
}
void NativeNoArguments()
{
    gNativeCalls += "called;";
}

TEST_F(AsyncCalls, ADelegateOverANativeFunctionPassesNumbersAndTextAndRefusesOtherObjects)
{
    gNativeCalls.clear();
    auto* plain = Callback::FromFunctionPointer(reinterpret_cast<void*>(&NativeNoArguments));
    plain->Invoke();
    auto* native =
        System::Action<int32_t, System::String*>::FromFunctionPointer(reinterpret_cast<void*>(&NativeCallback));
    // The string reaches the function as char* text and a null string as a null pointer, which
    // NativeCallback writes as "null".
    native->Invoke(7, u"seven"_s);
    native->Invoke(8, nullptr);
    EXPECT_EQ(gNativeCalls, "called;7:seven;8:null;");

    // Creating the delegate succeeds and the refusal comes at Invoke. It depends on the
    // parameter's type and not on the value, since even null is refused.
    auto* refused = System::Action<Recorder*>::FromFunctionPointer(reinterpret_cast<void*>(&NativeNoArguments));
    EXPECT_EQ(Raised([&] { refused->Invoke(nullptr); }),
              "System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal type 'Tests.Recorder'.");
    // A null function pointer is refused already at creation, before there is a delegate to
    // invoke.
    EXPECT_EQ(Raised([] { Callback::FromFunctionPointer(nullptr); }).rfind("System.ArgumentNullException", 0), 0u);
}
} // namespace
