#pragma once

#include "Runtime/Core/Modules/PlayerLoopHooks.h"

// The nine player-loop slots the director manager fills, in the order the
// loop reaches them.
inline constexpr PlayerLoopHooks::Hook PlayerLoopHooks::*kDirectorLoopSlots[] = {
    &PlayerLoopHooks::DirectorPrepareFrameHook, &PlayerLoopHooks::DirectorFixedStepHook,
    &PlayerLoopHooks::DirectorPhase0Hook,       &PlayerLoopHooks::DirectorPhase1Hook,
    &PlayerLoopHooks::DirectorPhase2Hook,       &PlayerLoopHooks::DirectorPhase3Hook,
    &PlayerLoopHooks::DirectorPhase4Hook,       &PlayerLoopHooks::DirectorPhase5Hook,
    &PlayerLoopHooks::DirectorPhase6Hook};
