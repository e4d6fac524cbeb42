#pragma once

struct ListElement;

// The place a walk over a list stands while it calls out of the walk. When
// the element it stands on leaves its list, the place moves back to the
// element before it, so the walk goes on with the elements that follow.
// The calling thread's walks are chained innermost first.
struct ListWalkCursor
{
    ListElement* at;
    ListWalkCursor* outer;
};
inline thread_local constinit ListWalkCursor* t_ListWalkCursors = nullptr;

// A link of a circular doubly linked list with a separate head record. A node
// sits in at most one list; unlinking clears both links.
struct ListElement
{
    ListElement* m_Prev = nullptr;
    ListElement* m_Next = nullptr;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        for (ListWalkCursor* cursor = t_ListWalkCursors; cursor != nullptr; cursor = cursor->outer)
        {
            if (cursor->at == this)
                cursor->at = m_Prev;
        }
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
};

// The head record of a list.
struct ListHead : ListElement
{
    ListHead() { m_Prev = m_Next = this; }
    ListHead(const ListHead&) = delete;
    ListHead& operator=(const ListHead&) = delete;

    bool IsEmpty() const { return m_Next == this; }
    void UnlinkAll()
    {
        while (!IsEmpty())
            m_Next->RemoveFromList();
    }
    ListElement* First() const { return m_Next; }
    void PushBack(ListElement& node)
    {
        node.RemoveFromList();
        node.m_Prev = m_Prev;
        node.m_Next = this;
        m_Prev->m_Next = &node;
        m_Prev = &node;
    }
    void PushFront(ListElement& node)
    {
        node.RemoveFromList();
        node.m_Prev = this;
        node.m_Next = m_Next;
        m_Next->m_Prev = &node;
        m_Next = &node;
    }
    // Moves the first node, which must exist, to the end of `other`. Unlike
    // PushBack it knows where the node sits, so the manager's run does not
    // wait on the node's links before it can go on.
    ListElement& MoveFirstTo(ListHead& other)
    {
        ListElement& node = *m_Next;
        m_Next = node.m_Next;
        m_Next->m_Prev = this;
        node.m_Prev = other.m_Prev;
        node.m_Next = &other;
        other.m_Prev->m_Next = &node;
        other.m_Prev = &node;
        return node;
    }
    // Moves the nodes that follow `after` (this head or one of its nodes),
    // in order, to the end of `other`.
    void MoveTailTo(ListElement& after, ListHead& other)
    {
        if (after.m_Next == this)
            return;
        ListElement* first = after.m_Next;
        ListElement* last = m_Prev;
        after.m_Next = this;
        m_Prev = &after;
        first->m_Prev = other.m_Prev;
        other.m_Prev->m_Next = first;
        last->m_Next = &other;
        other.m_Prev = last;
    }
    // Moves every node of `other`, in order, to the end of this list.
    void Append(ListHead& other)
    {
        if (other.IsEmpty())
            return;
        other.m_Next->m_Prev = m_Prev;
        m_Prev->m_Next = other.m_Next;
        other.m_Prev->m_Next = this;
        m_Prev = other.m_Prev;
        other.m_Prev = other.m_Next = &other;
    }
};

// A list node that points at the object that owns it.
template<class T>
struct ListNode : ListElement
{
    explicit ListNode(T* data) : m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    T* GetData() const { return m_Data; }

private:
    T* m_Data;
};
