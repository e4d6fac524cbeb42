#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;
class UserListNode;
struct MessageIdentifier;

// Links between an object and the objects that use it, kept on both sides so
// either side can drop a link in constant time. A UserList is owned by the used
// object; its entries point at UserListNodes (one membership of a user) or at
// other UserLists (a two-way link between lists).
class UserList
{
public:
    explicit UserList(Object* owner) : m_Owner(owner) {}
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    size_t GetSize() const { return m_Links.size(); }

    // Moves the node out of any list it is in and appends it here.
    void AddUser(UserListNode& node);
    // Links this list and `other` in both directions; a pair may be linked more than once.
    void AddLink(UserList& other);
    // Swap-remove: the last entry fills the slot and its peer learns its new index.
    void RemoveAt(size_t index);
    // Unlinks every peer, then frees the link storage.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    // Sends the message (no argument) to the owner of every peer, last entry
    // first. Receivers may remove links while it runs.
    void SendMessage(const MessageIdentifier& message);

    // The peer is a node when backIndex is -1, otherwise a list whose entry at
    // backIndex points back here.
    struct Link
    {
        void* peer;
        int32_t backIndex;

        UserList* PeerList() const { return static_cast<UserList*>(peer); }
        UserListNode* PeerNode() const { return static_cast<UserListNode*>(peer); }
        Object* PeerOwner() const;
    };
    const Link& GetLink(size_t index) const { return m_Links[index]; }

private:
    Object* m_Owner;
    dynamic_array<Link> m_Links;
};

// One membership of its owner object in another object's UserList.
class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner) {}
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    Object* GetOwner() const { return m_Owner; }
    UserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    bool IsLinked() const { return m_List != nullptr; }

    // Leaves the list it is in, if any.
    void Clear();

private:
    friend class UserList;

    Object* m_Owner;
    UserList* m_List = nullptr;
    int32_t m_Index = -1;
};
