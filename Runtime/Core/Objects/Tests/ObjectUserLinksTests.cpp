/*
 * Tests the links between user lists and their nodes or other lists, where each side stores its
 * position in the other. Removing an entry moves the last one into the gap, so the moved entry's
 * peer has to learn its new index. The tests add, move and remove links and then let
 * ExpectConsistent follow every entry to its peer and back.
 */
#include "Runtime/Core/Objects/ObjectUserLinks.h"

#include <gtest/gtest.h>

namespace
{
// Checks the two-way invariant of every entry of the list.
void ExpectConsistent(const UserList& list)
{
    for (size_t i = 0; i < list.GetSize(); ++i)
    {
        const UserList::Link& link = list.GetLink(i);
        // -1 marks an entry whose peer is a node, which stores the list and index itself.
        // Otherwise the peer is a list, and backIndex is the slot there that must point back here.
        if (link.backIndex == -1)
        {
            EXPECT_EQ(link.PeerNode()->GetList(), &list) << "entry " << i;
            EXPECT_EQ(link.PeerNode()->GetIndex(), int32_t(i)) << "entry " << i;
        }
        else
        {
            const UserList::Link& back = link.PeerList()->GetLink(size_t(link.backIndex));
            EXPECT_EQ(back.peer, &list) << "entry " << i;
            EXPECT_EQ(back.backIndex, int32_t(i)) << "entry " << i;
        }
    }
}

struct UserLinksTest : testing::Test
{
    UserList list{nullptr};
    UserListNode a{nullptr}, b{nullptr}, c{nullptr};
};
} // namespace

TEST_F(UserLinksTest, RemoveFirstOfThreeMovesLastIntoSlot)
{
    list.AddUser(a);
    list.AddUser(b);
    list.AddUser(c);
    // Slot 0 becomes free, so c moves there from slot 2 while b stays in slot 1.
    a.Clear();
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.GetLink(0).peer, &c);
    EXPECT_EQ(c.GetIndex(), 0);
    EXPECT_EQ(b.GetIndex(), 1);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(a.GetIndex(), -1);
    ExpectConsistent(list);

    b.Clear(); // the last entry: nothing moves
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(c.GetIndex(), 0);
    ExpectConsistent(list);
}

TEST_F(UserLinksTest, AddUserMovesNodeFromItsOldList)
{
    UserList other{nullptr};
    other.AddUser(a);
    other.AddUser(b);
    list.AddUser(c);
    list.AddUser(a);
    EXPECT_EQ(other.GetSize(), 1u);
    // Taking a out of the other list moved b from slot 1 to slot 0.
    EXPECT_EQ(b.GetIndex(), 0);
    EXPECT_EQ(a.GetList(), &list);
    EXPECT_EQ(a.GetIndex(), 1);
    ExpectConsistent(list);
    ExpectConsistent(other);

    list.AddUser(a); // re-adding to the same list keeps one entry
    EXPECT_EQ(list.GetSize(), 2u);
    ExpectConsistent(list);
}

TEST_F(UserLinksTest, ListToListLinksSurviveSwapRemoval)
{
    UserList x{nullptr}, y{nullptr};
    list.AddLink(x);
    list.AddLink(y);
    list.AddLink(x); // the same pair twice
    x.AddUser(a);
    ExpectConsistent(list);
    ExpectConsistent(x);

    // The second link to x moves from slot 2 to slot 0, so the matching entry in x must change its
    // backIndex from 2 to 0.
    list.RemoveAt(0); // drops this side only; the peer's fix-up is the caller's
    x.RemoveAt(0);
    ExpectConsistent(list);
    ExpectConsistent(x);
    ExpectConsistent(y);
}

TEST_F(UserLinksTest, ClearUnlinksNodesAndPeerLists)
{
    UserList other{nullptr}, third{nullptr};
    third.AddLink(other);
    list.AddUser(a);
    list.AddLink(other);
    list.AddLink(list); // a link to itself goes with the list
    other.AddUser(b);
    list.Clear();

    EXPECT_EQ(list.GetSize(), 0u);
    EXPECT_FALSE(a.IsLinked());
    // The link from third and the node b remain.
    ASSERT_EQ(other.GetSize(), 2u);
    for (size_t i = 0; i < other.GetSize(); ++i)
        EXPECT_NE(other.GetLink(i).peer, &list);
    ExpectConsistent(other);
    ExpectConsistent(third);
}
