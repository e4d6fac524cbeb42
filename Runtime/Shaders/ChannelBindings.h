#pragma once

#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace Lumacode
{
class ShaderErrors;

// Whether a program may feed the input from the channel; an invalid pair
// adds "Invalid channel binding (channel to input)" to the errors.
bool IsValidChannelBinding(int channel, int input, ShaderErrors& errors);

// Binds the pair, checking it first when asked; an invalid pair binds nothing.
void BindChannel(VertexChannelBindings& bindings, int channel, int input, bool check, ShaderErrors& errors);
} // namespace Lumacode
