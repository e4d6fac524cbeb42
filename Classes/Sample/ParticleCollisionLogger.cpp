/*
 * Turns each particle collision message into one log line naming the object that received it and
 * the object passed in.
 */
#include "Classes/Sample/ParticleCollisionLogger.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
void ParticleCollisionLogger::OnParticleCollision(OrvexEngine::GameObject* other)
{
    // A null object is logged as "none", so the message still leaves its line and the number of
    // lines matches the number of messages.
    OrvexEngine::Debug::Log(Moxtar::Format(
        Moxtar::NewString(u"orvex-player: Sample.ParticleCollisionLogger on {0} met {1}"), get_gameObject()->get_name(),
        other != nullptr ? other->get_name() : Moxtar::NewString(u"none")));
}

static const auto s_ParticleCollisionLogger =
    Moxtar::ClassBuilder<ParticleCollisionLogger>(kSampleAssemblyName, "Sample", "ParticleCollisionLogger")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&ParticleCollisionLogger::OnParticleCollision>("OnParticleCollision");
} // namespace Sample
