#pragma once

#include "Runtime/Core/Input/InputEvent.h"

#include <cstddef>
#include <deque>

// The one queue of input events for the immediate-mode GUI: the host fills it
// before the player loop, the GUI drains it during the frame and the player
// loop empties it at the end of every frame.
class GUIEventManager
{
public:
    // Events that are never queued: the type of a fresh event and type 16.
    static constexpr int kUnqueuedType = 16;

    // Appends a copy; unqueued types are dropped.
    void QueueEvent(const InputEvent& event);
    // False on an empty queue, leaving destination as it was; otherwise moves
    // the front event into destination.
    bool GetNextEvent(InputEvent& destination);
    size_t GetEventCount() const { return m_Events.size(); }
    // Position 0 is the front; the caller keeps it below the count.
    InputEvent& GetEvent(size_t position) { return m_Events[position]; }
    // The other events keep their order.
    void RemoveEvent(size_t position);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

// Exists from the start-up pass to the clean-up pass.
GUIEventManager& GetGUIEventManager();
// Adds the queue's creation and destruction to the start-up and clean-up passes.
void RegisterGUIEventManagerStartup();
