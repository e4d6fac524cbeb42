#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Serialize/TransferFunctions.h"

// A player stores nothing of its own.
template<class TransferFunction>
void DirectorPlayer::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)
