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
    // Sampling: 0 point with clamp, 1 bilinear with clamp, 2 point with
    // repeat, 3 bilinear with repeat, 4 the texture's own settings.
    int32_t samplerKind = 4;
};

// The atomic counter of a buffer that counts its appended elements: the
// counter-buffer slot (which is also the atomic-counter binding) and the
// byte offset of the counter in it; negative for none.
struct ComputeBufferCounter
{
    int32_t slot = -1;
    int32_t offset = -1;
    // Sets the counter to 0 when the buffer is bound.
    bool reset = false;
};

struct ComputeBufferBinding
{
    ComputeBufferID buffer = 0;
    int32_t binding = 0;
    ComputeBufferCounter counter;
};

// A target the shader writes: with kComputeImageBinding set in binding, the
// texture bound to image unit (binding without that bit); otherwise the
// compute buffer bound to storage binding `binding`.
struct ComputeRandomWrite
{
    int32_t binding = 0;
    uint32_t id = 0;
    ComputeBufferCounter counter;
};
constexpr int32_t kComputeImageBinding = INT32_MIN;

struct ComputeShaderResources
{
    std::vector<ComputeTextureBinding> textures;
    std::vector<ComputeBufferBinding> readBuffers;
    std::vector<ComputeRandomWrite> randomWrites;
};

// A back end's buffer of constant values of a compute program.
struct ComputeConstantBuffer;

// A plain (not block) uniform of a compute program, set by location.
struct ComputeUniformDesc
{
    enum BaseType
    {
        kFloat = 0,
        kInt = 1,
        kUInt = 2,
    };
    int32_t baseType = kFloat;
    int32_t location = -1;
    int32_t arraySize = 1;
    int32_t columns = 1;
    int32_t rows = 1;
};

// A named resource of a compute program: a texture, an image, a plain
// uniform or a storage buffer. The value is the texture unit, the image
// unit, the uniform's location or the binding word of a storage buffer
// (binding in its low 16 bits).
struct ComputeResourceEntry
{
    int32_t nameID = 0;
    int32_t value = 0;
    // Images: the image unit; -1 for sampled textures and other entries.
    int32_t binding = -1;
    // Storage buffers with an atomic counter named after them ("<name>_counter").
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
};

// Where a storage buffer of the constant-buffer list is bound: kind 4 is a
// storage-buffer binding.
struct ComputeBindPoint
{
    static constexpr int32_t kStorageBuffer = 4;
    int32_t kind = kStorageBuffer;
    int32_t index = 0;
};

struct ComputeBlockBinding
{
    int32_t nameID = 0;
    int32_t bindPoint = 0;
};

// The resources a compute program's shader binds, as the device resolved
// them from the linked program. constantBuffers and bindPoints run in
// parallel.
struct ComputeProgramResourceLists
{
    std::vector<ComputeResourceEntry> textures;
    std::vector<ComputeResourceEntry> buffers;
    std::vector<ComputeResourceEntry> constantBuffers;
    std::vector<ComputeBindPoint> bindPoints;
    std::vector<ComputeBlockBinding> blockBindings;
};

// A uniform block of a compute shader and the values it holds.
struct ComputeUniformBlock
{
    struct Uniform
    {
        int32_t nameID = 0;
        int32_t offset = 0;
        // The GL type of the value.
        uint32_t type = 0;
        int32_t arraySize = 1;
    };
    int32_t nameID = 0;
    int32_t size = 0;
    std::vector<Uniform> uniforms;
};

struct ComputeSamplerEntry
{
    int32_t nameID = 0;
    int32_t unit = 0;
    // 2 for 2D, 3 for 3D, 4 for cube maps.
    int32_t dimension = 2;
    // Bit 0 of the first byte: a shadow (comparison) sampler.
    uint8_t flags[2] = {};
};
