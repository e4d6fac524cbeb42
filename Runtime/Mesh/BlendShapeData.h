#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ConstantString.h"

#include <cstdint>
#include <vector>

// Offsets of one vertex in one shape.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "BlendShapeVertex"; }
};

// One shape: a run of blend-shape vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "MeshBlendShape"; }
};

// A named channel whose frames are consecutive shapes.
struct MeshBlendShapeChannel
{
    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel> channels;
    // Per shape, the channel weight at which the frame applies fully.
    dynamic_array<float> fullWeights;

    void Clear();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "BlendShapeData"; }
};
