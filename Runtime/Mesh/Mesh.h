#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/VertexData.h"

#include <cstdint>
#include <vector>

class IndexBuffer;
class KitConvexMesh;
class KitTriangleMesh;
class MeshVertexFormat;
struct MessageIdentifier;
class VertexBuffer;
class VertexDeclaration;

// 16-bit indices: a mesh holds at most this many vertices.
constexpr uint32_t kMaxMeshVertices = 65535;

// A range of the shared index buffer drawn with one topology.
struct SubMesh
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    // Of the first index in the index buffer; always even.
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    // Largest used vertex index - firstVertex + 1.
    uint32_t vertexCount = 0;
    // The triangle-list copy of a strip or quad submesh appended at upload.
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB;
};

// A strided view of one channel: begin and end are null when the channel is
// absent, not in the asked format or not aligned for its values.
template<class T>
struct StrideIterator
{
    uint8_t* pointer = nullptr;
    uint32_t stride = 0;

    T& operator*() const { return *reinterpret_cast<T*>(pointer); }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(pointer + index * stride); }
    StrideIterator& operator++()
    {
        pointer += stride;
        return *this;
    }
    bool operator==(const StrideIterator& other) const { return pointer == other.pointer; }
};

// What a mesh shares with work on other threads: every change to a mesh
// first makes its block private (copy on write).
class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label);
    // A deep copy; the vertex data keeps every present channel.
    SharedMeshData(const SharedMeshData& other);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemVertexData};
    dynamic_array<SubMesh> m_SubMeshes{kMemGeometry};
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
};

enum MeshStateFlags : uint8_t
{
    kMeshVerticesDirty = 0x1,
    kMeshIndicesDirty = 0x2,
    // Rebuilt often; passed to the device as its dynamic flag.
    kMeshDynamic = 0x8,
    kMeshColorsInDeviceOrder = 0x10,
};

enum MeshUsageFlags : int32_t
{
    kMeshUsageConvexCollision = 2,
    kMeshUsageTriangleCollision = 4,
};

// The device buffers and declaration a draw of the mesh binds.
struct MeshDrawBuffers
{
    IndexBuffer* indexBuffer = nullptr;
    int streamCount = 0;
    // Room for the mesh's streams, a second mesh's and the two default-channel streams.
    VertexStreamSource streams[2 * kMaxVertexStreams + 2] = {};
    VertexDeclaration* vertexDeclaration = nullptr;
};

// Reverses the two bytes of every 16-bit index.
void SwapIndexBytes(dynamic_array<uint8_t>& indexBuffer);

// The geometry asset: vertices, one 16-bit index buffer shared by its
// submeshes, bounds, blend shapes and skin.
class Mesh : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(Mesh)

    explicit Mesh(MemoryLabel label);
    ~Mesh() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    bool ExcludeFromReferenceTracing() const override { return true; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Shared data.
    // Adds a reference; the caller releases it under kMemVertexData.
    SharedMeshData* AcquireSharedData();
    // Makes the shared block private to the mesh.
    void UnshareData();
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }

    // Channel access.
    StrideIterator<Vector3f> GetVertexBegin() const { return GetChannelBegin<Vector3f>(kShaderChannelVertex, 0, 3); }
    StrideIterator<Vector3f> GetNormalBegin() const { return GetChannelBegin<Vector3f>(kShaderChannelNormal, 0, 3); }
    StrideIterator<ColorRGBA32> GetColorBegin() const
    {
        return GetChannelBegin<ColorRGBA32>(kShaderChannelColor, kVertexFormatColor, 4);
    }
    StrideIterator<Vector4f> GetTangentBegin() const { return GetChannelBegin<Vector4f>(kShaderChannelTangent, 0, 4); }
    template<class T>
    StrideIterator<T> GetChannelBegin(int channel, uint8_t format, uint8_t minimumDimension) const;
    template<class T>
    StrideIterator<T> GetChannelEnd(int channel, uint8_t format, uint8_t minimumDimension) const;
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    ChannelMask GetChannelMask() const { return GetVertexData().GetChannelMask(); }
    void GetStreamMasks(ChannelMask masks[kMaxVertexStreams]) const;
    void ResizeVertices(uint32_t vertexCount, ChannelMask channels, ChannelMask reformat,
                        const ChannelFormat formats[kShaderChannelCount],
                        const ChannelMask streamMasks[kMaxVertexStreams]);
    void ResizeVertices(uint32_t vertexCount, ChannelMask channels, ChannelMask reformat,
                        const ChannelFormat formats[kShaderChannelCount]);
    void ResizeVertices(uint32_t vertexCount, ChannelMask channels);
    void RemoveChannel(int channel);

    // Change tracking.
    void SetChannelsDirty(ChannelMask changed, bool indicesChanged);
    void ResetSkinCaches();
    void NotifyUsers(const MessageIdentifier& message);
    UserList& GetUsers() { return m_Users; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    void SetDynamic(bool dynamic);

    // Bounds.
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t index);
    void RecalculateSubMeshVertexRange(uint32_t index);
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds) { m_LocalAABB = bounds; }

    // Submeshes and indices.
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    // Null when the index buffer is empty or the submesh starts outside it.
    const uint16_t* GetSubMeshIndexPointer(uint32_t index) const;
    void SwapIndexBytes() { ::SwapIndexBytes(m_SharedData->m_IndexBuffer); }

    // Flags.
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t compression) { m_MeshCompression = compression; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }

    // Collision meshes, made by the physics module; none while it is absent.
    // Makes those the usage flags ask for and the mesh does not have yet.
    void CreateCollisionMeshes();
    void ReleaseCollisionMeshes();
    KitConvexMesh* GetConvexCollisionMesh() const { return m_CollisionMeshes.convex; }
    KitTriangleMesh* GetTriangleCollisionMesh() const { return m_CollisionMeshes.triangle; }

    // Colour order.
    void ConvertColorsToDeviceOrder(bool convert);
    void ConvertColorsToStoredOrder(bool convert);

    // Loading.
    void PrepareVertexFormatsForDevice();
    void FinalizeLoadedData();

    // Editing.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUV(int uvIndex, const float* values, int dimension, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    // One value per vertex; values of a channel the mesh lacks are not filled.
    void GetVertices(dynamic_array<Vector3f>& positions) const;
    void GetNormals(dynamic_array<Vector3f>& normals) const;
    void GetTangents(dynamic_array<Vector4f>& tangents) const;
    void GetColors32(dynamic_array<ColorRGBA32>& colors) const;
    void GetColors(dynamic_array<ColorRGBAf>& colors) const;
    void GetUV(int uvIndex, dynamic_array<float>& values, int dimension) const;
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, bool source16Bit);
    bool SetTriangles(const uint32_t* indices, uint32_t count, uint32_t subMesh)
    {
        return SetIndices(indices, count, subMesh, kPrimitiveTriangles, false);
    }
    void GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& indices) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // Blend shapes and skin.
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
    BlendShapeData& GetBlendShapesForWriting() { return m_Shapes; }
    // One influence per vertex; any other count is refused.
    void SetSkin(const BoneInfluence* skin, uint32_t count);
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->m_BindPose; }
    // Per bind pose the name hash of its bone's path, which skinning looks up
    // in an animator's skeleton.
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    // The name hash of the root bone's path; 0 when the mesh names none.
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // The skin as 4, 2 or 1 bones per vertex; null without skin or for another count.
    const void* GetSkinInfluences(int bonesPerVertex);
    VertexBuffer* GetSkinBuffer(int bonesPerVertex);
    // Every bone index is non-negative and below the count.
    bool BoneIndicesBelow(int boneCount);

    // Device buffers.
    // Creates, fills or deletes the device buffers of whatever is dirty.
    void UploadBuffers();
    // What drawing the wanted channels needs, uploading a dirty readable mesh
    // first. A second mesh adds its streams and channels; appending adds this
    // mesh's streams behind those already in the record. False when the
    // record has neither index buffer nor stream.
    bool FillDrawBuffers(MeshDrawBuffers& buffers, ChannelMask wanted, Mesh* second = nullptr, bool append = false);
    // The range to draw: strips (when converting them) and quads (otherwise)
    // become their triangle-list copies.
    SubMesh GetSubMeshForDrawing(uint32_t index, bool convertStrips) const;
    void DeleteGPUBuffers();
    void FreeSkinBuffers();
    // Appends the triangle-list copies of the strip and quad submeshes to the
    // indices and records where each copy lies.
    static void BuildTriangleListCopies(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint16_t>& indices);

private:
    friend class CompressedMesh;

    struct GpuVertexStream
    {
        VertexBuffer* buffer = nullptr;
        int32_t stride = 0;
    };

    struct CollisionMeshes
    {
        KitConvexMesh* convex = nullptr;
        KitTriangleMesh* triangle = nullptr;
    };

    void ReportForMesh(const char* message) const;
    // The physics module's kit mesh of this mesh, or null with a report when
    // the mesh's vertices are no longer on the CPU.
    void* CreateKitMesh(bool convex);
    // Replaces the collision mesh of that kind with one made from baked bytes.
    void CreateCollisionMeshFromBakedData(bool convex, const dynamic_array<uint8_t>& bytes);
    void UploadVertices(const SharedMeshData& data);
    void UploadIndices(SharedMeshData& data);
    // The index buffer, skin and vertex data, into or out of the given block.
    template<class TransferFunction>
    void TransferMeshData(TransferFunction& transfer, SharedMeshData& data);
    template<class TransferFunction>
    void ReadLegacyChannels(TransferFunction& transfer, SharedMeshData& data);
    // Refuses loaded submesh ranges, indices and skin that do not fit the data.
    void CheckLoadedData();

    IndexBuffer* m_GPUIndexBuffer = nullptr;
    GpuVertexStream m_GPUVertexStreams[kMaxVertexStreams];
    SharedMeshData* m_SharedData;
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_StateFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    VertexBuffer* m_SkinBuffers[3] = {};
    CollisionMeshes m_CollisionMeshes;
    int32_t m_MeshUsageFlags = 0;
    UserList m_Users{this};
};

template<class T>
StrideIterator<T> Mesh::GetChannelBegin(int channel, uint8_t format, uint8_t minimumDimension) const
{
    VertexData& data = m_SharedData->m_VertexData;
    const VertexChannelInfo& info = data.GetChannel(channel);
    uint8_t* pointer = data.GetChannelPointer(channel);
    if (pointer == nullptr || info.format != format || info.dimension < minimumDimension)
        return {};
    // A loaded layout may pack a channel where its values cannot be addressed directly.
    const uint32_t stride = data.GetChannelStride(channel);
    if (reinterpret_cast<uintptr_t>(pointer) % alignof(T) != 0 || stride % alignof(T) != 0)
        return {};
    return {pointer, stride};
}

template<class T>
StrideIterator<T> Mesh::GetChannelEnd(int channel, uint8_t format, uint8_t minimumDimension) const
{
    StrideIterator<T> end = GetChannelBegin<T>(channel, format, minimumDimension);
    if (end.pointer != nullptr)
        end.pointer += size_t(GetVertexCount()) * end.stride;
    return end;
}
