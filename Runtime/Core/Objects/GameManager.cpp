#include "Runtime/Core/Objects/GameManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions.h"

void GameManager::CleanupBeforeDelete()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (GetManagerPtrFromContext(slot) == this)
            SetManagerPtrInContext(slot, nullptr);
    }
}

const char* GlobalGameManager::GetName() const
{
    return GetObjectClassName(*this);
}

const char* LevelGameManager::GetName() const
{
    return GetObjectClassName(*this);
}

Object* GetGameManagerIfExists(int slot)
{
    return GetManagerPtrFromContext(slot);
}

// A concrete manager that transfers no fields of its own keeps these entry
// points and is stored under its base's root type.
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
