#pragma once

#include "Runtime/Graphics/Procedural/SubstanceTypes.h"

#include <cstdint>
#include <set>

// The generation step the worker runs for one copy of a material's data:
// inputs and images to the kit handle, the outputs to render, hints, the
// kit's start and the cache. Answers whether results were produced.
bool GenerateSubstanceData(SubstanceData& data, SubstanceResultMap& results);

namespace SubstanceDataSteps
{
// One pass over the inputs; hintPass sends hints instead of values.
void ApplyInputs(SubstanceData& data, bool& changed, bool hintPass, std::set<uint32_t>& outputs);
void PushOutputs(SubstanceData& data, bool& changed, bool hintPass, std::set<uint32_t>& outputs,
                 const std::set<uint32_t>& cached);
} // namespace SubstanceDataSteps
