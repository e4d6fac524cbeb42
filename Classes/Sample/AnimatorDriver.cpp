/*
 * Two script behaviours that log what a run does: one pushes an Animator out of its first state
 * and reports where it lands, the other watches one pixel for colour changes. Start caches the
 * animator that Update then works on, and Update counts its own calls to time both the parameter
 * change and the single report. The builders at the end register both classes with their fields
 * and messages.
 */
#include "Classes/Sample/AnimatorDriver.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Classes/Sample/ScreenPixel.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Format.h"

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
    // Without an animator the script stops here with a null reference
    // exception, as script code does.
    Moxtar::NotNull(animator)->Rebind();
    // The state is found by the hash of its name and entered at its beginning, on layer 0, the
    // same layer that Update reads back.
    animator->Play(Animator::StringToHash(playState), 0, 0.0f);
}

void AnimatorDriver::Update()
{
    ++frame;
    // The count is raised before this test, so the default of 10 fires in the tenth Update. A
    // triggerFrame of 0 or less is not matched, and the state is then watched from the first call.
    if (frame == triggerFrame)
    {
        Moxtar::NotNull(animator)->SetTrigger(trigger);
        animator->SetBool(flag, true);
    }
    // The trigger's own frame is left out too: with the default, the first state read comes at
    // frame 11. Once reported is set, the animator is no longer queried.
    if (frame <= triggerFrame || reported)
        return;
    AnimatorStateInfo state = Moxtar::NotNull(animator)->GetCurrentAnimatorStateInfo(0);
    // Still in the starting state, so the next Update looks again.
    if (state.IsName(playState))
        return;
    reported = true;
    // Only the starting state's name is known here, so the new state is given by its hash.
    Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.AnimatorDriver left {0} at frame {1} for "
                                                u"the state of hash {2}"),
                              playState, frame, state.get_nameHash()));
}

void FrameProbe::OnPostRender()
{
    // Counts the renders of this camera, not the script's updates.
    ++frame;
    const float x = float(OrvexEngine::Screen::get_width() / 2);
    const float y = float(OrvexEngine::Screen::get_height() / 2);
    const ScreenPixel seen = ReadScreenPixel(pixel, x, y);
    // Packed colours start at 1, so the first read differs from a shown of 0 and is reported even
    // when black: (0, 0, 0) packs to 1.
    if (seen.Packed() == shown)
        return;
    shown = seen.Packed();
    Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.FrameProbe sees ({0}, {1}, {2}) at frame {3}"),
                              seen.r, seen.g, seen.b, frame));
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

// No constructor is registered: the code counts on pixel starting as null, and on shown and frame
// starting at 0.
static const auto s_FrameProbe = Moxtar::ClassBuilder<FrameProbe>(kSampleAssemblyName, "Sample", "FrameProbe")
                                     .Parent<OrvexEngine::MoxtarBehaviour>()
                                     .Field("pixel", &FrameProbe::pixel, Moxtar::kFieldPrivate)
                                     .Field("shown", &FrameProbe::shown, Moxtar::kFieldPrivate)
                                     .Field("frame", &FrameProbe::frame, Moxtar::kFieldPrivate)
                                     .Method<&FrameProbe::OnPostRender>("OnPostRender");
} // namespace Sample
