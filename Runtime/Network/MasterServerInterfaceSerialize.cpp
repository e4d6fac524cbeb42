/*
 * Generates the serialization members of MasterServerInterface through the macro alone.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)
