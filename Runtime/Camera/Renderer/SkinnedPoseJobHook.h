#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

// The animation module's skinning-pose job: given a SkinMatrixJobData, it
// writes the renderer's skinning matrices from its Animator's evaluated
// skeleton and frees the data. Null while the module is absent.
// Constant-initialised, so that the module sets it without linking the
// renderer's library.
inline JobFunc gSkinnedPoseJobHook = nullptr;

inline JobFunc GetSkinnedPoseJobHook()
{
    return gSkinnedPoseJobHook;
}

inline void SetSkinnedPoseJobHook(JobFunc job)
{
    gSkinnedPoseJobHook = job;
}
