/*
 * Forwards both directions of the lookup between instance IDs and file locations to the installed
 * hooks, and answers null itself when the input is null or the hook is missing.
 */
#include "Runtime/Serialize/PersistentLocation.h"

void InstanceIDToPersistentLocation(InstanceID instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (instanceID == 0 || gPersistentLocationHooks.InstanceIDToLocation == nullptr)
        return;
    if (!gPersistentLocationHooks.InstanceIDToLocation(instanceID, &fileID, &pathID))
    {
        // Whatever a failing hook left in the outputs is overwritten, keeping (0, 0) as the null
        // form.
        fileID = 0;
        pathID = 0;
    }
}

InstanceID PersistentLocationToInstanceID(int32_t fileID, int64_t pathID)
{
    if (pathID == 0 || gPersistentLocationHooks.LocationToInstanceID == nullptr)
        return 0;
    return gPersistentLocationHooks.LocationToInstanceID(fileID, pathID);
}
