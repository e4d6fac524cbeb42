#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
IMPLEMENT_MATCHING_READER_SERIALIZE(NamedObject)
