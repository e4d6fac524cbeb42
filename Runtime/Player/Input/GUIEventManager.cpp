/*
 * Keeps a single first-in, first-out queue of GUI input events, which the start-up callback
 * creates and the clean-up callback destroys.
 */
#include "Runtime/Player/Input/GUIEventManager.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

namespace
{
GUIEventManager* gGUIEventManager = nullptr;

void CreateGUIEventManager(void*)
{
    // A repeated start-up keeps the existing queue and its events.
    if (gGUIEventManager == nullptr)
        gGUIEventManager = NewWithLabel<GUIEventManager>(kMemInput);
}

void DestroyGUIEventManager(void*)
{
    DeleteWithLabel(gGUIEventManager, kMemInput);
    // Cleared so that a later start-up creates a new queue.
    gGUIEventManager = nullptr;
}
} // namespace

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.m_Type != InputEvent::kDefaultType && event.m_Type != kUnqueuedType)
        m_Events.push_back(event);
}

bool GUIEventManager::GetNextEvent(InputEvent& destination)
{
    if (m_Events.empty())
        return false;
    destination = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEvent(size_t position)
{
    // A position past the end is ignored, whereas GetEvent does not check.
    if (position < m_Events.size())
        m_Events.erase(m_Events.begin() + std::ptrdiff_t(position));
}

GUIEventManager& GetGUIEventManager()
{
    // Valid only between start-up and clean-up.
    return *gGUIEventManager;
}

void RegisterGUIEventManagerStartup()
{
    RegisterStartupCleanupCallbacks(&CreateGUIEventManager, &DestroyGUIEventManager, 0, nullptr);
}
