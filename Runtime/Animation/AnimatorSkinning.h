#pragma once

#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"

// The bone matrices of a skinned mesh from its Animator's last evaluated
// skeleton, relative to the root bone (times the bind poses). Without a pose
// it reports the failure and writes identities. Runs on a job worker after
// the Animator's job fence; the job data stays the caller's.
void ComputeSkinnedPose(const SkinMatrixJobData& data);
