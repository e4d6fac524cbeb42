#pragma once

#include "Runtime/Mesh/PackedBitVector.h"

#include <cstdint>

class Mesh;

// Bits per value at one compression level.
struct MeshCompressionBits
{
    int positions;
    int normals;
    int texCoords;
    int colors;
};

// Compression levels 1 (low) to 3 (high); level 0 stores the mesh as it is.
MeshCompressionBits GetMeshCompressionBits(uint8_t level);

// A mesh stored quantised: positions, texture coordinates, normal and tangent
// x and y with the signs of z (and of tangent w), colours, skin weights in
// 1/31 steps with their bone indices, and the index buffer.
class CompressedMesh
{
public:
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedBitVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // Per texture coordinate k, the 4 bits at 4k: bit 2 present, bits 0-1 dimension - 1.
    uint32_t m_UVInfo = 0;

    // The streams agree with one another and with their bytes, and describe
    // no more than a mesh can hold.
    bool IsValid() const;
    void Encode(Mesh& mesh, const MeshCompressionBits& bits);
    // Reports "Corrupt compressed mesh" and leaves the mesh as it was when
    // the streams are not valid.
    void Decode(Mesh& mesh) const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "CompressedMesh"; }

private:
    void DecodeSkin(Mesh& mesh, uint32_t vertexCount) const;
};
