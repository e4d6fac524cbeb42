/*
 * Packs a mesh's vertex channels, index buffer and skin into quantised bit streams and unpacks
 * them again. Encode reads the channels as plain floats and fills the streams; Decode first has
 * IsValid check the streams against each other, then sizes the mesh from their item counts and
 * writes the values back, with DecodeSkin rebuilding the bone weights. An empty stream stands for
 * an absent channel. Texture coordinates and skin weights carry no offsets, so both directions
 * must walk them in the same order and by the same rules.
 */
#include "Runtime/Mesh/CompressedMesh.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/VertexFormatConversion.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The weight codes of one vertex are made to add up to this, which lets the decoder find where a
// vertex ends and work out a fourth weight that is not stored.
constexpr uint32_t kWeightSteps = 31;
constexpr uint32_t kTexCoordCount = 4;
// The most indices a compressed mesh may unpack: zero-bit streams hold any
// count in no bytes, so the count alone must be bounded.
constexpr uint32_t kMaxCompressedIndices = 1u << 24;

// Returns 0 for an absent channel. With uvInfo 0x65, channel 0 has the bits 0101 and so dimension
// 2, channel 1 has 0110 and so dimension 3, and channels 2 and 3 are absent.
uint32_t UVDimension(uint32_t uvInfo, uint32_t k)
{
    return (uvInfo >> (4 * k) & 4) ? (uvInfo >> (4 * k) & 3) + 1 : 0;
}

// A channel as plain floats, converted from its stored format.
dynamic_array<float> ReadChannelFloats(const Mesh& mesh, int channel, uint8_t dimension)
{
    dynamic_array<float> values(kMemTempAlloc);
    values.resize(size_t(mesh.GetVertexCount()) * dimension);
    // The view lays a one-channel float vertex format over the array's own memory, so the copy
    // below converts straight into values.
    VertexData view(values.data(), mesh.GetVertexCount(), channel, {kVertexFormatFloat, dimension});
    CopyVertexDataChannels(mesh.GetVertexCount(), ChannelBit(channel), mesh.GetVertexData(), view);
    return values;
}

// What the packed form keeps of a channel of unit vectors: x and y of each
// vertex as floats, and for every further component whether it is positive.
void SplitUnitVectors(const Mesh& mesh, int channel, uint8_t dimension, PackedBitVector& xyOut, int bitSize,
                      PackedIntVector& signsOut)
{
    const uint32_t n = mesh.GetVertexCount();
    const dynamic_array<float> values = ReadChannelFloats(mesh, channel, dimension);
    dynamic_array<float> xy(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    for (uint32_t v = 0; v < n; ++v)
    {
        xy.push_back(values[dimension * v]);
        xy.push_back(values[dimension * v + 1]);
        // Normals give one sign per vertex (z), tangents two in a row (z, then w). A component of
        // exactly 0 is stored as 0, like a negative one.
        for (uint32_t c = 2; c < dimension; ++c)
            signs.push_back(values[dimension * v + c] > 0.0f ? 1 : 0);
    }
    EncodeFloats(xyOut, xy.data(), 2, 8, n, bitSize, false);
    EncodeInts(signsOut, signs.data(), uint32_t(signs.size()));
}

// Signs and x, y of unit vectors as the encoder stored them.
Vector3f RebuildUnitVector(float x, float y, bool positiveZ)
{
    // The length is 1, so z follows from x and y: x = 0.6 and y = 0 give z = 0.8.
    const float zSquared = 1.0f - x * x - y * y;
    Vector3f result(x, y, 0.0f);
    if (zSquared >= 0.0f)
        result.z = std::sqrt(zSquared);
    else
    {
        // Quantising can push x and y just outside the unit circle, where the root would be NaN.
        // The vector is then scaled back onto the circle with z = 0. The length is above 1 here,
        // so the division cannot be by zero.
        const float length = std::sqrt(x * x + y * y);
        result = Vector3f(x / length, y / length, 0.0f);
    }
    if (!positiveZ)
        result.z = -result.z;
    return result;
}
} // namespace

MeshCompressionBits GetMeshCompressionBits(uint8_t level)
{
    // Level 3 and any value other than 1 or 2 take the coarsest row. At level 1 a position takes 3
    // * 20 = 60 bits in place of 96.
    switch (level)
    {
    case 1: return {20, 8, 16, 8};
    case 2: return {16, 8, 10, 6};
    default: return {10, 6, 8, 4};
    }
}

template<class TransferFunction>
void CompressedMesh::Serialize(TransferFunction& transfer)
{
    // The same list serves reading and writing, so a field added, renamed or moved here changes
    // the stored form in both directions.
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

INSTANTIATE_OBJECT_SERIALIZE(CompressedMesh)

bool CompressedMesh::IsValid() const
{
    // Each stream is checked on its own first, because the comparisons below rely on the item
    // counts.
    const PackedBitVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    if (!std::all_of(std::begin(floats), std::end(floats), [](auto* v) { return v->IsConsistent(); }) ||
        !std::all_of(std::begin(ints), std::end(ints), [](auto* v) { return v->IsConsistent(); }))
        return false;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // Held in 64 bits so that the products with n below cannot wrap.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (n > kMaxMeshVertices || m_Triangles.m_NumItems > kMaxCompressedIndices)
        return false;
    // Two floats and one sign per vertex, or no floats at all. Decode sizes its temporary arrays
    // from n, so a longer stream would write past their end.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    // Texture coordinates must hold every item the channels they describe read.
    uint64_t uvItems = 0;
    for (uint32_t k = 0; k < kTexCoordCount; ++k)
        uvItems += n * UVDimension(m_UVInfo, k);
    // Without channel info Decode goes by the item count alone, and at least one channel of two
    // floats per vertex must be there.
    if (m_UVInfo == 0 && m_UV.m_NumItems != 0)
        uvItems = 2 * n;
    // Surplus items are allowed, too few are not: 100 vertices with uvInfo 0x65 need 100 * (2 + 3)
    // = 500.
    if (uvItems > m_UV.m_NumItems)
        return false;
    // A vertex takes at most three weight codes and four bone indices.
    return m_Weights.m_NumItems <= 3 * n && m_BoneIndices.m_NumItems <= 4 * n;
}

// Starts from an empty object, so nothing of an earlier mesh remains in streams that this mesh
// does not fill.
void CompressedMesh::Encode(Mesh& mesh, const MeshCompressionBits& bits)
{
    *this = CompressedMesh();
    const uint32_t n = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();

    if (data.HasChannel(kShaderChannelVertex) && data.GetData() != nullptr)
    {
        const dynamic_array<float> positions = ReadChannelFloats(mesh, kShaderChannelVertex, 3);
        EncodeFloats(m_Vertices, positions.data(), 3, 12, n, bits.positions, false);
    }

    const dynamic_array<uint8_t>& indexBytes = mesh.GetSharedData().m_IndexBuffer;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize(indexBytes.size() / 2);
    // An empty buffer may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    EncodeInts(m_Triangles, indices.data(), uint32_t(indices.size()));

    dynamic_array<float> uvs(kMemTempAlloc);
    for (uint32_t k = 0; k < kTexCoordCount; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + int(k);
        const uint8_t dimension = data.GetChannel(channel).dimension;
        // A dimension of 0 must not get further, as dimension - 1 would wrap and set bits
        // belonging to other channels.
        if (!data.HasChannel(channel) || dimension == 0)
            continue;
        // A two-component channel 1 adds (1 | 4) << 4 = 0x50, which UVDimension turns back into 2.
        m_UVInfo |= ((dimension - 1u) | 4u) << (4 * k);
        dynamic_array<float> values(kMemTempAlloc);
        mesh.GetUV(int(k), values, dimension);
        // Channels follow one another whole and are not interleaved by vertex; Decode steps
        // through them with uvItem in the same order.
        for (float value : values)
            uvs.push_back(value);
    }
    // Packed as one run of floats because the dimension can differ between channels. All of them
    // therefore share one start and range, and a channel with large values coarsens the others.
    if (!uvs.empty())
        EncodeFloats(m_UV, uvs.data(), uint32_t(uvs.size()), 0, 1, bits.texCoords, true);

    if (data.HasChannel(kShaderChannelNormal))
        SplitUnitVectors(mesh, kShaderChannelNormal, 3, m_Normals, bits.normals, m_NormalSigns);
    if (data.HasChannel(kShaderChannelTangent))
        SplitUnitVectors(mesh, kShaderChannelTangent, 4, m_Tangents, bits.normals, m_TangentSigns);
    if (data.HasChannel(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        mesh.GetColors(colors);
        EncodeFloats(m_FloatColors, &colors.data()->r, 4, sizeof(ColorRGBAf), n, bits.colors, false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetSharedData().m_Skin;
    if (skin.empty())
        return;
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> bones(kMemTempAlloc);
    // Writes one to three weight codes per vertex and a bone index for each. Weights 0.5, 0.3,
    // 0.2, 0 give the codes 15, 9 and 6, which sum to 30; the last is raised to 7 to reach 31.
    for (const BoneInfluence& influence : skin)
    {
        // The highest slot in use, or 0 if slots 1 to 3 are all zero, so slot 0 is written for
        // every vertex.
        int last = 0;
        for (int slot = 3; slot >= 1 && last == 0; --slot)
        {
            if (influence.weight[slot] != 0.0f)
                last = slot;
        }
        uint32_t sum = 0;
        int slot = 0;
        // Stops as soon as the codes reach 31, since the decoder moves on to the next vertex at
        // that point and would take a further code as belonging to it.
        for (; slot <= 2 && slot <= last && sum <= kWeightSteps - 1; ++slot)
        {
            const uint32_t code = uint32_t(std::floor(std::clamp(influence.weight[slot], 0.0f, 1.0f) * 31.0f));
            weights.push_back(code);
            bones.push_back(uint32_t(influence.boneIndex[slot]));
            sum += code;
        }
        // A fourth weight is left out and only its bone is stored. Weights 0.4, 0.3, 0.2, 0.1 give
        // 12, 9 and 6, and the decoder gives the fourth slot the remaining 4/31. With fewer slots
        // in use, the last code takes up what rounding down lost; a vertex with no weight at all
        // thus comes back fully bound to the bone of slot 0.
        if (last == 3 && sum <= kWeightSteps - 1)
            bones.push_back(uint32_t(influence.boneIndex[3]));
        else if (sum <= kWeightSteps - 1)
            weights.back() += kWeightSteps - sum;
    }
    EncodeInts(m_Weights, weights.data(), uint32_t(weights.size()));
    EncodeInts(m_BoneIndices, bones.data(), uint32_t(bones.size()));
}

void CompressedMesh::Decode(Mesh& mesh) const
{
    // Checked before the mesh is touched, since every size and loop below trusts the item counts.
    if (!IsValid())
    {
        ErrorString("Corrupt compressed mesh");
        return;
    }
    // Comes before the reference is taken, because the code below writes directly into the shared
    // data.
    mesh.UnshareData();
    SharedMeshData& shared = *mesh.m_SharedData;
    shared.m_IndexBuffer.resize(size_t(m_Triangles.m_NumItems) * 2);
    DecodeInts(m_Triangles, reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data()));

    const uint32_t n = m_Vertices.m_NumItems / 3;
    ChannelFormat formats[kShaderChannelCount];
    std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
    ChannelMask mask = 0;
    if (m_Vertices.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelVertex);
    if (m_Normals.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelNormal);
    if (m_UVInfo != 0)
    {
        for (uint32_t k = 0; k < kTexCoordCount; ++k)
        {
            if (const uint32_t dimension = UVDimension(m_UVInfo, k))
            {
                mask |= ChannelBit(kShaderChannelTexCoord0 + int(k));
                formats[kShaderChannelTexCoord0 + k] = {kVertexFormatFloat, uint8_t(dimension)};
            }
        }
    }
    else if (m_UV.m_NumItems != 0)
    {
        mask |= ChannelBit(kShaderChannelTexCoord0);
        // Four floats per vertex without channel info mean two channels of two.
        if (m_UV.m_NumItems == 4 * n)
            mask |= ChannelBit(kShaderChannelTexCoord1);
    }
    if (m_Tangents.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelTangent);
    if (m_FloatColors.m_NumItems != 0)
    {
        mask |= ChannelBit(kShaderChannelColor);
        // Colours outside [0, 1] cannot be kept in bytes.
        if (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f)
            formats[kShaderChannelColor] = {kVertexFormatFloat, 4};
    }
    // Lays out the vertex data, so it must come before any channel pointer or stride is read.
    mesh.ResizeVertices(n, mask, mask, formats);
    // The colours written below are not in device order until the conversion at the end of the
    // colour step.
    mesh.m_StateFlags &= ~kMeshColorsInDeviceOrder;
    VertexData& data = shared.m_VertexData;
    // The index buffer has already been replaced at this point.
    if (n == 0 || data.GetData() == nullptr)
        return;

    if (mask & ChannelBit(kShaderChannelVertex))
        DecodeFloats(m_Vertices, reinterpret_cast<float*>(data.GetChannelPointer(kShaderChannelVertex)), 3,
                     data.GetChannelStride(kShaderChannelVertex), 0, n);
    uint32_t uvItem = 0;
    for (uint32_t k = 0; k < kTexCoordCount; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + int(k);
        if ((mask & ChannelBit(channel)) == 0)
            continue;
        // Taken from the finished layout, not from m_UVInfo, so that it also holds for streams
        // without channel info.
        const uint32_t dimension = data.GetChannel(channel).dimension;
        DecodeFloats(m_UV, reinterpret_cast<float*>(data.GetChannelPointer(channel)), dimension,
                     data.GetChannelStride(channel), uvItem, n);
        // With 100 vertices and a two-component channel 0, the next channel starts at item 200.
        uvItem += n * dimension;
    }

    if (mask & ChannelBit(kShaderChannelNormal))
    {
        dynamic_array<float> xy(size_t(2) * n, kMemTempAlloc);
        dynamic_array<uint32_t> signs(n, kMemTempAlloc);
        DecodeFloats(m_Normals, xy.data(), 2, 8, 0, n);
        DecodeInts(m_NormalSigns, signs.data());
        StrideIterator<Vector3f> normal = mesh.GetNormalBegin();
        for (uint32_t v = 0; v < n; ++v)
            normal[v] = RebuildUnitVector(xy[2 * v], xy[2 * v + 1], signs[v] != 0);
    }
    if (mask & ChannelBit(kShaderChannelTangent))
    {
        dynamic_array<float> xy(size_t(2) * n, kMemTempAlloc);
        dynamic_array<uint32_t> signs(size_t(2) * n, kMemTempAlloc);
        DecodeFloats(m_Tangents, xy.data(), 2, 8, 0, n);
        DecodeInts(m_TangentSigns, signs.data());
        StrideIterator<Vector4f> tangent = mesh.GetTangentBegin();
        for (uint32_t v = 0; v < n; ++v)
        {
            // Signs come in pairs: the even one is for z, the odd one is w itself, which is kept
            // only as 1 or -1.
            const Vector3f xyz = RebuildUnitVector(xy[2 * v], xy[2 * v + 1], signs[2 * v] != 0);
            tangent[v] = Vector4f(xyz.x, xyz.y, xyz.z, signs[2 * v + 1] != 0 ? 1.0f : -1.0f);
        }
    }
    if (mask & ChannelBit(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(n, kMemTempAlloc);
        DecodeFloats(m_FloatColors, &colors.data()->r, 4, sizeof(ColorRGBAf), 0, n);
        // The floats are presented as a one-channel vertex buffer so that the copy converts them
        // to whichever colour format was chosen above.
        VertexData view(colors.data(), n, kShaderChannelColor, {kVertexFormatFloat, 4});
        CopyVertexDataChannels(n, ChannelBit(kShaderChannelColor), view, data);
        if (formats[kShaderChannelColor].format == kVertexFormatColor)
            mesh.ConvertColorsToDeviceOrder(true);
    }
    if (m_Weights.m_NumItems != 0)
        DecodeSkin(mesh, n);
}

void CompressedMesh::DecodeSkin(Mesh& mesh, uint32_t vertexCount) const
{
    dynamic_array<uint32_t> weights(m_Weights.m_NumItems, kMemTempAlloc);
    dynamic_array<uint32_t> bones(m_BoneIndices.m_NumItems, kMemTempAlloc);
    DecodeInts(m_Weights, weights.data());
    DecodeInts(m_BoneIndices, bones.data());
    dynamic_array<BoneInfluence>& skin = mesh.m_SharedData->m_Skin;
    skin.clear();
    skin.resize(vertexCount, BoneInfluence{});
    // Streams that run short leave the rest of the skin zero; bone indices
    // beyond the stream read as bone 0.
    size_t bone = 0;
    auto nextBone = [&]() { return bone < bones.size() ? int32_t(bones[bone++]) : 0; };
    uint32_t vertex = 0;
    uint32_t slot = 0;
    uint32_t sum = 0;
    // Vertex boundaries are not stored but found from the running sum. The codes 15, 9, 7 reach 31
    // and end a vertex after three slots.
    for (size_t i = 0; i < weights.size() && vertex < vertexCount; ++i)
    {
        BoneInfluence& influence = skin[vertex];
        influence.weight[slot] = float(weights[i]) / float(kWeightSteps);
        influence.boneIndex[slot] = nextBone();
        sum += weights[i];
        // Tested before the slot, so a third code that completes the sum does not also take a
        // fourth bone, which would shift the bones of all later vertices.
        if (sum >= kWeightSteps)
        {
            ++vertex;
            slot = sum = 0;
        }
        else if (slot == 2)
        {
            // The sum is below 31 here, so the subtraction cannot wrap: 12, 9, 6 leave 4/31.
            influence.weight[3] = float(kWeightSteps - sum) / float(kWeightSteps);
            influence.boneIndex[3] = nextBone();
            ++vertex;
            slot = sum = 0;
        }
        else
            ++slot;
    }
}
