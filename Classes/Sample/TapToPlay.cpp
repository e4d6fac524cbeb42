#include "Classes/Sample/TapToPlay.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Sample
{
using OrvexEngine::Input;
using OrvexEngine::TouchPhase;

void TapToPlay::Update()
{
    if (source == nullptr)
        return;
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
    {
        if (Input::GetTouch(i).get_phase() == int32_t(TouchPhase::Began))
        {
            source->Play();
            return;
        }
    }
}

static const auto s_TapToPlay = Moxtar::ClassBuilder<TapToPlay>(kSampleAssemblyName, "Sample", "TapToPlay")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("source", &TapToPlay::source)
                                    .Method<&TapToPlay::Update>("Update");
} // namespace Sample
