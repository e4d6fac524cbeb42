/*
 * Groups billboard assets into shared batches by material key and refreshes those batches whenever
 * a camera starts rendering. The camera callback purges unused entries, compares the others with
 * their assets, moves entries or marks batches dirty, then writes the camera's facing vectors and
 * angle into a property block. Entries and batches point at each other by index, so both sides
 * have to change together, through AddToBatch and RemoveFromBatch. The shader names set up by
 * RegisterTreeBillboardsStartup must exist before a material key is computed.
 * WriteBillboardGeometry works apart from the registry and expands packed instances into vertices
 * and indices.
 */
#include "Runtime/Camera/Terrain/TreeBillboards.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace
{
constexpr int kInstanceWords = 8;
// A vertex is the first four words of its instance, two corner floats and the last four words: 4 +
// 2 + 4 = 10.
constexpr int kVertexWords = 10;

constexpr const char* kBaseNames[] = {"_MainTex",          "_BumpMap",         "_Cutoff",       "_Shininess",
                                      "_BillboardTangent", "_BillboardNormal", "_CameraXZAngle"};
// The values are positions in kBaseNames; reordering that table alone would send values to the
// wrong shader property.
enum BaseName
{
    kBillboardTangentName = 4,
    kBillboardNormalName = 5,
    kCameraXZAngleName = 6,
};
constexpr int kBaseNameCount = sizeof(kBaseNames) / sizeof(kBaseNames[0]);

// Per-batch arrays of the billboard material.
struct BatchArrayNames
{
    std::string treeInfo[kBillboardBatchSlots];
    std::string treeSize[kBillboardBatchSlots];
    std::string imageTexCoords[kMaxBillboardImages];
};

// The names are built on the first call and stay in a static, so the c_str() pointers handed to
// Init remain valid afterwards. Numbering starts at 0, which gives "_TreeInfo0" to "_TreeInfo3"
// and "_ImageTexCoords0" to "_ImageTexCoords31".
const BatchArrayNames& GetBatchArrayNames()
{
    static const BatchArrayNames names = [] {
        BatchArrayNames built;
        for (int i = 0; i < kBillboardBatchSlots; ++i)
        {
            built.treeInfo[i] = "_TreeInfo" + std::to_string(i);
            built.treeSize[i] = "_TreeSize" + std::to_string(i);
        }
        for (int i = 0; i < kMaxBillboardImages; ++i)
            built.imageTexCoords[i] = "_ImageTexCoords" + std::to_string(i);
        return built;
    }();
    return names;
}

FastPropertyName gBaseNames[kBaseNameCount];
FastPropertyName gTreeInfoNames[kBillboardBatchSlots];
FastPropertyName gTreeSizeNames[kBillboardBatchSlots];
FastPropertyName gImageTexCoordNames[kMaxBillboardImages];
// For the billboard renderer, which this build does not contain.
const char* gFaceCameraKeyword = nullptr;

BillboardBatchRegistry* gBillboardRegistry = nullptr;

// A camera without a game object or transform is skipped, which leaves the previous camera's
// values in the registry.
void OnCameraRenderBegins(Camera* camera)
{
    if (gBillboardRegistry == nullptr || camera == nullptr)
        return;
    const GameObject* gameObject = camera->GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    gBillboardRegistry->OnCameraRenderBegins(transform->GetLocalToWorldMatrix());
}

// Entries nobody uses any more free their arrays before every object goes.
void PurgeBillboardEntries()
{
    if (gBillboardRegistry != nullptr)
        gBillboardRegistry->PurgeEntries();
}

void StartTreeBillboards(void*)
{
    gBillboardRegistry = new BillboardBatchRegistry;
    GetGlobalCallbacks().cameraRenderBegins.Register(&OnCameraRenderBegins);
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Register(&PurgeBillboardEntries);
}

void StopTreeBillboards(void*)
{
    // The callbacks go before the registry does, in the reverse order of the start, so neither
    // stays registered for an object that is gone.
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Unregister(&PurgeBillboardEntries);
    GetGlobalCallbacks().cameraRenderBegins.Unregister(&OnCameraRenderBegins);
    delete gBillboardRegistry;
    gBillboardRegistry = nullptr;
}

// Returns null for an empty source, which FreeEntryArrays skips. The memory comes from kMemTerrain
// and has to be freed with that same label.
template<class T>
T* CopyArray(const T* source, uint32_t count)
{
    if (source == nullptr || count == 0)
        return nullptr;
    auto* copy = static_cast<T*>(AllocateWithLabel(sizeof(T) * count, 16, kMemTerrain));
    std::copy_n(source, count, copy);
    return copy;
}

Vector3f Normalize(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0.0f ? v / length : v;
}

// Standing in as the default keeps gBillboardAssetReader non-null, so UpdateBatches can call it
// unchecked. Its false result makes UpdateBatches take the entry out of its batch.
class NullBillboardAssetReader final : public BillboardAssetReader
{
public:
    bool Read(Object&, BillboardData&) override { return false; }
};

NullBillboardAssetReader gNullBillboardAssetReader;
BillboardAssetReader* gBillboardAssetReader = &gNullBillboardAssetReader;
} // namespace

BillboardAssetReader& GetBillboardAssetReader()
{
    return *gBillboardAssetReader;
}

// Only the pointer is kept and it is not deleted here, so the reader must outlive its use or be
// replaced first.
void SetBillboardAssetReader(BillboardAssetReader* reader)
{
    gBillboardAssetReader = reader != nullptr ? reader : &gNullBillboardAssetReader;
}

// The per-batch colours are set to zero before the CRC is taken, so their current values cannot
// split otherwise equal materials into different batches. This writes to the material passed in,
// so do not pass one whose batch values are still needed.
uint32_t ComputeBillboardMaterialKey(Material& material)
{
    const ColorRGBAf zero(0, 0, 0, 0);
    for (int i = 0; i < kBillboardBatchSlots; ++i)
    {
        material.SetColor(gTreeInfoNames[i], zero);
        material.SetColor(gTreeSizeNames[i], zero);
    }
    for (const FastPropertyName& name : gImageTexCoordNames)
        material.SetColor(name, zero);
    return material.ComputeCRC();
}

// The CRC depends on the order of the bytes, so the size order 0, 2, 1 is part of the result.
// Flags take one byte per image, which is why imageCount serves directly as their length.
uint32_t ComputeBillboardDataHash(const BillboardData& data)
{
    uint32_t crc = CRC32Begin();
    for (int size : {0, 2, 1})
        crc = CRC32Update(crc, &data.size[size], sizeof(float));
    if (data.imageCount != 0)
    {
        crc = CRC32Update(crc, data.imageTexCoords, sizeof(Vector4f) * data.imageCount);
        crc = CRC32Update(crc, data.imageFlags, data.imageCount);
    }
    return CRC32Finish(crc);
}

BillboardBatchRegistry::BillboardBatchRegistry() : m_EntryPool(kMemTerrain), m_BatchPool(kMemTerrain)
{
    // Slot 0 of both pools is reserved.
    m_Entries.resize(1);
    m_Batches.resize(1);
}

BillboardBatchRegistry::~BillboardBatchRegistry()
{
    for (BillboardEntry& entry : m_Entries)
        FreeEntryArrays(entry);
}

// Pool indices can be reused, so the slot is reset before the asset is stored; PurgeEntries has
// already freed the arrays of its former holder. The new entry has no material or images, and
// AddToBatch refuses it until they are filled in. Growing m_Entries invalidates references
// obtained earlier from GetEntry.
int32_t BillboardBatchRegistry::AddEntry(InstanceID asset)
{
    const int32_t index = int32_t(m_EntryPool.AllocateIndex());
    if (size_t(index) >= m_Entries.size())
        m_Entries.resize(size_t(index) + 1);
    m_Entries[size_t(index)] = BillboardEntry();
    m_Entries[size_t(index)].assetID = asset;
    return index;
}

// An empty slot (-1) counts as 0 images, so callers can add up the slots of a batch without
// testing them.
int32_t BillboardBatchRegistry::EntryImages(int32_t entry) const
{
    return entry < 0 ? 0 : int32_t(m_Entries[size_t(entry)].data.imageCount);
}

// Puts the entry into the first batch with the same key, a free slot and enough room for its
// images, or opens a new batch. The entry must not be in a batch already, or its old slot would
// keep pointing at it; MoveToBatch removes it first and UpdateBatches tests batchIndex. A false
// result leaves the entry unbatched.
bool BillboardBatchRegistry::AddToBatch(int32_t index)
{
    BillboardEntry& entry = m_Entries[size_t(index)];
    Material* material = entry.data.material;
    if (material == nullptr || entry.data.imageCount == 0)
        return false;
    if (entry.data.imageCount > uint32_t(kMaxBillboardImages))
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Tree has too many billboard images (max %d).", kMaxBillboardImages);
        ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, entry.assetID);
        return false;
    }
    const uint32_t key = ComputeBillboardMaterialKey(*material);
    int32_t found = -1;
    for (size_t b = 1; b < m_Batches.size() && found < 0; ++b)
    {
        const BillboardBatch& batch = m_Batches[b];
        if (batch.materialKey != key)
            continue;
        // The sum starts with the entry's own images. With 12 of them, a batch holding 8 + 10
        // reaches 30 and fits, while one holding 24 reaches 36 and is passed over.
        int32_t images = int32_t(entry.data.imageCount);
        bool freeSlot = false;
        for (int32_t slot : batch.slots)
        {
            freeSlot |= slot < 0;
            images += EntryImages(slot);
        }
        if (freeSlot && images <= kMaxBillboardImages)
            found = int32_t(b);
    }
    if (found < 0)
    {
        found = int32_t(m_BatchPool.AllocateIndex());
        if (size_t(found) >= m_Batches.size())
            m_Batches.resize(size_t(found) + 1);
        m_Batches[size_t(found)] = BillboardBatch();
        m_Batches[size_t(found)].materialKey = key;
    }
    // This reference is taken only after the possible resize above, which would have left an
    // earlier one dangling.
    BillboardBatch& batch = m_Batches[size_t(found)];
    batch.dirty[kBillboardBatchMaterial] = batch.dirty[kBillboardBatchMesh] = true;
    for (int32_t& slot : batch.slots)
    {
        if (slot < 0)
        {
            slot = index;
            break;
        }
    }
    entry.batchIndex = found;
    // The hash is stored with the placement, so the next UpdateBatches sees a difference only if
    // the asset has changed since these data were copied.
    entry.dataHash = ComputeBillboardDataHash(entry.data);
    return true;
}

// Clears the entry's slot and, when it was the last one, gives the batch back. An entry outside a
// batch just has its hash and index reset, so calling this twice does no harm.
void BillboardBatchRegistry::RemoveFromBatch(int32_t index)
{
    BillboardEntry& entry = m_Entries[size_t(index)];
    if (entry.batchIndex >= 0)
    {
        BillboardBatch& batch = m_Batches[size_t(entry.batchIndex)];
        bool othersRemain = false;
        for (int32_t& slot : batch.slots)
        {
            if (slot == index)
                slot = -1;
            othersRemain |= slot >= 0;
        }
        if (othersRemain)
            batch.dirty[kBillboardBatchMaterial] = batch.dirty[kBillboardBatchMesh] = true;
        else
        {
            // With no entries left, the material and mesh have no further use. They must be
            // destroyed before the reset below, which drops the only pointers the batch has to
            // them.
            for (Object* object : batch.objects)
            {
                if (object != nullptr)
                    DestroyObjectByInstanceID(object->GetInstanceID());
            }
            batch = BillboardBatch();
            m_BatchPool.FreeIndex(uint32_t(entry.batchIndex));
        }
    }
    entry.dataHash = 0;
    entry.batchIndex = -1;
}

void BillboardBatchRegistry::FreeEntryArrays(BillboardEntry& entry)
{
    BillboardData& data = entry.data;
    for (void* array : {static_cast<void*>(data.imageTexCoords), static_cast<void*>(data.imageFlags),
                        static_cast<void*>(data.vertices), static_cast<void*>(data.indices)})
    {
        if (array != nullptr)
            FreeWithLabel(array, kMemTerrain);
    }
    // Null pointers keep a second call, such as the one from the destructor, from freeing the same
    // arrays again.
    data.imageTexCoords = nullptr;
    data.imageFlags = nullptr;
    data.vertices = nullptr;
    data.indices = nullptr;
}

// Releases entries whose inUse is 0. A zero assetID marks a slot that is already free, and
// skipping it keeps its index from being returned to the pool twice.
void BillboardBatchRegistry::PurgeEntries()
{
    for (size_t i = 1; i < m_Entries.size(); ++i)
    {
        BillboardEntry& entry = m_Entries[i];
        if (entry.assetID == 0 || entry.inUse != 0)
            continue;
        RemoveFromBatch(int32_t(i));
        entry.assetID = 0;
        // The device may still be reading the arrays, so the wait has to come before they are
        // freed.
        if (entry.cpuFence != 0)
            GetGfxDevice().WaitOnCPUFence(entry.cpuFence);
        entry.cpuFence = 0;
        FreeEntryArrays(entry);
        m_EntryPool.FreeIndex(uint32_t(i));
    }
}

// The result -1 is distinct from 0: it tells UpdateBatches that the entry is alone and its batch
// can be changed in place.
int32_t BillboardBatchRegistry::OtherImagesInBatch(int32_t index) const
{
    const int32_t batch = m_Entries[size_t(index)].batchIndex;
    if (batch < 0)
        return -1;
    int32_t images = -1;
    for (int32_t slot : m_Batches[size_t(batch)].slots)
    {
        if (slot >= 0 && slot != index)
            images = std::max(images, 0) + EntryImages(slot);
    }
    return images;
}

// Replaces the arrays but leaves dataHash alone, so the caller must store the matching hash:
// UpdateBatches does it directly and MoveToBatch through AddToBatch.
void BillboardBatchRegistry::CopyAssetData(BillboardEntry& entry, const BillboardData& asset)
{
    if (entry.cpuFence != 0)
        GetGfxDevice().WaitOnCPUFence(entry.cpuFence);
    entry.cpuFence = 0;
    FreeEntryArrays(entry);
    BillboardData& data = entry.data;
    std::copy_n(asset.size, 3, data.size);
    data.imageTexCoords = CopyArray(asset.imageTexCoords, asset.imageCount);
    data.imageFlags = CopyArray(asset.imageFlags, asset.imageCount);
    data.imageCount = asset.imageCount;
    data.vertices = CopyArray(asset.vertices, 2 * asset.vertexCount);
    data.vertexCount = asset.vertexCount;
    data.indices = CopyArray(asset.indices, asset.indexCount);
    data.indexCount = asset.indexCount;
    data.material = asset.material;
}

void BillboardBatchRegistry::MoveToBatch(int32_t index, const BillboardData& asset)
{
    RemoveFromBatch(index);
    // The entry is placed by the asset's material and image count, not by
    // the ones it held: placed by those, it would move again at every update.
    CopyAssetData(m_Entries[size_t(index)], asset);
    AddToBatch(index);
}

// Brings each live entry in line with its asset by the cheapest step that fits: nothing, a new
// copy in the same batch, or a move to another batch. A change of the facing mode makes batches
// dirty even when keys and data are the same.
void BillboardBatchRegistry::UpdateBatches(bool faceCameraPosition)
{
    const bool faceCameraChanged = faceCameraPosition != m_LastFaceCameraPosition;
    for (size_t i = 1; i < m_Entries.size(); ++i)
    {
        const int32_t index = int32_t(i);
        BillboardEntry& entry = m_Entries[i];
        if (entry.assetID == 0)
            continue;
        if (entry.batchIndex < 0 && !AddToBatch(index))
            continue;
        Object* asset = PPtrToObject(entry.assetID);
        BillboardData current;
        if (asset == nullptr || asset->GetClassID() != kBillboardAssetClassID ||
            !gBillboardAssetReader->Read(*asset, current))
        {
            RemoveFromBatch(index);
            continue;
        }
        // MoveToBatch can resize m_Batches and invalidate this reference, which is why both calls
        // to it are followed by continue.
        BillboardBatch& batch = m_Batches[size_t(entry.batchIndex)];
        Material* material = current.material;
        const uint32_t key = material != nullptr ? ComputeBillboardMaterialKey(*material) : 0;
        if (key != batch.materialKey || faceCameraChanged)
        {
            // A shared batch cannot take a new key, because the other entries still rely on the
            // old one, so this entry moves out. An entry that is alone keeps its batch, which is
            // simply given the new key.
            if (OtherImagesInBatch(index) >= 0)
            {
                MoveToBatch(index, current);
                continue;
            }
            batch.materialKey = key;
            batch.dirty[kBillboardBatchMaterial] = batch.dirty[kBillboardBatchMesh] = true;
        }
        // A changed image count may no longer fit beside the neighbours. If they hold 20 images
        // and this entry grows from 8 to 16, the total of 36 exceeds 32 and the entry moves;
        // growing to 12 gives exactly 32 and it stays.
        if (current.imageCount != entry.data.imageCount &&
            int32_t(current.imageCount) + std::max(OtherImagesInBatch(index), 0) > kMaxBillboardImages)
        {
            MoveToBatch(index, current);
            continue;
        }
        const uint32_t hash = ComputeBillboardDataHash(current);
        if (hash != entry.dataHash)
        {
            batch.dirty[kBillboardBatchMaterial] = batch.dirty[kBillboardBatchMesh] = true;
            entry.dataHash = hash;
            CopyAssetData(entry, current);
        }
    }
    // Stored only after the loop, so that every entry was handled with the same answer about the
    // change.
    m_LastFaceCameraPosition = faceCameraPosition;
}

// Builds a horizontal tangent and normal from the camera's Z axis, plus the angle of that axis
// about Y. For Z = (0, 0, 1) the tangent is (-1, 0, 0), the normal (0, 0, 1) and the angle a
// quarter turn; for Z = (1, 0, 0) the angle is 0.
void BillboardBatchRegistry::SetCameraFacingValues(const Matrix4x4f& cameraToWorld)
{
    const Vector3f z = cameraToWorld.GetAxisZ();
    Vector3f tangent(-z.z, 0.0f, z.x);
    // When the camera looks almost straight up or down, Z has no usable horizontal part, so the
    // camera's X axis supplies the tangent.
    if (SqrMagnitude(tangent) <= 0.000001f)
        tangent = cameraToWorld.GetAxisX();
    else
        tangent = Normalize(tangent);
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    m_CameraValues.SetVector(gBaseNames[kBillboardTangentName], tangentValue);
    const Vector3f normal = Normalize(Vector3f(tangent.z, 0.0f, -tangent.x));
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    m_CameraValues.SetVector(gBaseNames[kBillboardNormalName], normalValue);
    constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
    float angle = std::atan2(-tangent.x, tangent.z);
    // atan2 returns values from minus to plus half a turn; adding a full turn makes the negative
    // ones positive, so -90 degrees becomes 270.
    if (angle < 0.0f)
        angle += kFullTurn;
    // A tiny negative angle rounds up to a full turn, which is 0.
    if (angle >= kFullTurn)
        angle = 0.0f;
    m_CameraValues.SetFloat(gBaseNames[kCameraXZAngleName], angle);
}

// Purging comes first so that unused entries are not refreshed and their slots are free for
// others. The block's hash is updated last, once the new values are in.
void BillboardBatchRegistry::OnCameraRenderBegins(const Matrix4x4f& cameraToWorld)
{
    PurgeEntries();
    // The current quality level's "billboardsFaceCameraPosition".
    UpdateBatches(GetRenderLoopSettings().GetBillboardsFaceCameraPosition());
    m_CameraValues.Clear();
    SetCameraFacingValues(cameraToWorld);
    m_CameraValues.UpdateHash();
}

BillboardBatchRegistry* GetBillboardBatchRegistry()
{
    return gBillboardRegistry;
}

// Writes the indices of the whole run first, then the vertices, walking the instances in the same
// order both times so that the two agree. The caller must provide room for the summed indexCount
// and for ten words per corner. Words after the last complete instance are ignored.
void WriteBillboardGeometry(float* vertices, uint16_t* indices, uint16_t baseVertex, const BillboardData* data,
                            const uint32_t* instances, uint32_t wordCount)
{
    const uint32_t instanceCount = wordCount / kInstanceWords;
    uint16_t base = baseVertex;
    for (uint32_t i = 0; i < instanceCount; ++i)
    {
        // The top byte of word 3 selects the billboard, so 0x02000000 means data[2]. There is no
        // range check, so data must cover the selectors used.
        const BillboardData& billboard = data[instances[i * kInstanceWords + 3] >> 24];
        for (uint32_t k = 0; k < billboard.indexCount; ++k)
            *indices++ = uint16_t(billboard.indices[k] + base);
        // The next instance starts after this one's corners: from base 100, a billboard with 6
        // vertices moves it to 106. The arithmetic is 16-bit, so the vertices of a batch must stay
        // below 65536.
        base = uint16_t(base + billboard.vertexCount);
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(vertices);
    for (uint32_t i = 0; i < instanceCount; ++i)
    {
        const uint32_t* instance = instances + i * kInstanceWords;
        const BillboardData& billboard = data[instance[3] >> 24];
        for (uint32_t corner = 0; corner < billboard.vertexCount; ++corner)
        {
            std::copy_n(instance, 4, out);
            std::memcpy(out + 4, billboard.vertices + 2 * corner, 2 * sizeof(float));
            std::copy_n(instance + 4, 4, out + 6);
            out += kVertexWords;
        }
    }
}

// Fills in the names at registration, ahead of the start callback, so they are ready when the
// registry first computes a key.
void RegisterTreeBillboardsStartup()
{
    for (int i = 0; i < kBaseNameCount; ++i)
        gBaseNames[i].Init(kBaseNames[i]);
    const BatchArrayNames& names = GetBatchArrayNames();
    for (int i = 0; i < kBillboardBatchSlots; ++i)
    {
        gTreeInfoNames[i].Init(names.treeInfo[i].c_str());
        gTreeSizeNames[i].Init(names.treeSize[i].c_str());
    }
    for (int i = 0; i < kMaxBillboardImages; ++i)
        gImageTexCoordNames[i].Init(names.imageTexCoords[i].c_str());
    gFaceCameraKeyword = "BILLBOARD_FACE_CAMERA_POS";
    RegisterStartupCleanupCallbacks(&StartTreeBillboards, &StopTreeBillboards, 0, nullptr);
}
