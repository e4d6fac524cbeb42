#include "Runtime/Managers/ManagerStandIns.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)
