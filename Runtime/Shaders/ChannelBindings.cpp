/*
 * Records vertex channel to input pairs, checking them first on request.
 */
#include "Runtime/Shaders/ChannelBindings.h"

#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace Lumacode
{
bool IsValidChannelBinding(int channel, int input, ShaderErrors& errors)
{
    // The leading :: reaches the global two-argument rule, which this namespace's function of the
    // same name would otherwise hide.
    if (::IsValidChannelBinding(channel, input))
        return true;
    errors.AddShaderError(Format("Invalid channel binding (%d to %d)", channel, input).c_str(), 0, false);
    return false;
}

void BindChannel(VertexChannelBindings& bindings, int channel, int input, bool check, ShaderErrors& errors)
{
    if (check && !IsValidChannelBinding(channel, input, errors))
        return;
    bindings.Bind(channel, input);
}
} // namespace Lumacode
