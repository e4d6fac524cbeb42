#pragma once

#include "Runtime/Mesh/VertexData.h"

#include <cstdint>

// Copies the masked channels of the first vertexCount vertices from one layout
// into another; the destination channel's format and dimension decide the
// conversion. Extra destination components are zeroed. A pair of formats
// without a conversion is reported and that channel is left untouched.
void CopyChannels(uint32_t vertexCount, ChannelMask mask, const VertexStreamInfo sourceStreams[kMaxVertexStreams],
                  const VertexChannelLayout& sourceChannels, const uint8_t* sourceData,
                  const VertexStreamInfo destinationStreams[kMaxVertexStreams],
                  const VertexChannelLayout& destinationChannels, uint8_t* destinationData);

void CopyVertexDataChannels(uint32_t vertexCount, ChannelMask mask, const VertexData& source, VertexData& destination);
