#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kReceiverClassID = 25; // a class the message registry knows

struct Receiver : EditorExtension
{
    static constexpr int kClassID = kReceiverClassID;
    using EditorExtension::EditorExtension;
    int GetClassID() const override { return kClassID; }
    UserListNode node{this};
};

std::vector<Object*> gReceived;
std::vector<Receiver*> gToUnlink;

Receiver* gLeavingReceiver = nullptr;

void OnMessage(Object* receiver, int, MessageData&)
{
    gReceived.push_back(receiver);
    for (Receiver* r : gToUnlink)
        r->node.Clear();
    gToUnlink.clear();
    if (receiver == gLeavingReceiver)
        gLeavingReceiver->node.Clear();
}

struct UserListMessageTest : testing::Test
{
    void SetUp() override
    {
        BuildMessageRegistry();
        RegisterMessageHandler(kReceiverClassID, kOnWillRenderObject, &OnMessage, kMessageParameterNone);
        FinalizeMessageHandlers();
        gReceived.clear();
        gLeavingReceiver = nullptr;
        for (auto& r : receivers)
        {
            r = new (AllocateObjectStorage(sizeof(Receiver), kMemBaseObject)) Receiver(kMemBaseObject);
            Object::AllocateAndAssignInstanceID(r);
            list.AddUser(r->node);
        }
    }
    void TearDown() override
    {
        list.Clear();
        for (Receiver* r : receivers)
            DeleteObject(r);
        CleanupMessageHandlerRegistry();
    }

    UserList list{nullptr};
    Receiver* receivers[4] = {};
};
} // namespace

TEST_F(UserListMessageTest, DeliversLastToFirst)
{
    list.SendMessage(kOnWillRenderObject);
    EXPECT_EQ(gReceived, (std::vector<Object*>{receivers[3], receivers[2], receivers[1], receivers[0]}));
}

TEST_F(UserListMessageTest, ReceiversMayUnlinkDuringTheSend)
{
    // The first receiver (index 3) drops the first two entries, which swaps
    // it into slot 0 and the third into slot 1: the send goes on from the
    // clamped position, reaches the moved entries, never the dropped ones,
    // and never reads past the end.
    gToUnlink = {receivers[0], receivers[1]};
    list.SendMessage(kOnWillRenderObject);
    EXPECT_EQ(gReceived, (std::vector<Object*>{receivers[3], receivers[2], receivers[3]}));
    EXPECT_EQ(list.GetSize(), 2u);
    for (size_t i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(list.GetLink(i).PeerNode()->GetIndex(), int32_t(i));
}

TEST_F(UserListMessageTest, AReceiverMayLeaveDuringTheSend)
{
    // The second entry clears its own node: the last entry, reached already,
    // moves into its slot, and the send goes on with the first.
    gLeavingReceiver = receivers[1];
    list.SendMessage(kOnWillRenderObject);
    EXPECT_EQ(gReceived, (std::vector<Object*>{receivers[3], receivers[2], receivers[1], receivers[0]}));
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_FALSE(receivers[1]->node.IsLinked());
    EXPECT_EQ(receivers[3]->node.GetIndex(), 1);
}
