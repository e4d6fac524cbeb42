/*
 * Implements TagManager's serialization through the object macro, with the transfer functions
 * included.
 */
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
