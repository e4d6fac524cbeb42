/*
 * Reads, writes and clones a mesh through one templated Serialize, in which the order and names of
 * the Transfer calls make up the stored layout. The bulk data goes plainly through
 * TransferMeshData or packed in a CompressedMesh. Stored versions up to 5 hold one array per
 * channel, and ReadLegacyChannels turns these into vertex data. After a read, baked collision data
 * is handed over, both buffers are marked dirty, and CheckLoadedData drops vertices, indices or
 * skin that do not fit together.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mesh/CompressedMesh.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <type_traits>

// The values travel as separately named fields, all four weights before the bone indices, so the
// names and this order are part of the stored layout.
template<>
struct SerializeTraits<BoneInfluence>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.boneIndex[i], kBones[i]);
    }
};

template<>
struct SerializeTraits<SubMesh>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The topology travels through a local int32_t, which fixes its stored width whatever type
        // the enum has.
        int32_t topology = data.topology;
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        // Transfer types that cannot be asked for a stored version drop this branch when the
        // template is compiled.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            // The first layout had a strip flag in place of the topology.
            uint32_t isTriStrip = 0;
            // If the flag is not stored either, the topology keeps the value it had.
            if (transfer.IsStoredVersionAtMost(1) && transfer.TransferIfStored(isTriStrip, "isTriStrip"))
                topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
        // A number outside the enum gets through here; CheckLoadedData tests the range once the
        // whole mesh is read.
        data.topology = GfxPrimitiveType(topology);
    }
};

namespace
{
constexpr int kMeshVersion = 8;
// The last version that stored one array per channel instead of vertex data.
constexpr int kLastPerChannelVersion = 5;

template<class TransferFunction>
bool IsSwappedStream(TransferFunction& transfer)
{
    // One reader is known to swap by its type alone; other transfers tell by their flag.
    if constexpr (std::is_same_v<TransferFunction, SwappedBinaryObjectReader>)
        return true;
    else
        return transfer.HasFlag(kSerializeSwapBytes);
}

// The per-channel arrays of the oldest files.
struct LegacyChannels
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector2f> uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<ColorRGBA32> colors{kMemTempAlloc};

    template<class TransferFunction>
    void Read(TransferFunction& transfer)
    {
        // The calls follow the order of the old layout, in which tangents come before normals, not
        // the order of the channels.
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }
};

// Copies value by value because neighbours in the destination are stride bytes apart. An array
// shorter than the vertex count fills only the first vertices, a longer one is cut, and a missing
// channel is skipped. T must have the memory layout of the channel, since its bytes are copied
// unconverted.
template<class T>
void CopyLegacyChannel(VertexData& data, int channel, const dynamic_array<T>& values)
{
    uint8_t* destination = data.GetChannelPointer(channel);
    if (destination == nullptr)
        return;
    const uint32_t count = std::min<uint32_t>(data.GetVertexCount(), uint32_t(values.size()));
    const uint32_t stride = data.GetChannelStride(channel);
    for (uint32_t v = 0; v < count; ++v)
        memcpy(destination + size_t(v) * stride, &values[v], sizeof(T));
}
} // namespace

// Works on the data it is given, which need not be the mesh's own: Serialize passes a throwaway
// block for a compressed mesh.
template<class TransferFunction>
void Mesh::TransferMeshData(TransferFunction& transfer, SharedMeshData& data)
{
    transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer");
    transfer.Align();
    // The buffer is transferred as single bytes, so the transfer cannot know that they form 16-bit
    // values; they are swapped here after the read.
    if (TransferFunction::IsReading() && IsSwappedStream(transfer))
        ::SwapIndexBytes(data.m_IndexBuffer);
    transfer.Transfer(data.m_Skin, "m_Skin");
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastPerChannelVersion); })
    {
        if (transfer.IsStoredVersionAtMost(kLastPerChannelVersion))
        {
            // The old layout has its channel arrays right behind the skin, where newer ones have
            // m_VertexData, so the function must end here.
            ReadLegacyChannels(transfer, data);
            return;
        }
    }
    transfer.Transfer(data.m_VertexData, "m_VertexData");
    if (TransferFunction::IsReading() && IsSwappedStream(transfer))
        data.m_VertexData.SwapEndianness();
}

// Sizes the vertex data by the position array and gives it a channel for each array that is not
// empty, then copies the arrays in.
template<class TransferFunction>
void Mesh::ReadLegacyChannels(TransferFunction& transfer, SharedMeshData& data)
{
    LegacyChannels legacy;
    legacy.Read(transfer);
    ChannelMask mask = 0;
    const std::pair<int, bool> present[] = {
        {kShaderChannelVertex, !legacy.vertices.empty()}, {kShaderChannelNormal, !legacy.normals.empty()},
        {kShaderChannelColor, !legacy.colors.empty()},    {kShaderChannelTexCoord0, !legacy.uv.empty()},
        {kShaderChannelTexCoord1, !legacy.uv1.empty()},   {kShaderChannelTangent, !legacy.tangents.empty()},
    };
    for (auto [channel, has] : present)
        mask |= has ? 1u << channel : 0;
    // Positions alone decide the count, capped at the mesh limit: 100 positions with 120 normals
    // give 100 vertices.
    const uint32_t count = uint32_t(std::min<size_t>(legacy.vertices.size(), kMaxMeshVertices));
    VertexData& vertices = data.m_VertexData;
    // Vertex data that already has this count and these channels is filled as it stands.
    if (count != vertices.GetVertexCount() || mask != vertices.GetChannelMask())
    {
        ChannelMask streamMasks[kMaxVertexStreams];
        GetStreamMasks(streamMasks);
        vertices.Resize(count, mask, ~mask & kAllChannelsMask, streamMasks, kDefaultChannelFormats);
    }
    CopyLegacyChannel(vertices, kShaderChannelVertex, legacy.vertices);
    CopyLegacyChannel(vertices, kShaderChannelNormal, legacy.normals);
    CopyLegacyChannel(vertices, kShaderChannelColor, legacy.colors);
    CopyLegacyChannel(vertices, kShaderChannelTexCoord0, legacy.uv);
    CopyLegacyChannel(vertices, kShaderChannelTexCoord1, legacy.uv1);
    CopyLegacyChannel(vertices, kShaderChannelTangent, legacy.tangents);
}

template<class TransferFunction>
void Mesh::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(kMeshVersion);
    // Has to come before data is bound below; otherwise a read would write into a block that other
    // meshes still use.
    UnshareData();
    // Colours travel in stored order; both orders hold the same bytes.
    const bool colorsInDeviceOrder = (m_StateFlags & kMeshColorsInDeviceOrder) != 0;
    ConvertColorsToStoredOrder(true);

    SharedMeshData& data = *m_SharedData;
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(m_Shapes, "m_Shapes");
    transfer.Transfer(data.m_BindPose, "m_BindPose");
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes");
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");
    // Transferred ahead of the bulk data because its value picks the branch below, on reading as
    // well as on writing.
    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_KeepVertices, "m_KeepVertices");
    transfer.Transfer(m_KeepIndices, "m_KeepIndices");
    transfer.Align();

    // A compressed mesh keeps its data in the compressed streams, except when
    // an object is cloned, which copies the exact data.
    const bool uncompressed = m_MeshCompression == 0 || transfer.HasFlag(kSerializeClone);
    // Transferred in either case, and left empty for an uncompressed mesh, so the list of fields
    // does not depend on the compression.
    CompressedMesh compressed;
    if (uncompressed)
        TransferMeshData(transfer, data);
    else
    {
        // The fields are written empty; what a file holds in them is read and dropped.
        SharedMeshData discarded(kMemTempAlloc);
        TransferMeshData(transfer, discarded);
        // Encoding reads from the mesh itself, not from the empty block that was just transferred.
        if constexpr (TransferFunction::IsWriting())
            compressed.Encode(*this, GetMeshCompressionBits(m_MeshCompression));
    }
    transfer.Align();
    // Stays true for transfers that cannot report a missing field.
    bool storedCompressed = true;
    if constexpr (requires { transfer.TransferIfStored(compressed, "m_CompressedMesh"); })
        storedCompressed = transfer.TransferIfStored(compressed, "m_CompressedMesh");
    else
        transfer.Transfer(compressed, "m_CompressedMesh");
    // Runs only when a read met a compressed mesh and its field was there; otherwise compressed
    // holds nothing to unpack.
    if (TransferFunction::IsReading() && !uncompressed && storedCompressed)
        compressed.Decode(*this);

    // Puts back the order flag noted on entry, so that writing a mesh leaves it as it was found.
    if (colorsInDeviceOrder)
        m_StateFlags |= kMeshColorsInDeviceOrder;
    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
    // Baked collision data becomes collision meshes on load and is not kept,
    // so a written mesh carries none.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh");
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh");
    transfer.Align();

    if (TransferFunction::IsReading())
    {
        // An empty array makes this call return at once, so data without a baked mesh leaves the
        // existing collision mesh in place.
        CreateCollisionMeshFromBakedData(true, bakedConvex);
        CreateCollisionMeshFromBakedData(false, bakedTriangles);
        m_StateFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
        CheckLoadedData();
    }
}

// Drops what does not fit and reports it. Vertices are checked first, because the index and skin
// checks compare against the count that remains.
void Mesh::CheckLoadedData()
{
    SharedMeshData& data = *m_SharedData;
    if (GetVertexCount() > kMaxMeshVertices)
    {
        ReportForMesh("Mesh has more vertices than 16-bit indices can reach; its vertices are dropped");
        VertexData empty;
        data.m_VertexData.Swap(empty);
    }
    // Read after the possible drop: a mesh over the limit has 0 vertices here, so its indices and
    // skin fail their checks too.
    const uint32_t vertexCount = GetVertexCount();
    const dynamic_array<uint8_t>& indexBytes = data.m_IndexBuffer;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBytes.data());
    const size_t indexCount = indexBytes.size() / 2;
    bool indicesValid = std::all_of(indices, indices + indexCount, [&](uint16_t i) { return i < vertexCount; });
    for (const SubMesh& subMesh : data.m_SubMeshes)
    {
        // The sum is made in 64 bits because it could wrap in 32: firstByte 4294967294 with 2
        // indices would end at 2 and seem to fit.
        const uint64_t end = uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount);
        // An odd firstByte would start in the middle of a 16-bit index.
        if (subMesh.firstByte % 2 != 0 || end > indexBytes.size() || uint32_t(subMesh.topology) > kPrimitivePoints)
            indicesValid = false;
    }
    if (!indicesValid)
    {
        ReportForMesh("Mesh has submeshes or indices outside its index buffer or vertices; its indices are dropped");
        // The sub-meshes are reset rather than removed, so their number stays the same while each
        // one becomes empty.
        data.m_IndexBuffer.clear();
        for (SubMesh& subMesh : data.m_SubMeshes)
            subMesh = SubMesh();
    }
    // The skin is one influence per vertex or none at all.
    if (!data.m_Skin.empty() && data.m_Skin.size() != vertexCount)
    {
        ReportForMesh("Mesh skin does not match its vertex count; the skin is dropped");
        data.m_Skin.clear();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
