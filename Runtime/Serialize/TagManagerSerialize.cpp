#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
IMPLEMENT_MATCHING_READER_SERIALIZE(TagManager)
