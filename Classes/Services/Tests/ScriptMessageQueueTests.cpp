/*
 * Checks the queue that carries messages from plugin code to script methods, addressed by object
 * name and method name. Posting only stores a copy, from whichever thread; DeliverAll later looks
 * up the object, converts the argument to a script object and calls the method. Receivers write to
 * a script log and failed deliveries print to the console, and the tests read these two to see
 * what ran and in which order. Argument conversion and copying are also tested directly, without
 * the queue.
 */
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Services/ScriptMessageQueue.h"

#include "Platform/Moxtar/String.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

class AdReceiver : public BehaviourScripts::EngineMoxtarBehaviour
{
public:
    void OnBanner(System::String* text) { BehaviourScripts::Log("OnBanner " + Moxtar::ToUTF8(text)); }
    // Posts on the main thread from inside the delivery pass, as a bridge does.
    void Repost(System::String* text)
    {
        // Logged before posting, so the log shows this handler ahead of the message it causes.
        BehaviourScripts::Log("Repost " + Moxtar::ToUTF8(text));
        PluginSendMessage("ADManager", "OnBanner", ("again " + Moxtar::ToUTF8(text)).c_str());
    }
};
// Has no OnBanner, which gives the tests an object that is found but cannot take the message.
class OtherReceiver : public BehaviourScripts::EngineMoxtarBehaviour
{
public:
    void Unrelated() {}
};

// Built during static initialisation, before a test runs. The method names given here are the
// strings the tests post to.
const auto s_AdReceiver = Moxtar::ClassBuilder<AdReceiver>("BehaviourTestGame.dll", "HostServicesTests", "AdReceiver")
                              .Parent<BehaviourScripts::EngineMoxtarBehaviour>()
                              .Method<&AdReceiver::OnBanner>("OnBanner")
                              .Method<&AdReceiver::Repost>("Repost");
const auto s_OtherReceiver =
    Moxtar::ClassBuilder<OtherReceiver>("BehaviourTestGame.dll", "HostServicesTests", "OtherReceiver")
        .Parent<BehaviourScripts::EngineMoxtarBehaviour>()
        .Method<&OtherReceiver::Unrelated>("Unrelated");

class ScriptMessageQueueTest : public BehaviourScripts::BehaviourTest
{
protected:
    void SetUp() override
    {
        // The look-up by name walks the active game object lists.
        GameObject::InitializeClass();
        // The game object class is set up before the base fixture and, in TearDown, cleaned up
        // after it, so it is there for as long as the base fixture may hold objects.
        BehaviourTest::SetUp();
        // The queue is global. Leftover messages are flushed first and the console is cleared
        // second, because the flush may itself print failure lines.
        GetScriptMessageQueue().DeliverAll();
        m_Console.Clear();
    }
    void TearDown() override
    {
        BehaviourTest::TearDown();
        GameObject::CleanupClass();
    }
};

// The number itself counts as a level: one level is the bare integer, three levels are the integer
// inside two arrays.
ScriptMessageArgument NestedInt(int levels, int32_t value)
{
    ScriptMessageArgument argument;
    argument.kind = ScriptMessageArgument::kInt;
    argument.intValue = value;
    for (int level = 1; level < levels; ++level)
    {
        ScriptMessageArgument array;
        array.kind = ScriptMessageArgument::kArray;
        array.arrayValue.push_back(argument);
        argument = array;
    }
    return argument;
}

// The object at the bottom of single-element arrays, `levels` deep in all.
System::Object* Innermost(System::Object* object, int levels)
{
    // Takes one step fewer than `levels`, since the starting object is the first level. A null on
    // the way ends the walk and is returned, so a missing level can be tested without a crash.
    for (int level = 1; level < levels && object != nullptr; ++level)
        object = ScriptArrayGetReference(static_cast<ScriptArray*>(object), 0);
    return object;
}

TEST_F(ScriptMessageQueueTest, MessagePostedFromAnotherThreadArrivesAtTheNextDeliveryInPostingOrder)
{
    AddScript<AdReceiver>(MakeObject("ADManager"));
    // Drops whatever adding the script has logged, so that the checks see just the messages.
    TakeLog();
    std::thread poster([] {
        PluginSendMessage("ADManager", "OnBanner", "ok");
        PluginSendMessage("ADManager", "OnBanner", "second");
    });
    // After the join both posts are complete, so the empty log below proves that posting does not
    // call the receiver.
    poster.join();
    EXPECT_EQ(TakeLog(), Strings{});
    EXPECT_EQ(GetScriptMessageQueue().GetMessageCount(), 2u);

    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(TakeLog(), (Strings{"OnBanner ok", "OnBanner second"}));
    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(TakeLog(), Strings{});
}

TEST_F(ScriptMessageQueueTest, FailedMessagesPrintTheirLineAndAreDropped)
{
    GameObject& inactive = MakeObject("Inactive");
    AddScript<AdReceiver>(inactive);
    inactive.SetActive(false);
    GameObject& other = MakeObject("Other");
    AddScript<OtherReceiver>(other);
    // Two scripts without the method still give one line, since the failure is reported per
    // message and not per script.
    AddScript<OtherReceiver>(other);
    PluginSendMessage("Missing", "OnBanner", "x");
    // Null names are stored as empty strings, which explains the double space in the second
    // expected line.
    PluginSendMessage(nullptr, nullptr, nullptr);
    PluginSendMessage("Inactive", "OnBanner", "x");
    PluginSendMessage("Other", "OnBanner", "x");

    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(GetScriptMessageQueue().GetMessageCount(), 0u);
    EXPECT_EQ(m_Console.Lines(),
              (Strings{"SendMessage: object Missing not found!\n", "SendMessage: object  not found!\n",
                       "SendMessage: object Inactive not found!\n",
                       "SendMessage: object Other does not have receiver for function OnBanner!\n"}))
        << m_Console.Text();

    // Not retried once the object becomes active.
    inactive.SetActive(true);
    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(TakeLog(), Strings{});
}

TEST_F(ScriptMessageQueueTest, AppendedMessagesAreCopiesQueuedInTheirOrder)
{
    AddScript<AdReceiver>(MakeObject("ADManager"));
    TakeLog();
    PluginSendMessage("ADManager", "OnBanner", "first");
    ScriptMessageArgument text;
    text.kind = ScriptMessageArgument::kString;
    ScriptMessage messages[2];
    // The same argument is reused for both messages. This works because Init copies it: setting
    // "b" later leaves the first message at "a".
    text.stringValue = "a";
    messages[0].Init("ADManager", "OnBanner", text);
    text.stringValue = "b";
    messages[1].Init("ADManager", "OnBanner", text);
    GetScriptMessageQueue().Append(2, messages);
    // Changes the caller's array after Append, to show that the queue holds copies of its own.
    messages[0].argument.stringValue = "changed";
    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(TakeLog(), (Strings{"OnBanner first", "OnBanner a", "OnBanner b"}));
}

TEST_F(ScriptMessageQueueTest, MessagePostedByAReceiverIsDeliveredInTheSamePass)
{
    AddScript<AdReceiver>(MakeObject("ADManager"));
    TakeLog();
    // Repost adds to the queue while DeliverAll is working through it, so the pass has to cope
    // with a queue that grows under it and go on until it is empty.
    PluginSendMessage("ADManager", "Repost", "one");
    GetScriptMessageQueue().DeliverAll();
    EXPECT_EQ(TakeLog(), (Strings{"Repost one", "OnBanner again one"}));
}

TEST_F(ScriptMessageQueueTest, ArgumentsConvertByKindDownToTheNestingBound)
{
    ScriptMessageArgument none;
    EXPECT_EQ(none.ToScriptObject(), nullptr);

    ScriptMessageArgument number;
    number.kind = ScriptMessageArgument::kFloat;
    number.floatValue = 2.5f;
    EXPECT_EQ(Moxtar::Unbox<float>(number.ToScriptObject()), 2.5f);

    ScriptMessageArgument text;
    text.kind = ScriptMessageArgument::kString;
    // The length is given explicitly because of the zero byte inside; a conversion that stopped at
    // the terminator would yield just "a".
    text.stringValue = std::string("a\0b", 3);
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::String*>(text.ToScriptObject())), std::string("a\0b", 3));

    ScriptMessageArgument mixed;
    mixed.kind = ScriptMessageArgument::kArray;
    // Element 0 keeps its default kind and becomes a null reference, yet it still takes its place,
    // so the 7 stays at index 1.
    mixed.arrayValue.resize(2);
    mixed.arrayValue[1] = NestedInt(1, 7);
    auto* array = static_cast<ScriptArray*>(mixed.ToScriptObject());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(ScriptArrayLength(array), 2);
    EXPECT_EQ(ScriptArrayGetReference(array, 0), nullptr);
    EXPECT_EQ(Moxtar::Unbox<int32_t>(ScriptArrayGetReference(array, 1)), 7);

    // Ten levels are nine arrays around the number, and the number still arrives.
    System::Object* ten = Innermost(NestedInt(10, 42).ToScriptObject(), 10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(Moxtar::Unbox<int32_t>(ten), 42);
    // Eleven levels are ten arrays around the number. Nine steps reach the tenth array, which
    // exists; the tenth step reads its element, which is null because the number lies beyond the
    // bound.
    System::Object* eleven = NestedInt(11, 42).ToScriptObject();
    EXPECT_NE(Innermost(eleven, 10), nullptr);
    EXPECT_EQ(Innermost(eleven, 11), nullptr);
}

TEST(ScriptMessageCopies, CopiesAreDeepAndNullNamesAreEmpty)
{
    ScriptMessageArgument nested = NestedInt(3, 5);
    ScriptMessage message;
    message.Init(nullptr, "Method", nested);
    // Changes the innermost value of the source two arrays down. A copy that shared any level
    // would now show 6 instead of 5.
    nested.arrayValue[0].arrayValue[0].intValue = 6;
    EXPECT_EQ(message.objectName, "");
    EXPECT_EQ(message.methodName, "Method");
    EXPECT_EQ(message.argument.arrayValue[0].arrayValue[0].intValue, 5);
}
} // namespace
