#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

// The animation module's skinning-pose job: given a SkinMatrixJobData, it
// writes the renderer's skinning matrices from its Animator's evaluated
// skeleton, releases the mesh data the record holds and frees the record.
// Null while the module is absent; constant-initialised, so that it is null
// before any module starts.
inline JobFunc gSkinnedPoseJobHook = nullptr;

inline JobFunc GetSkinnedPoseJobHook()
{
    return gSkinnedPoseJobHook;
}

inline void SetSkinnedPoseJobHook(JobFunc job)
{
    gSkinnedPoseJobHook = job;
}
