#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
IMPLEMENT_MATCHING_READER_SERIALIZE(TimeManager)
