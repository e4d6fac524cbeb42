#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

// A concrete manager that transfers no fields of its own keeps these entry
// points and is stored under its base's root type.
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
