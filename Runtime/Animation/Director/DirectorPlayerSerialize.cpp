/*
 * Supplies the definitions behind the serialize declarations in DirectorPlayer's class.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)
