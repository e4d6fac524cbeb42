#pragma once

#include "Runtime/Core/Containers/VersionedIndexPool.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstdint>
#include <vector>

class Material;
class Object;

constexpr int kMaxBillboardImages = 32;
constexpr int kBillboardBatchSlots = 4;

// What the registry keeps of one billboard asset; the arrays are its own copies.
struct BillboardData
{
    float size[3] = {};
    Vector4f* imageTexCoords = nullptr;
    uint8_t* imageFlags = nullptr;
    uint32_t imageCount = 0;
    // Corners: two floats each.
    float* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    PPtr<Material> material;
};

struct BillboardEntry
{
    // 0: a free entry.
    InstanceID assetID = 0;
    // Kept by the billboard renderer that uses the entry.
    uint32_t inUse = 0;
    BillboardData data;
    // The device's fence of the last read of the arrays; 0 none.
    uint32_t cpuFence = 0;
    uint32_t dataHash = 0;
    int32_t batchIndex = -1;
};

enum BillboardBatchObject
{
    kBillboardBatchMaterial,
    kBillboardBatchMesh,
    kBillboardBatchObjectCount,
};

struct BillboardBatch
{
    uint32_t materialKey = 0;
    // Made by the billboard renderer; destroyed here when the batch empties.
    Object* objects[kBillboardBatchObjectCount] = {};
    bool dirty[kBillboardBatchObjectCount] = {true, true};
    int32_t slots[kBillboardBatchSlots] = {-1, -1, -1, -1};
};

// Billboard assets are objects of class 226, which this build does not
// contain; the registry refreshes its entries from them through this.
constexpr int kBillboardAssetClassID = AbsentClassID(226);

// Reads a billboard asset's data: the arrays point into the asset, and the
// registry copies what it keeps. Stand-in: no billboard asset class exists,
// so the null reader reads nothing; code that registers the class installs
// its own.
class BillboardAssetReader
{
public:
    virtual ~BillboardAssetReader() = default;
    virtual bool Read(Object& asset, BillboardData& data) = 0;
};
BillboardAssetReader& GetBillboardAssetReader();
// Null puts the null reader back.
void SetBillboardAssetReader(BillboardAssetReader* reader);

// The key that groups trees whose materials differ only in the per-batch arrays.
uint32_t ComputeBillboardMaterialKey(Material& material);
// CRC-32 over the sizes (s0, s2, s1), the image rectangles and the image flags.
uint32_t ComputeBillboardDataHash(const BillboardData& data);

// Groups billboard assets into batches of at most four entries and 32 images
// of one material key, and publishes the camera-facing values.
class BillboardBatchRegistry
{
public:
    BillboardBatchRegistry();
    ~BillboardBatchRegistry();

    // A free entry for the asset; its index.
    int32_t AddEntry(InstanceID asset);
    BillboardEntry& GetEntry(int32_t index) { return m_Entries[size_t(index)]; }
    const BillboardBatch& GetBatch(int32_t index) const { return m_Batches[size_t(index)]; }
    // The billboard renderer clears the dirty flags once it has rebuilt a batch.
    BillboardBatch& GetBatch(int32_t index) { return m_Batches[size_t(index)]; }
    size_t GetBatchArraySize() const { return m_Batches.size(); }

    bool AddToBatch(int32_t entry);
    void RemoveFromBatch(int32_t entry);
    // Frees every entry whose owner no longer uses it.
    void PurgeEntries();
    void UpdateBatches(bool faceCameraPosition);
    void SetCameraFacingValues(const Matrix4x4f& cameraToWorld);
    const ShaderPropertyBlock& GetCameraValues() const { return m_CameraValues; }
    // The per-camera update, with the quality level's choice of facing the
    // camera's position (from the render-loop settings).
    void OnCameraRenderBegins(const Matrix4x4f& cameraToWorld);

private:
    void FreeEntryArrays(BillboardEntry& entry);
    // Waits for the device's last read, then takes copies of the asset's data.
    void CopyAssetData(BillboardEntry& entry, const BillboardData& asset);
    // Leaves the batch and joins one that fits the asset's data.
    void MoveToBatch(int32_t entry, const BillboardData& asset);
    int32_t EntryImages(int32_t entry) const;
    // The images of the other entries of the entry's batch; -1 without others.
    int32_t OtherImagesInBatch(int32_t entry) const;

    std::vector<BillboardEntry> m_Entries;
    VersionedIndexPool m_EntryPool;
    std::vector<BillboardBatch> m_Batches;
    VersionedIndexPool m_BatchPool;
    ShaderPropertyBlock m_CameraValues;
    bool m_LastFaceCameraPosition = false;
};

// Null before start-up and after shutdown.
BillboardBatchRegistry* GetBillboardBatchRegistry();

// The dynamic batch's writer of billboard instances: each is 8 words
// (position, a word whose top 8 bits index the data array, four more words);
// per corner 10 words: position, packed word, corner, the four words.
void WriteBillboardGeometry(float* vertices, uint16_t* indices, uint16_t baseVertex, const BillboardData* data,
                            const uint32_t* instances, uint32_t wordCount);

// Registers the shader names and the registry's start-up and shutdown.
void RegisterTreeBillboardsStartup();
