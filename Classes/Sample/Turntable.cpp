#include "Classes/Sample/Turntable.h"

#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"

namespace Sample
{
using OrvexEngine::Input;
using OrvexEngine::Quaternion;
using OrvexEngine::Time;
using OrvexEngine::Vector3;

namespace
{
// A finger dragged across the screen's width (750 pixels on the default phone) turns it about half a turn.
constexpr float kDegreesPerPixel = 0.25f;
} // namespace

void Turntable::_ctor()
{
    degreesPerSecond = 30.0f;
}

void Turntable::Start()
{
    turned = get_transform();
}

// The turn goes through the local rotation, so that a parent's rotation
// carries the turntable along. Fingers dragged to the right turn it back.
void Turntable::Update()
{
    float dragged = 0.0f;
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
        dragged += Input::GetTouch(i).deltaPosition.x;
    const Vector3 angles = turned->get_localRotation().get_eulerAngles();
    turned->set_localRotation(Quaternion::Euler(
        angles.x, angles.y + degreesPerSecond * Time::get_deltaTime() - dragged * kDegreesPerPixel, angles.z));
}

static const auto s_Turntable = Moxtar::ClassBuilder<Turntable>(kSampleAssemblyName, "Sample", "Turntable")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("degreesPerSecond", &Turntable::degreesPerSecond)
                                    .Field("turned", &Turntable::turned, Moxtar::kFieldPrivate)
                                    .Constructor<&Turntable::_ctor>()
                                    .Method<&Turntable::Start>("Start")
                                    .Method<&Turntable::Update>("Update");
} // namespace Sample
