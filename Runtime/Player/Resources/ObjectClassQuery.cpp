/*
 * Looks among the live objects first and asks the persistent manager second, so an object in
 * memory answers for itself.
 */
#include "Runtime/Player/Resources/ObjectClassQuery.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

int ObjectClassID(InstanceID instanceID)
{
    if (Object* object = FindLiveObject(instanceID))
        return object->GetClassID();
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->GetStoredClassID(instanceID) : -1;
}
