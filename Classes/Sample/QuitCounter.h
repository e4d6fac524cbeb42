#pragma once

#include "Managed/OrvexEngine/Component.h"

namespace Sample
{
// Counts the runs that ended: when it starts it reports the count the player
// preferences hold, and on the quit message it stores one more without
// saving, so that only the player's shutdown writes the count out.
class QuitCounter : public OrvexEngine::MoxtarBehaviour
{
public:
    void Start();
    void OnApplicationQuit();
};
} // namespace Sample
