#pragma once

// Walking the audio subsystem's intrusive lists.

#include "Runtime/Core/Behaviour/BehaviourListNode.h"

template<class T>
T* DataOf(ListElement* element)
{
    return static_cast<ListNode<T>*>(element)->GetData();
}

// Runs visit on every element of the list; an element may leave the list
// while it is visited.
template<class T, class Visit>
void ForEachInList(ListHead& list, Visit&& visit)
{
    for (ListElement* element = list.First(); element != &list;)
    {
        ListElement* next = element->m_Next;
        visit(*DataOf<T>(element));
        element = next;
    }
}
