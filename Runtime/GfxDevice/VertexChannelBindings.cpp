/*
 * Records which mesh channel feeds each shader input, as one source channel per input plus two bit
 * masks. Bind is the one place that adds bindings, so its range check also guards MergeFrom. The
 * two free functions judge a channel and input pair and turn a channel name into its number;
 * neither touches a binding.
 */
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include "Runtime/Core/Strings/StringUtility.h"

#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstring>
#include <iterator>

namespace
{
// In channel order.
constexpr const char* kShaderChannelNames[] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
static_assert(std::size(kShaderChannelNames) == kShaderChannelCount);

} // namespace

void VertexChannelBindings::Clear()
{
    inputMask = 0;
    channelMask = 0;
    // Filling with -1 bytes gives each int8_t entry kShaderChannelNone, the value MergeFrom skips.
    std::memset(sourceChannel, -1, sizeof(sourceChannel));
}

void VertexChannelBindings::Bind(int channel, int input)
{
    // Shader descriptions come from data files: numbers outside the masks bind nothing.
    if (channel < 0 || channel >= kShaderChannelCount || input < -1 || input >= kVertexInputCount)
        return;
    if (input != -1)
    {
        // A second bind of an input replaces its channel, so after a merge the other's choice
        // wins.
        sourceChannel[input] = int8_t(channel);
        inputMask |= 1u << input;
    }
    channelMask |= 1u << channel;
}

void VertexChannelBindings::MergeFrom(const VertexChannelBindings& other)
{
    for (int input = 0; input < kVertexInputCount; ++input)
    {
        const int channel = other.sourceChannel[input];
        if (channel != kShaderChannelNone)
            Bind(channel, input);
    }
}

bool IsValidChannelBinding(int channel, int input)
{
    if (input == -1 || input >= kFirstGenericVertexInput)
        return true;
    // Input 0 is the position, 1 the colour and 2 the normal; the
    // texture-coordinate inputs take any texture coordinate or the tangent.
    if (channel == kShaderChannelVertex && input == 0)
        return true;
    if ((channel == kShaderChannelNormal && input == 2) || (channel == kShaderChannelColor && input == 1))
        return true;
    // Channel 7 on input 11 passes, but channel 2 on input 3 fails.
    return channel >= 3 && channel <= 7 && input >= 3 && input <= 11;
}

int ParseShaderChannelName(const char* name)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (StrICmp(name, kShaderChannelNames[channel]) == 0)
            return channel;
    }
    return kShaderChannelNone;
}
