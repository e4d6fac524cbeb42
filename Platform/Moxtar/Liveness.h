#pragma once

#include "Platform/Moxtar/Class.h"

namespace Moxtar
{
// Receives reachable objects of the walk's filter class, a batch at a time.
typedef void (*LivenessCallback)(System::Object** objects, int count, void* userData);
typedef void (*LivenessWorldCallback)();

struct LivenessWalk;

// The walk follows every pointer it finds in heap blocks (objects, arrays,
// iterator frames, collection storage), so objects are found whatever holds
// them. The collector stays off from Begin to End. `filter` null reports
// every object; `batchSize` is the most objects handed over at once.
LivenessWalk* BeginLivenessWalk(Class* filter, int batchSize, LivenessCallback callback, void* userData,
                                LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart);
// Walks from the static reference fields of every registered class. Each
// walk step hands over all it found before it returns, so that the caller
// can follow what those objects reference while the walk goes on.
void LivenessFromStatics(LivenessWalk* walk);
void LivenessFromRoot(System::Object* root, LivenessWalk* walk);
// Hands over what is left, calls the world-start callback and frees the walk.
void EndLivenessWalk(LivenessWalk* walk);
} // namespace Moxtar
