#include "Runtime/Core/Objects/ObjectUserLinks.h"

Object* UserList::Link::PeerOwner() const
{
    return backIndex == -1 ? PeerNode()->GetOwner() : PeerList()->GetOwner();
}

void UserList::AddUser(UserListNode& node)
{
    node.Clear();
    node.m_List = this;
    node.m_Index = int32_t(m_Links.size());
    m_Links.emplace_back(Link{&node, -1});
}

void UserList::AddLink(UserList& other)
{
    // Appending here first keeps the indices right when `other` is this list.
    size_t hereIndex = m_Links.size();
    m_Links.emplace_back(Link{&other, -1});
    other.m_Links.emplace_back(Link{this, int32_t(hereIndex)});
    m_Links[hereIndex].backIndex = int32_t(other.m_Links.size() - 1);
}

void UserList::RemoveAt(size_t index)
{
    size_t last = m_Links.size() - 1;
    if (index != last)
    {
        const Link& moved = m_Links[index] = m_Links[last];
        if (moved.backIndex == -1)
            moved.PeerNode()->m_Index = int32_t(index);
        else
            moved.PeerList()->m_Links[size_t(moved.backIndex)].backIndex = int32_t(index);
    }
    m_Links.pop_back();
}

void UserList::Clear()
{
    for (const Link& link : m_Links)
    {
        if (link.backIndex == -1)
        {
            link.PeerNode()->m_List = nullptr;
            link.PeerNode()->m_Index = -1;
        }
        else if (link.peer != this)
        {
            // A link of this list to itself goes away with the storage below;
            // removing it from "the peer" would reorder the entries being walked.
            link.PeerList()->RemoveAt(size_t(link.backIndex));
        }
    }
    m_Links = dynamic_array<Link>();
}

void UserListNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(size_t(m_Index));
    m_List = nullptr;
    m_Index = -1;
}
