#include "Classes/Sample/AnimatorDriver.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Format.h"

#include <cmath>

namespace Sample
{
using OrvexEngine::Animator;
using OrvexEngine::AnimatorStateInfo;
using OrvexEngine::Debug;

void AnimatorDriver::_ctor()
{
    playState = Moxtar::NewString(u"Idle");
    trigger = Moxtar::NewString(u"Swap");
    flag = Moxtar::NewString(u"Swapped");
    triggerFrame = 10;
}

void AnimatorDriver::Start()
{
    animator = GetComponent<Animator>();
    animator->Rebind();
    animator->Play(Animator::StringToHash(playState), 0, 0.0f);
}

void AnimatorDriver::Update()
{
    ++frame;
    if (frame == triggerFrame)
    {
        animator->SetTrigger(trigger);
        animator->SetBool(flag, true);
    }
    if (frame <= triggerFrame || reported)
        return;
    AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    if (state.IsName(playState))
        return;
    reported = true;
    Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.AnimatorDriver left {0} at frame {1} for "
                                                u"the state of hash {2}"),
                              playState, frame, state.get_nameHash()));
}

namespace
{
int32_t Channel(float value)
{
    return int32_t(std::lround(value * 255.0f));
}
} // namespace

void FrameProbe::OnPostRender()
{
    ++frame;
    if (pixel == nullptr)
        pixel = Moxtar::New<OrvexEngine::Texture2D>(1, 1, OrvexEngine::TextureFormat::RGB24, false);
    const float x = float(OrvexEngine::Screen::get_width() / 2);
    const float y = float(OrvexEngine::Screen::get_height() / 2);
    pixel->ReadPixels(OrvexEngine::Rect{x, y, 1.0f, 1.0f}, 0, 0);
    const OrvexEngine::Color color = pixel->GetPixelBilinear(0.5f, 0.5f);
    const int32_t r = Channel(color.r);
    const int32_t g = Channel(color.g);
    const int32_t b = Channel(color.b);
    const int32_t packed = (r << 16 | g << 8 | b) + 1;
    if (packed == shown)
        return;
    shown = packed;
    Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.FrameProbe sees ({0}, {1}, {2}) at frame {3}"),
                              r, g, b, frame));
}

static const auto s_AnimatorDriver =
    Moxtar::ClassBuilder<AnimatorDriver>(kSampleAssemblyName, "Sample", "AnimatorDriver")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Field("playState", &AnimatorDriver::playState)
        .Field("trigger", &AnimatorDriver::trigger)
        .Field("flag", &AnimatorDriver::flag)
        .Field("triggerFrame", &AnimatorDriver::triggerFrame)
        .Field("animator", &AnimatorDriver::animator, Moxtar::kFieldPrivate)
        .Field("frame", &AnimatorDriver::frame, Moxtar::kFieldPrivate)
        .Field("reported", &AnimatorDriver::reported, Moxtar::kFieldPrivate)
        .Constructor<&AnimatorDriver::_ctor>()
        .Method<&AnimatorDriver::Start>("Start")
        .Method<&AnimatorDriver::Update>("Update");

static const auto s_FrameProbe = Moxtar::ClassBuilder<FrameProbe>(kSampleAssemblyName, "Sample", "FrameProbe")
                                     .Parent<OrvexEngine::MoxtarBehaviour>()
                                     .Field("pixel", &FrameProbe::pixel, Moxtar::kFieldPrivate)
                                     .Field("shown", &FrameProbe::shown, Moxtar::kFieldPrivate)
                                     .Field("frame", &FrameProbe::frame, Moxtar::kFieldPrivate)
                                     .Method<&FrameProbe::OnPostRender>("OnPostRender");
} // namespace Sample
