/*
 * Checks how script exceptions travel through the runtime by two routes: InvokeMethod hands one
 * back through its out parameter and returns null, while Throw raises a C++ ManagedException whose
 * Get yields the script object. The tests compare class, message, inner exception and stack text,
 * and expect an empty CaptureStackTrace as the sign that no frame is left behind. One test
 * allocates and collects while an exception is being handled, and the last one looks at the
 * constructors of an engine exception.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

using namespace TestScripts;
using Moxtar::TypeOf;

namespace
{
class Exceptions : public RuntimeTest
{
};

TEST_F(Exceptions, InvokeCatchesScriptExceptionsWithMessageAndShadowStack)
{
    Animal* animal = static_cast<Animal*>(TypeOf<Animal>()->CreateInstance());
    System::Exception* exception = nullptr;
    System::Object* result =
        Moxtar::InvokeMethod(TypeOf<Animal>()->FindOwnMethod("Fail", 0), animal, nullptr, &exception);
    EXPECT_EQ(result, nullptr);
    // The lines below read through the pointer, so the test ends here if no exception came back.
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), TypeOf<System::InvalidOperationException>());
    EXPECT_EQ(Moxtar::ToUTF8(exception->get_Message()), "animal failure");
    // The trace holds a single frame ended by a newline; ToString gives class and message without
    // it.
    EXPECT_EQ(Moxtar::ToUTF8(exception->get_StackTrace()), "Tests.Animal:Fail ()\n");
    EXPECT_EQ(Moxtar::ToUTF8(exception->ToString()), "System.InvalidOperationException: animal failure");
    EXPECT_EQ(Moxtar::ToUTF8(Moxtar::CaptureStackTrace()), "") << "the shadow stack unwinds with the exception";
}

TEST_F(Exceptions, ScriptCodeCatchesByClassAndKeepsTheInnerException)
{
    System::Exception* inner = Moxtar::NewException(TypeOf<System::FormatException>(), u"inner"_s);
    try
    {
        Moxtar::Throw<System::ArgumentNullException>(u"outer"_s, inner);
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        // ArgumentNullException derives from ArgumentException, so the cast succeeds just as a
        // catch by base class would.
        auto* caught = dynamic_cast<System::ArgumentException*>(thrown.Get());
        ASSERT_NE(caught, nullptr);
        EXPECT_EQ(caught->get_InnerException(), inner);
    }
}

TEST_F(Exceptions, ThrownExceptionSurvivesCollectionWhileInFlight)
{
    try
    {
        Moxtar::Throw<System::InvalidOperationException>(Moxtar::NewString("kept alive"));
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        // Three rounds of 10000 strings, each followed by a collection, give freed memory the
        // chance to be reused, so a message reclaimed too early would hardly read back whole.
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 10000; ++j)
                Moxtar::NewString("garbage");
            Moxtar::CollectGarbage();
        }
        EXPECT_EQ(Moxtar::ToUTF8(thrown.Get()->get_Message()), "kept alive");
    }
}

// Calls refused before the method runs come back as the exception they
// raise, with nothing left on the shadow stack.
TEST_F(Exceptions, RefusedCallsRaiseBeforeTheMethodRuns)
{
    const Moxtar::Method openGeneric{"Open", TypeOf<Animal>(), nullptr, {}, true, true, {}, nullptr};
    Animal* animal = static_cast<Animal*>(TypeOf<Animal>()->CreateInstance());
    const struct
    {
        const Moxtar::Method* method;
        System::Object* target;
        Moxtar::Class* raised;
    } cases[] = {
        {TypeOf<Animal>()->FindOwnMethod("Speak", 0), nullptr, TypeOf<System::NullReferenceException>()},
        {&openGeneric, animal, TypeOf<System::InvalidOperationException>()},
    };
    for (const auto& call : cases)
    {
        // Starts at null for each call, so that one case's exception cannot pass for the next
        // one's.
        System::Exception* exception = nullptr;
        EXPECT_EQ(Moxtar::InvokeMethod(call.method, call.target, nullptr, &exception), nullptr);
        ASSERT_NE(exception, nullptr) << call.method->m_Name;
        EXPECT_EQ(exception->GetClass(), call.raised) << call.method->m_Name;
        EXPECT_EQ(Moxtar::ToUTF8(Moxtar::CaptureStackTrace()), "");
    }
}

TEST_F(Exceptions, EngineExceptionConstructorsSetItsErrorCode)
{
    using OrvexEngine::OrvexException;
    System::Exception* inner = Moxtar::NewException(TypeOf<System::FormatException>(), u"inner"_s);
    OrvexException* made[] = {Moxtar::New<OrvexException>(), Moxtar::New<OrvexException>(u"broken"_s),
                              Moxtar::New<OrvexException>(u"broken"_s, inner)};
    for (OrvexException* exception : made)
        EXPECT_EQ(exception->get_HResult(), -2147467261);
    EXPECT_FALSE(System::String::IsNullOrEmpty(made[0]->get_Message()));
    EXPECT_EQ(Moxtar::ToUTF8(made[1]->get_Message()), "broken");
    EXPECT_EQ(made[2]->get_InnerException(), inner);
    // Parameter indexes start at zero, so index 1 is the inner exception of the two-argument
    // constructor.
    EXPECT_EQ(TypeOf<OrvexException>()->FindOwnMethod(".ctor", 2)->GetParameterType(1), TypeOf<System::Exception>());
}
} // namespace
