#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Sample
{
// The player's sample script: turns its game object about the up axis by a
// serialized speed, and further by the sideways movement of the fingers on
// the screen, so that a run shows script code driven from the data and from
// the player's input.
class Turntable : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor();
    void Start();
    void Update();

    float degreesPerSecond;         // public float degreesPerSecond = 30;
    OrvexEngine::Transform* turned; // private Transform turned;
};

// The assembly of the player's own script classes.
inline constexpr const char* kSampleAssemblyName = "Sample.dll";
} // namespace Sample
