#pragma once

#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Component.h"

namespace Sample
{
// The player's sound sample: the audio source it names plays its clip from
// the start each time a finger touches the screen, so that a run shows sound
// started by the player's input. It reports itself when it starts with a
// source, so that a run tells data without one apart.
class TapToPlay : public OrvexEngine::MoxtarBehaviour
{
public:
    void Start();
    void Update();

    OrvexEngine::AudioSource* source; // public AudioSource source;
};
} // namespace Sample
