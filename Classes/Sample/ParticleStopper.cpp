/*
 * Counts its own updates and, at one chosen count, stops a particle system and logs that it did.
 */
#include "Classes/Sample/ParticleStopper.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
void ParticleStopper::_ctor()
{
    stopFrame = 30;
}

void ParticleStopper::Update()
{
    // The count rises even without a system. The equality lets the stop happen once, in the
    // thirtieth Update by default; a system assigned after that frame is left running.
    if (++frame != stopFrame || system == nullptr)
        return;
    system->Stop();
    OrvexEngine::Debug::Log(Moxtar::Format(
        Moxtar::NewString(u"orvex-player: Sample.ParticleStopper stopped its systems at frame {0}"), frame));
}

static const auto s_ParticleStopper =
    Moxtar::ClassBuilder<ParticleStopper>(kSampleAssemblyName, "Sample", "ParticleStopper")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Field("system", &ParticleStopper::system)
        .Field("stopFrame", &ParticleStopper::stopFrame)
        .Field("frame", &ParticleStopper::frame, Moxtar::kFieldPrivate)
        .Constructor<&ParticleStopper::_ctor>()
        .Method<&ParticleStopper::Update>("Update");
} // namespace Sample
