/*
 * Tests the registry that finds the handler for a message and a class ID. Building gives the
 * defined messages their indexes, registration adds handlers per class, and after finalizing,
 * derived classes also answer with the handlers of their bases. The fixture builds a new registry
 * for each test and removes it afterwards. The handlers append to one shared string, which shows
 * which of them ran and with what value.
 */
#include "TestSupport/LogCapture.h"

#include "Runtime/Core/Objects/MessageHandlerRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kRenderer = 25;
constexpr int kSpriteRenderer = 212;
constexpr int kComponent = 2;
constexpr int kMoxtarBehaviour = 114;
constexpr int kTransform = 4;

std::string gHandled;
// SetUp does not reset this, so a test has to set it before it asks.
bool gCanHandleAnswer = false;
int gCanHandleQuestions = 0;

// Reads an int from the data, so it has to be registered with kMessageParameterInt.
void RendererTransformChanged(Object*, int, MessageData& data)
{
    gHandled += "renderer:" + std::to_string(data.GetData<int>()) + ";";
}
void RendererLayersChanged(Object*, int, MessageData&)
{
    gHandled += "layers;";
}
void SpriteTransformChanged(Object*, int, MessageData&)
{
    gHandled += "sprite;";
}
void ComponentAdded(Object*, int, MessageData&)
{
    gHandled += "added;";
}
// Serves many messages with one function, so it tells them apart by the index it receives.
void ScriptDispatch(Object*, int messageIndex, MessageData&)
{
    gHandled += std::string("script:") + GetMessageHandlerRegistry().GetMessageName(messageIndex) + ";";
}
// Counts the questions, so that a test can tell a refusal given here from one made without asking.
bool ScriptCanHandle(Object*, int)
{
    ++gCanHandleQuestions;
    return gCanHandleAnswer;
}

struct MessageRegistryTest : testing::Test
{
    void SetUp() override
    {
        gHandled.clear();
        gCanHandleQuestions = 0;
        BuildMessageRegistry();
    }
    void TearDown() override { CleanupMessageHandlerRegistry(); }

    MessageHandlerRegistry& Registry() { return GetMessageHandlerRegistry(); }
};
} // namespace

TEST_F(MessageRegistryTest, IndexesFollowByteOrderOfNames)
{
    FinalizeMessageHandlers();
    EXPECT_EQ(Registry().m_MessageCount, 68);
    // 'F' sorts before 'O', which puts this message ahead of those starting with "On". With 68
    // messages the last index is 67.
    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    EXPECT_STREQ(Registry().GetMessageName(0), "ForceRecreateCollider");
    EXPECT_EQ(kOnWillRenderObject.messageID, 67);
    EXPECT_STREQ(Registry().GetMessageName(67), "OnWillRenderObject");
    // This message is defined but left out of the registry, so it keeps -1.
    EXPECT_EQ(kOnDestroyedComponent.messageID, -1);

    // A sample of the indexes the build gives, by definition order.
    struct Case
    {
        const MessageIdentifier& message;
        int index;
    } cases[] = {{kOnTriggerEnter, 61},
                 {kOnCollisionEnter, 17},
                 {kOnTransformChanged, 58},
                 {kOnDidAddComponent, 25},
                 {kOnAnimatorIK, 1},
                 {kOnServerInitialized, 56},
                 {kOnApplicationFocus, 4},
                 {kOnCanvasGroupChanged, 10},
                 {kOnDidModifyBillboardBounds, 31},
                 {kOnChangeAudioMixerBypassGroupEffects, 12}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.message.messageID, c.index) << c.message.messageName;
        EXPECT_EQ(Registry().MessageNameToIndex(c.message.messageName), c.index);
    }
    // 56 is the index of OnServerInitialized in the table above.
    MessageIdentifier copy = Registry().GetMessageIdentifier(56);
    EXPECT_STREQ(copy.scriptParameterName, "NetworkPlayer");
    EXPECT_EQ(Registry().GetMessageParameterKind(56), kMessageParameterInt);
    // An index of -1 has to be answered with false for each class instead of being used as a
    // position.
    for (int classID = 0; classID < Registry().m_ClassCount; ++classID)
        EXPECT_FALSE(Registry().HasMessage(kOnDestroyedComponent.messageID, classID));
}

TEST_F(MessageRegistryTest, DerivedClassesInheritAndTheNearestBaseWins)
{
    RegisterMessageHandler(kRenderer, kOnTransformChanged, &RendererTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kRenderer, kOnLayersChanged, &RendererLayersChanged, 0);
    FinalizeMessageHandlers();

    int transformChanged = kOnTransformChanged.messageID;
    EXPECT_TRUE(Registry().HasMessage(transformChanged, kSpriteRenderer));
    EXPECT_TRUE(Registry().HasMessage(kOnLayersChanged.messageID, kSpriteRenderer));
    EXPECT_FALSE(Registry().HasMessage(transformChanged, kComponent));
    MessageData data;
    data.SetData(7, kMessageParameterInt);
    // Class 212 has no handler of its own here, so the one of class 25 runs. The object may be
    // null because these handlers ignore it.
    Registry().HandleMessage(kSpriteRenderer, nullptr, transformChanged, data);
    EXPECT_EQ(gHandled, "renderer:7;");

    // Building again drops the earlier handlers. The definitions are the same, so the index in
    // transformChanged stays valid.
    BuildMessageRegistry();
    RegisterMessageHandler(kRenderer, kOnTransformChanged, &RendererTransformChanged, kMessageParameterInt);
    // A handler registered with 0 takes no parameter and is accepted even though the message
    // carries an int.
    RegisterMessageHandler(kSpriteRenderer, kOnTransformChanged, &SpriteTransformChanged, 0);
    FinalizeMessageHandlers();
    gHandled.clear();
    Registry().HandleMessage(kSpriteRenderer, nullptr, transformChanged, data);
    EXPECT_EQ(gHandled, "sprite;");
}

TEST_F(MessageRegistryTest, HandlerWithWrongParameterKindIsReportedAndDisabled)
{
    LogCapture console;
    // A parameter kind can also be a class ID: this message carries a component, so its kind is 2.
    // The handler for class 4 claims an int instead, which the report shows as 100000 != 2.
    RegisterMessageHandler(kRenderer, kOnDidAddComponent, &ComponentAdded, kComponent);
    RegisterMessageHandler(kTransform, kOnDidAddComponent, &ComponentAdded, kMessageParameterInt);
    FinalizeMessageHandlers();
    EXPECT_TRUE(Registry().HasMessage(kOnDidAddComponent.messageID, kRenderer));
    EXPECT_FALSE(Registry().HasMessage(kOnDidAddComponent.messageID, kTransform));
    EXPECT_TRUE(console.Contains("The message: OnDidAddComponent in the class with classID: 4 uses a parameter type "
                                 "that is different from the message's parameter type: 100000 != 2."));
    // Classes deriving from the mismatched one inherit the mismatch and its report.
    EXPECT_FALSE(Registry().HasMessage(kOnDidAddComponent.messageID, 224));
}

TEST_F(MessageRegistryTest, GenericHandlerTakesOnlyScriptMessages)
{
    RegisterAllMessagesHandler(kMoxtarBehaviour, &ScriptDispatch, &ScriptCanHandle);
    FinalizeMessageHandlers();
    int triggerEnter = kOnTriggerEnter.messageID;
    EXPECT_TRUE(Registry().HasMessage(triggerEnter, kMoxtarBehaviour));
    // OnTransformChanged is not a message for scripts, so the generic handler does not cover it.
    EXPECT_FALSE(Registry().HasMessage(kOnTransformChanged.messageID, kMoxtarBehaviour));

    MessageData data;
    Registry().HandleMessage(kMoxtarBehaviour, nullptr, triggerEnter, data);
    EXPECT_EQ(gHandled, "script:OnTriggerEnter;");

    gCanHandleAnswer = true;
    // For a generic handler, WillHandle passes the decision on to ScriptCanHandle, so the same
    // message gives true and then false.
    EXPECT_TRUE(Registry().WillHandle(nullptr, kMoxtarBehaviour, triggerEnter));
    gCanHandleAnswer = false;
    EXPECT_FALSE(Registry().WillHandle(nullptr, kMoxtarBehaviour, triggerEnter));
    EXPECT_EQ(gCanHandleQuestions, 2);
    // No handler exists for this message, so the answer comes without a question and the count
    // stays at 2.
    EXPECT_FALSE(Registry().WillHandle(nullptr, kMoxtarBehaviour, kOnTransformChanged.messageID));
    EXPECT_EQ(gCanHandleQuestions, 2);
}

TEST_F(MessageRegistryTest, ClassWithoutHandlersHandlesNothing)
{
    RegisterMessageHandler(kRenderer, kOnLayersChanged, &RendererLayersChanged, 0);
    FinalizeMessageHandlers();
    // Goes through all indexes to show that a handler of class 25 does not leak into class 4,
    // which does not derive from it.
    for (int message = 0; message < Registry().m_MessageCount; ++message)
    {
        EXPECT_FALSE(Registry().HasMessage(message, kTransform));
        EXPECT_FALSE(Registry().WillHandle(nullptr, kTransform, message));
    }
    EXPECT_TRUE(Registry().WillHandle(nullptr, kRenderer, kOnLayersChanged.messageID));
}

TEST_F(MessageRegistryTest, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    // Has the name of an existing message but another parameter and other options, which leads to
    // both kinds of report.
    static MessageIdentifier conflicting{"OnTriggerEnter", "Other", -1, kMessageParameterInt, 0};
    LogCapture console;
    GetDefinedMessages().push_back(&conflicting);
    BuildMessageRegistry();
    // The list of definitions is shared by the whole process, so the extra entry goes right after
    // the build; otherwise later tests would build with it.
    GetDefinedMessages().pop_back();
    EXPECT_TRUE(console.Contains("There are conflicting definitions of the message: OnTriggerEnter. The parameter of "
                                 "one message has to be the same across all definitions of that message."));
    EXPECT_TRUE(console.Contains("There are conflicting options of the message: OnTriggerEnter"));
    size_t definitionReports = 0;
    for (const std::string& line : console.Lines())
        definitionReports += line.find("conflicting definitions") != std::string::npos;
    // Contains would also accept a single report, so the matching lines are counted.
    EXPECT_EQ(definitionReports, 2u);
    EXPECT_EQ(Registry().GetMessageParameterKind(kOnTriggerEnter.messageID), 56);
    // The index belongs to the name, so the rejected definition gets the same one as
    // kOnTriggerEnter.
    EXPECT_EQ(conflicting.messageID, 61);
}

TEST_F(MessageRegistryTest, HandlerForMessageWithoutIndexIsRefusedAndReported)
{
    // Left out of the registry (kOnDestroyedComponent) or never indexed.
    static MessageIdentifier unindexed{"OnNeverIndexed", nullptr, -1, kMessageParameterNone, 0};
    const MessageIdentifier* messages[] = {&kOnDestroyedComponent, &unindexed};
    for (const MessageIdentifier* message : messages)
    {
        // A new capture for each message, so that a report for the first cannot satisfy the check
        // for the second.
        LogCapture console;
        RegisterMessageHandler(kRenderer, *message, &RendererLayersChanged, 0);
        EXPECT_TRUE(console.Contains(std::string("Cannot register a handler for the message: ") + message->messageName +
                                     " in the class with classID: 25."));
    }
    // The refused registrations must leave the registry usable for a valid one.
    RegisterMessageHandler(kRenderer, kOnLayersChanged, &RendererLayersChanged, 0);
    FinalizeMessageHandlers();
    EXPECT_TRUE(Registry().HasMessage(kOnLayersChanged.messageID, kRenderer));
}

TEST_F(MessageRegistryTest, WithoutARegistryNothingIsHandled)
{
    RegisterMessageHandler(kRenderer, kOnLayersChanged, &RendererLayersChanged, 0);
    FinalizeMessageHandlers();
    // Read while the registry exists, so the queries below use an index that was valid a moment
    // ago.
    int layersChanged = kOnLayersChanged.messageID;
    // TearDown cleans up once more after this, so a second cleanup has to be harmless.
    CleanupMessageHandlerRegistry();

    EXPECT_FALSE(Registry().HasMessage(layersChanged, kRenderer));
    EXPECT_FALSE(Registry().WillHandle(nullptr, kRenderer, layersChanged));
    EXPECT_EQ(Registry().MessageNameToIndex("OnLayersChanged"), -1);
    EXPECT_EQ(gHandled, "");
}
