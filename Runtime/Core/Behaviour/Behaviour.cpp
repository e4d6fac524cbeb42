/*
 * Turns enabling, loading and deactivation into calls of AddToManager and RemoveFromManager, with
 * m_IsAddedToManager deciding whether a call is due.
 */
#include "Runtime/Core/Behaviour/Behaviour.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Serialize/TransferFunctions.h"

bool Behaviour::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void Behaviour::SetEnabled(bool value)
{
    if (value == GetEnabled())
        return;
    m_Enabled = value;
    UpdateManagerMembership(IsGameObjectActive());
}

void Behaviour::UpdateManagerMembership(bool active)
{
    const bool wanted = active && GetEnabled();
    if (wanted && !IsAddedToManager())
    {
        // Set before the virtual call, so a nested update made from inside AddToManager does not
        // add the behaviour twice.
        m_IsAddedToManager = 1;
        AddToManager();
    }
    else if (!wanted && IsAddedToManager())
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    UpdateManagerMembership(IsGameObjectActive());
}

void Behaviour::Deactivate(int mode)
{
    Component::Deactivate(mode);
    // Ignores m_Enabled and leaves it as it is, so a later UpdateManagerMembership(true) can add
    // the behaviour again.
    if (IsAddedToManager())
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
