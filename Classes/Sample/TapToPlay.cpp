/*
 * Polls the touches on each update and plays the referenced source when a new one begins, after
 * one log line at start. The builder at the end registers the field and both methods under their
 * script names.
 */
#include "Classes/Sample/TapToPlay.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
using OrvexEngine::Input;
using OrvexEngine::TouchPhase;

void TapToPlay::Start()
{
    if (source == nullptr)
        return;
    OrvexEngine::Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.TapToPlay on {0} plays {1}"),
                                           get_gameObject()->get_name(), source->get_gameObject()->get_name()));
}

void TapToPlay::Update()
{
    if (source == nullptr)
        return;
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
    {
        if (Input::GetTouch(i).get_phase() == int32_t(TouchPhase::Began))
        {
            source->Play();
            // One new touch is enough: two fingers that land in the same frame still call Play
            // once. A held or moving finger is in another phase and is passed over.
            return;
        }
    }
}

static const auto s_TapToPlay = Moxtar::ClassBuilder<TapToPlay>(kSampleAssemblyName, "Sample", "TapToPlay")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("source", &TapToPlay::source)
                                    .Method<&TapToPlay::Start>("Start")
                                    .Method<&TapToPlay::Update>("Update");
} // namespace Sample
