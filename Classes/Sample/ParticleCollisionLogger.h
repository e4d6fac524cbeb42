#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace Sample
{
// Reports each "OnParticleCollision" its game object receives, with the
// other game object's name, so that a run shows which objects the frame's
// particle collisions reached and how often.
class ParticleCollisionLogger : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnParticleCollision(OrvexEngine::GameObject* other);
};
} // namespace Sample
