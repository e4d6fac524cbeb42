#pragma once

#include <cstdint>

// Shader inputs 0 to 11 are the fixed inputs, 12 to 27 the generic inputs 0 to 15.
constexpr int kVertexInputCount = 28;
constexpr int kFirstGenericVertexInput = 12;

// Which mesh channel feeds which shader input of a program; plain data,
// copied whole into command streams.
struct VertexChannelBindings
{
    uint32_t inputMask = 0;
    uint32_t channelMask = 0;
    int8_t sourceChannel[kVertexInputCount];

    VertexChannelBindings() { Clear(); }
    void Clear();
    // Input -1 only marks the channel as used.
    void Bind(int channel, int input);
    // Takes every input the other binds.
    void MergeFrom(const VertexChannelBindings& other);
};
static_assert(sizeof(VertexChannelBindings) == 36);

// Whether a program may feed the input from the channel: the fixed inputs take
// only their own kind of data, the generic inputs and input -1 take anything.
bool IsValidChannelBinding(int channel, int input);

// The channel a bind-statement word names, compared without regard to the
// case of ASCII letters ("TEXCOORD" is texture coordinate 0), or -1.
int ParseShaderChannelName(const char* name);
