/*
 * Skinning a frame is an empty call here and changes no state.
 */
#include "Runtime/Mesh/SkinnedMeshes.h"

void UpdateAllSkinnedMeshes() {}
