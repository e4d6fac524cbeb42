/*
 * Defines the serialization entry points of TimeManager and Behaviour through the shared macro.
 */
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Serialize/SceneGraph/SceneGraphSerialize.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
