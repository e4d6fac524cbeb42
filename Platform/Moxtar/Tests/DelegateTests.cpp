#include "Platform/Moxtar/Tests/TestScripts.h"

using namespace TestScripts;

namespace
{
class Recorder : public System::Object
{
public:
    void A() { s_Calls += 'A'; }
    void B() { s_Calls += 'B'; }
    void C() { s_Calls += 'C'; }
    static inline std::string s_Calls;
};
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
        RuntimeTest::SetUp();
        m_Target = static_cast<Recorder*>(Moxtar::TypeOf<Recorder>()->CreateInstance());
    }

    // Each letter is a fresh delegate of that method; "" is null.
    System::Delegate* Build(const std::string& letters)
    {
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
        if (delegate != nullptr)
            static_cast<Callback*>(delegate)->Invoke();
        return Recorder::s_Calls;
    }

    Recorder* m_Target = nullptr;
};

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
    EXPECT_EQ(System::Delegate::Combine(a, nullptr), a);
    EXPECT_EQ(System::Delegate::Combine(nullptr, a), a);
    EXPECT_EQ(System::Delegate::Combine(nullptr, nullptr), nullptr);
    EXPECT_EQ(Calls(Build("ABC")), "ABC");
    EXPECT_EQ(Calls(System::Delegate::Combine(Build("AB"), Build("BA"))), "ABBA");
    EXPECT_TRUE(Build("ABC")->Equals(Build("ABC")));
    EXPECT_FALSE(Build("ABC")->Equals(Build("ACB")));
}

TEST_F(Delegates, RemoveFollowsTheOrderRules)
{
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
        EXPECT_EQ(Calls(result), test.expected) << test.source << " - " << test.value;
        EXPECT_EQ(result == nullptr, std::string(test.expected).empty()) << test.source << " - " << test.value;
    }
}

TEST_F(Delegates, RemovalLeavingOneEntryGivesThatDelegateAndNoMatchGivesTheSource)
{
    System::Delegate* c = Single('C');
    System::Delegate* source = System::Delegate::Combine(Build("AB"), c);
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
    System::Delegate* first = System::Delegate::CreateDelegate(Moxtar::TypeOf<Callback>(), m_Target, b);
    System::Delegate* second = System::Delegate::CreateDelegate(Moxtar::TypeOf<Callback>(), m_Target, b);
    EXPECT_EQ(Calls(System::Delegate::Combine(Single('A'), first)), "AB");
    EXPECT_EQ(System::Delegate::Remove(first, second), nullptr);
    EXPECT_EQ(first->get_Method(), b);
    EXPECT_EQ(first->get_Target(), m_Target);
}
} // namespace
