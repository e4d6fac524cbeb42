/*
 * Checks the messenger's state without a window: the text of a message time, when a contact counts
 * as new, and how many messages are pending. The tests start the model, then change the player's
 * level, the read marks and the delivered counts directly and ask again. Asking is not free of
 * effects, since HasNewMessages also stores the pending count it works out, so the order of the
 * calls matters.
 */
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Messenger/ChatState.h"
#include "Managed/Game/Tests/GameTestFixture.h"

namespace GameTests
{
namespace
{
using namespace Game;

using Chat = GameTest;

TEST_F(Chat, MessageTimesUseTheTwelveHourDialWithZeroKept)
{
    // The test clock starts at 9:00, so nine hours back is midnight, and each case is an offset
    // from there: 13 h 5 min reads "PM 1:05".
    const int64_t midnight = m_Clock.Seconds() - 9 * 3600;
    const std::pair<int64_t, const char*> cases[] = {
        {30 * 60, "AM 0:30"},
        {12 * 3600 + 30 * 60, "PM 12:30"},
        {13 * 3600 + 5 * 60, "PM 1:05"},
        {11 * 3600 + 59 * 60, "AM 11:59"},
    };
    for (const auto& [time, expected] : cases)
    {
        m_Clock.SetSeconds(midnight + time);
        EXPECT_EQ(Moxtar::ToUTF8(ChatState::FormatMessageTime()), expected);
    }
}

TEST_F(Chat, OpenContactsAreNewOnlyFromLevelSeven)
{
    StartModel();
    ChatState* state = RuntimeData::get_MessengerState();
    ChatContactState* boss = (*state->contacts)[0];
    ASSERT_EQ(boss->state, ChatState::kContactStateOpen);
    ASSERT_EQ(boss->messages->get_Count(), 1);
    EXPECT_EQ(boss->messages->get_Item(0)->read, 0);
    EXPECT_EQ(Moxtar::ToUTF8(boss->messages->get_Item(0)->timeText), "AM 9:00");
    PlayerData* player = RuntimeData::get_PlayerData();
    for (int32_t level : {1, 6})
    {
        player->level = level;
        EXPECT_FALSE(state->HasNewContent()) << level;
    }
    player->level = 7;
    EXPECT_TRUE(state->HasNewContent());
    boss->messages->get_Item(0)->read = 1;
    EXPECT_FALSE(state->HasNewContent());

    // Mika (contact 12) waits for the photo of character 7.
    (*player->characters)[6]->unlocked = true;
    EXPECT_TRUE(state->HasNewContent());
}

TEST_F(Chat, PendingCountIsWhatTheThreadHasNotDelivered)
{
    StartModel();
    ChatState* state = RuntimeData::get_MessengerState();
    ChatContactState* boss = (*state->contacts)[0];
    EXPECT_TRUE(boss->HasNewMessages());
    // While a message is unread the answer is yes before the thread is counted. Marking it read
    // brings the count into play: 3 messages less 1 delivered leaves 2.
    boss->messages->get_Item(0)->read = 1;
    boss->deliveredCount = 1;
    EXPECT_TRUE(boss->HasNewMessages());
    EXPECT_EQ(boss->pendingCount, 2);
    boss->deliveredCount = 3;
    EXPECT_FALSE(boss->HasNewMessages());
    EXPECT_EQ(boss->pendingCount, 0);

    // Mika (contact 12) opens at level 5 (the levels row keyed 7).
    ChatContactState* mika = FindById(state->contacts, 12);
    EXPECT_FALSE(mika->HasNewMessages());
    RuntimeData::get_PlayerData()->level = 5;
    EXPECT_TRUE(mika->HasNewMessages());
    EXPECT_EQ(mika->pendingCount, 2);
    EXPECT_FALSE(FindById(state->contacts, 15)->HasNewMessages()) << "Ren opens at level 8";
}
TEST_F(Chat, OnlyACountOfTheThreadWritesThePendingCount)
{
    StartModel();
    ChatContactState* boss = (*RuntimeData::get_MessengerState()->contacts)[0];
    ChatContactDef* definition = FindById(RuntimeData::get_ExtraTables()->contacts, boss->id);
    // 42 is a value no count of this thread gives, so finding it again proves that nothing was
    // written.
    boss->pendingCount = 42;
    EXPECT_TRUE(boss->HasNewMessages()) << "unread";
    EXPECT_EQ(boss->pendingCount, 42);

    boss->messages->get_Item(0)->read = 1;
    // With exactly 3 delivered a 0 would be stored; with 5 the stored count is left alone.
    boss->deliveredCount = 5;
    EXPECT_FALSE(boss->HasNewMessages()) << "more delivered than the thread's 3";
    EXPECT_EQ(boss->pendingCount, 42);

    // With nothing delivered, the changed selector is the one reason left for the answer to be no.
    boss->deliveredCount = 0;
    for (int32_t selector : {0, 1, -2})
    {
        definition->contactNumber = selector;
        EXPECT_FALSE(boss->HasNewMessages()) << selector;
        EXPECT_EQ(boss->pendingCount, 42) << selector;
    }
}
} // namespace
} // namespace GameTests
