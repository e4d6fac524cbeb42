#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <vector>

// What one compute dispatch reads and writes, as the compute shader binds it.
struct ComputeTextureBinding
{
    GfxTextureID texture = 0;
    int32_t unit = 0;
    // 2 for 2D, 3 for 3D, 4 for cube maps.
    int32_t dimension = 2;
};

struct ComputeBufferBinding
{
    ComputeBufferID buffer = 0;
    int32_t binding = 0;
};

// A target the shader writes: with kComputeImageBinding set in binding, the
// texture bound to image unit (binding without that bit); otherwise the
// compute buffer bound to storage binding `binding`.
struct ComputeRandomWrite
{
    int32_t binding = 0;
    uint32_t id = 0;
};
constexpr int32_t kComputeImageBinding = INT32_MIN;

struct ComputeShaderResources
{
    std::vector<ComputeTextureBinding> textures;
    std::vector<ComputeBufferBinding> readBuffers;
    std::vector<ComputeRandomWrite> randomWrites;
};
