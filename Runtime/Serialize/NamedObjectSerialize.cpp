/*
 * Defines the serialization entry points of NamedObject through the shared macro.
 */
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
