#include "Classes/Sample/Turntable.h"

#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"

namespace Sample
{
using OrvexEngine::Quaternion;
using OrvexEngine::Time;
using OrvexEngine::Vector3;

void Turntable::_ctor()
{
    degreesPerSecond = 30.0f;
}

void Turntable::Start()
{
    turned = get_transform();
}

// The turn goes through the local rotation, so that a parent's rotation
// carries the turntable along.
void Turntable::Update()
{
    const Vector3 angles = turned->get_localRotation().get_eulerAngles();
    turned->set_localRotation(
        Quaternion::Euler(angles.x, angles.y + degreesPerSecond * Time::get_deltaTime(), angles.z));
}

static const auto s_Turntable = Moxtar::ClassBuilder<Turntable>(kSampleAssemblyName, "Sample", "Turntable")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("degreesPerSecond", &Turntable::degreesPerSecond)
                                    .Field("turned", &Turntable::turned, Moxtar::kFieldPrivate)
                                    .Constructor<&Turntable::_ctor>()
                                    .Method<&Turntable::Start>("Start")
                                    .Method<&Turntable::Update>("Update");
} // namespace Sample
