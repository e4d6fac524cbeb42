#pragma once

#include "Runtime/Graphics/Procedural/SubstanceTypes.h"

#include <vector>

struct ProceduralLinkerHandle;

// Links every copy of the list into one linked data set with one shared
// handle. Afterwards each copy is failed or holds a use on the handle.
void PackSubstances(std::vector<SubstanceData*>& list);
// Defines each output's channel layout; 0 or the kit's error code.
int ShuffleOutputs(ProceduralLinkerHandle* linker, std::vector<SubstanceOutput>& outputs,
                   std::vector<SubstanceInput>& inputs);
// The linker renamed a UID of the copy being linked.
void OnLinkerUIDCollision(int kind, uint32_t oldUID, uint32_t newUID);
