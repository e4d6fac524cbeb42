/*
 * Checks how tree billboard entries share batches, follow changes to their assets and react to the
 * camera. BillboardBatchTest fills entries by hand in a registry of its own; BillboardUpdateTest
 * adds asset objects, which UpdateBatches reads through the installed TestBillboardAssetReader.
 * The tests count on a batch taking four entries and 32 images at the most. An entry carries its
 * batch index, -1 for none, so the tests follow it from AddToBatch through updates to removal or
 * purging. WriteBillboardGeometry is tested apart on plain arrays, and the last test uses the
 * process-wide registry.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/Terrain/Tests/Billboards/TestBillboardAsset.h"
#include "Runtime/Camera/Terrain/TreeBillboards.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "TestSupport/LogCapture.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A registry of its own with one material that every entry shares.
class BillboardBatchTest : public ::testing::Test
{
protected:
    void TearDown() override { DeleteObject(m_Material); }

    // An entry of an asset with the given images, its arrays owned by the registry.
    int32_t AddAsset(uint32_t images, InstanceID asset = 1000)
    {
        const int32_t index = m_Registry.AddEntry(asset);
        BillboardData& data = m_Registry.GetEntry(index).data;
        data.material = m_Material;
        data.imageCount = images;
        data.imageTexCoords = static_cast<Vector4f*>(AllocateWithLabel(sizeof(Vector4f) * images, 16, kMemTerrain));
        data.imageFlags = static_cast<uint8_t*>(AllocateWithLabel(images, 16, kMemTerrain));
        for (uint32_t i = 0; i < images; ++i)
        {
            // The rectangles depend only on the image index, so entries with the same image count
            // hold equal data.
            data.imageTexCoords[i] = Vector4f(float(i), 0, 1, 1);
            data.imageFlags[i] = 0;
        }
        return index;
    }

    int32_t BatchOf(int32_t entry) { return m_Registry.GetEntry(entry).batchIndex; }

    int UsedSlots(int32_t batch) const
    {
        // A slot is taken when its value is 0 or more; a negative value marks it free.
        int used = 0;
        for (int32_t slot : m_Registry.GetBatch(batch).slots)
            used += slot >= 0;
        return used;
    }

    Material* m_Material =
        static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    BillboardBatchRegistry m_Registry;
};

// Builds a camera matrix with right, up and forward in columns 0, 1 and 2 and no translation. Up
// is the cross product of forward and right: right (1, 0, 0) and forward (0, 0, 1) give (0, 1, 0).
// The two inputs must be perpendicular unit vectors for the result to be a rotation.
Matrix4x4f CameraLooking(const Vector3f& right, const Vector3f& forward)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const Vector3f up(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                      forward.x * right.y - forward.y * right.x);
    for (int row = 0; row < 3; ++row)
    {
        matrix.Get(row, 0) = right[row];
        matrix.Get(row, 1) = up[row];
        matrix.Get(row, 2) = forward[row];
    }
    return matrix;
}

// Looks a value up by name in the block that SetCameraFacingValues fills. Floats and vectors have
// separate lookups, so isFloat must match the kind that was stored; callers test the pointer for
// null before the first read.
const float* CameraValue(const BillboardBatchRegistry& registry, const char* name, bool isFloat = false)
{
    FastPropertyName property;
    property.Init(name);
    const ShaderPropertyBlock& values = registry.GetCameraValues();
    return isFloat ? values.FindFloat(property) : values.FindVector(property);
}
} // namespace

TEST_F(BillboardBatchTest, TooManyImagesAreRejected)
{
    // One image over the limit of 32, so the entry is refused even though no other entry competes
    // for the space.
    const int32_t entry = AddAsset(33);
    LogCapture log;
    EXPECT_FALSE(m_Registry.AddToBatch(entry));
    EXPECT_EQ(log.Count("Tree has too many billboard images (max 32)."), 1);
    EXPECT_EQ(BatchOf(entry), -1);
}

TEST_F(BillboardBatchTest, FourEntriesFillABatchAndTheFifthOpensAnother)
{
    // Five entries of 4 images come to 20, below the limit of 32, so it is the four slots that
    // force the fifth entry out. All five use asset ID 1000, so the test also needs AddEntry to
    // make a new entry for a repeated ID.
    int32_t entries[5];
    for (int32_t& entry : entries)
    {
        entry = AddAsset(4);
        ASSERT_TRUE(m_Registry.AddToBatch(entry));
    }
    const int32_t first = BatchOf(entries[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(BatchOf(entries[i]), first);
    EXPECT_EQ(UsedSlots(first), 4);
    EXPECT_NE(BatchOf(entries[4]), first);
    EXPECT_EQ(UsedSlots(BatchOf(entries[4])), 1);
    EXPECT_NE(m_Registry.GetEntry(entries[0]).dataHash, 0u);

    // Leaving frees the slot; the last one out frees the batch.
    const int32_t second = BatchOf(entries[4]);
    // The batch index had to be saved before this call, which sets the entry's own index to -1.
    m_Registry.RemoveFromBatch(entries[4]);
    EXPECT_EQ(BatchOf(entries[4]), -1);
    EXPECT_EQ(m_Registry.GetEntry(entries[4]).dataHash, 0u);
    // A material key of 0 marks a batch that nobody holds.
    EXPECT_EQ(m_Registry.GetBatch(second).materialKey, 0u);
    EXPECT_EQ(UsedSlots(second), 0);
}

TEST_F(BillboardBatchTest, ImagesBeyondThirtyTwoTakeAnotherBatch)
{
    // Each entry fits a batch alone, but 20 + 20 = 40 images exceed 32, so the second is turned
    // away while slots are still free.
    const int32_t a = AddAsset(20);
    const int32_t b = AddAsset(20);
    ASSERT_TRUE(m_Registry.AddToBatch(a));
    ASSERT_TRUE(m_Registry.AddToBatch(b));
    EXPECT_NE(BatchOf(a), BatchOf(b));
}

TEST_F(BillboardBatchTest, EntriesWithoutAMaterialOrImagesGetNoBatch)
{
    const int32_t none = AddAsset(0);
    EXPECT_FALSE(m_Registry.AddToBatch(none));
    // This entry has images but loses its material below, while the first has a material but no
    // images, so each refusal has a single cause.
    const int32_t unlit = AddAsset(2);
    m_Registry.GetEntry(unlit).data.material = PPtr<Material>();
    EXPECT_FALSE(m_Registry.AddToBatch(unlit));
}

TEST_F(BillboardBatchTest, UnusedEntriesArePurged)
{
    const int32_t used = AddAsset(2);
    const int32_t unused = AddAsset(2);
    m_Registry.GetEntry(used).inUse = 1;
    // The unused entry is batched first, so the purge has to deal with an entry that still holds a
    // slot.
    ASSERT_TRUE(m_Registry.AddToBatch(unused));
    m_Registry.PurgeEntries();
    EXPECT_EQ(m_Registry.GetEntry(unused).assetID, 0);
    EXPECT_EQ(m_Registry.GetEntry(unused).data.imageTexCoords, nullptr);
    EXPECT_NE(m_Registry.GetEntry(used).assetID, 0);
}

TEST_F(BillboardBatchTest, ACameraLookingStraightDownTakesItsRightAxis)
{
    // Looking straight down leaves forward with no horizontal part from which to derive a tangent,
    // so the camera's right axis is expected unchanged, with w at 0.
    m_Registry.SetCameraFacingValues(CameraLooking(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
    const float* tangent = CameraValue(m_Registry, "_BillboardTangent");
    ASSERT_NE(tangent, nullptr);
    EXPECT_EQ(Vector3f(tangent[0], tangent[1], tangent[2]), Vector3f(0, 0, 1));
    EXPECT_EQ(tangent[3], 0.0f);
}

TEST_F(BillboardBatchTest, TheCameraAngleIsNeverNegative)
{
    // Eight steps of 45 degrees cover the full circle. At i = 6 forward is (-1, 0, 0), where a
    // signed angle would be -90 degrees; the value must lie from 0 up to, but not including, two
    // pi.
    const float step = std::numbers::pi_v<float> / 4.0f;
    for (int i = 0; i < 8; ++i)
    {
        const float a = step * float(i);
        const Vector3f forward(std::sin(a), 0, std::cos(a));
        const Vector3f right(std::cos(a), 0, -std::sin(a));
        m_Registry.SetCameraFacingValues(CameraLooking(right, forward));
        const float* angle = CameraValue(m_Registry, "_CameraXZAngle", true);
        ASSERT_NE(angle, nullptr);
        EXPECT_GE(angle[0], 0.0f) << i;
        EXPECT_LT(angle[0], 2.0f * std::numbers::pi_v<float>) << i;
        const float* normal = CameraValue(m_Registry, "_BillboardNormal");
        // Both vectors have unit length, so a dot product of 1 means that the normal points along
        // forward and not against it.
        EXPECT_NEAR(normal[0] * forward.x + normal[2] * forward.z, 1.0f, 1e-5f) << i;
    }
}

TEST(WriteBillboardGeometry, WritesEveryCornerAndOffsetsIndices)
{
    float quad[8] = {-1, 0, 1, 0, 1, 1, -1, 1};
    uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    float pair[4] = {-1, 0, 1, 0};
    uint16_t pairIndices[2] = {0, 1};
    BillboardData data[2];
    data[0].vertices = quad;
    data[0].vertexCount = 4;
    data[0].indices = quadIndices;
    data[0].indexCount = 6;
    data[1].vertices = pair;
    data[1].vertexCount = 2;
    data[1].indices = pairIndices;
    data[1].indexCount = 2;

    // Each instance takes 8 words. The value 100 + word or 200 + word lets the checks below tell
    // which instance and which word an output came from.
    uint32_t instances[16] = {};
    for (int word = 0; word < 8; ++word)
    {
        instances[word] = 100 + word;
        instances[8 + word] = 200 + word;
    }
    // Word 3 of each instance has 0 or 1 in its top byte, and the expected output takes its shape
    // from data[0] and data[1] to match: four corners, then two.
    instances[3] = 0x00ABCDEF;
    instances[11] = 0x01000007;
    // Room for 4 + 2 corners of 10 floats each, and below it for 6 + 2 indices.
    float vertices[6 * 10] = {};
    uint16_t indices[8] = {};
    WriteBillboardGeometry(vertices, indices, 10, data, instances, 16 + 7); // 7 extra words: no third instance

    // Indices start at the given base of 10. The first shape adds 4 corners, so the second shape's
    // 0 and 1 become 14 and 15.
    const uint16_t expectedIndices[8] = {10, 11, 12, 10, 12, 13, 14, 15};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(indices[i], expectedIndices[i]) << i;
    // Instance words are copied bit for bit, so they are compared as integers. A vertex holds
    // instance words 0 to 3, the corner's x and y, then instance words 4 to 7: word 6 of the
    // output is therefore 104.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(vertices);
    EXPECT_EQ(words[0], 100u);
    EXPECT_EQ(words[3], 0x00ABCDEFu);
    EXPECT_EQ(vertices[4], -1.0f);
    EXPECT_EQ(words[6], 104u);
    EXPECT_EQ(words[9], 107u);
    EXPECT_EQ(vertices[3 * 10 + 5], 1.0f); // fourth corner's y
    EXPECT_EQ(words[4 * 10], 200u);        // the second instance's first corner
    EXPECT_EQ(vertices[5 * 10 + 4], 1.0f);

    float untouched[10] = {};
    uint16_t untouchedIndices[1] = {7};
    // Seven words are less than one instance, so nothing may be written and the index keeps its 7.
    WriteBillboardGeometry(untouched, untouchedIndices, 0, data, instances, 7);
    EXPECT_EQ(untouchedIndices[0], 7);
}

namespace
{
// Entries of billboard assets, which the batch update reads through the
// installed reader.
class BillboardUpdateTest : public BillboardBatchTest
{
protected:
    void SetUp() override { SetBillboardAssetReader(&m_Reader); }
    void TearDown() override
    {
        // Uninstalled first, because the reader is a member and goes away with the fixture.
        SetBillboardAssetReader(nullptr);
        for (Object* object : m_Objects)
            DeleteObject(object);
        // The shared material goes last, after the assets that refer to it.
        BillboardBatchTest::TearDown();
    }

    // An asset of the shared material and its entry, placed in a batch.
    std::pair<TestBillboardAsset*, int32_t> AddAssetEntry(uint32_t images)
    {
        auto* asset = static_cast<TestBillboardAsset*>(
            CreateObjectOfClass(TestBillboardAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(asset);
        // AddAsset gives the entry rectangles with x = 0, 1 and so on, while the asset holds 0.5,
        // so the first update already finds data that differs.
        asset->imageTexCoords.assign(images, Vector4f(0.5f, 0, 1, 1));
        asset->imageFlags.assign(images, 0);
        asset->material = m_Material;
        // The entry is made under the asset's instance ID, which ties it to this object when
        // batches are updated.
        const int32_t entry = AddAsset(images, asset->GetInstanceID());
        EXPECT_TRUE(m_Registry.AddToBatch(entry));
        return {asset, entry};
    }

    // A material whose key differs from the shared one's.
    Material& OtherMaterial()
    {
        auto* material =
            static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(material);
        // The keyword is what sets the key apart from the shared material's; the check below stops
        // the batch tests from passing on two equal keys.
        material->SetShaderKeywords("BILLBOARD_FACE_CAMERA_POS");
        EXPECT_NE(ComputeBillboardMaterialKey(*material), ComputeBillboardMaterialKey(*m_Material));
        return *material;
    }

    TestBillboardAssetReader m_Reader;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(BillboardUpdateTest, AnEntryTakesItsAssetsChangedData)
{
    auto [asset, entry] = AddAssetEntry(2);
    const int32_t batch = BatchOf(entry);
    // This update brings the entry into line with its asset, so the next one has a single changed
    // rectangle to pick up.
    m_Registry.UpdateBatches(false);
    asset->imageTexCoords[1] = Vector4f(0.25f, 0.75f, 0.5f, 0.5f);
    m_Registry.UpdateBatches(false);

    const BillboardEntry& updated = m_Registry.GetEntry(entry);
    EXPECT_EQ(BatchOf(entry), batch);
    EXPECT_EQ(updated.data.imageTexCoords[1], asset->imageTexCoords[1]);
    EXPECT_NE(updated.data.imageTexCoords, asset->imageTexCoords.data()) << "the registry keeps a copy";
    // AddAsset sets no indices, so a count of 6 can only have come from the asset's default two
    // triangles.
    EXPECT_EQ(updated.data.indexCount, 6u);
    EXPECT_EQ(updated.dataHash, ComputeBillboardDataHash(updated.data));
}

// An entry whose asset no longer fits its batch, by material or by images,
// moves to one that fits and stays there at the next update.
TEST_F(BillboardUpdateTest, AnEntryThatNoLongerFitsItsSharedBatchMovesOnce)
{
    struct Case
    {
        const char* change;
        uint32_t images;
        bool newMaterial;
    };
    // Each case breaks one limit. With 4 + 4 images only the material key stops fitting; 16 + 16
    // fills a batch to exactly 32, and growing one asset to 20 makes 36.
    for (const Case& c : {Case{"material", 4, true}, Case{"images", 16, false}})
    {
        auto [stay, stayEntry] = AddAssetEntry(c.images);
        auto [move, moveEntry] = AddAssetEntry(c.images);
        const int32_t shared = BatchOf(stayEntry);
        ASSERT_EQ(BatchOf(moveEntry), shared) << c.change;
        if (c.newMaterial)
        {
            move->material = &OtherMaterial();
        }
        else
        {
            move->imageTexCoords.resize(20);
            move->imageFlags.resize(20);
        }

        m_Registry.UpdateBatches(false);
        const int32_t moved = BatchOf(moveEntry);
        EXPECT_EQ(BatchOf(stayEntry), shared) << c.change;
        EXPECT_NE(moved, shared) << c.change;
        // Must hold before going on, since the value is used as a batch index below and -1 would
        // mean that the entry was left without a batch.
        ASSERT_GE(moved, 0) << c.change;
        EXPECT_EQ(m_Registry.GetEntry(moveEntry).data.imageCount, move->imageTexCoords.size()) << c.change;
        EXPECT_EQ(m_Registry.GetBatch(moved).materialKey, ComputeBillboardMaterialKey(*move->material)) << c.change;

        m_Registry.UpdateBatches(false);
        EXPECT_EQ(BatchOf(moveEntry), moved) << c.change;
        EXPECT_EQ(BatchOf(stayEntry), shared) << c.change;
        // Unused, both leave before the next case.
        m_Registry.PurgeEntries();
    }
}

namespace
{
// Render-loop settings whose quality level answers the billboard facing choice.
class BillboardFacingSettings final : public RenderLoopSettings
{
public:
    bool GetBillboardsFaceCameraPosition() override { return faceCameraPosition; }
    bool faceCameraPosition = false;
};
} // namespace

// The per-camera update reads the quality level's "billboardsFaceCameraPosition":
// a change re-keys every batch once, at the next camera render.
TEST_F(BillboardUpdateTest, ChangingTheCameraFacingQualitySettingReKeysEveryBatchAtTheNextCameraRender)
{
    auto [first, firstEntry] = AddAssetEntry(4);
    auto [second, secondEntry] = AddAssetEntry(4);
    second->material = &OtherMaterial();
    // In-use entries survive a purge, so both indices stay valid for the whole test.
    m_Registry.GetEntry(firstEntry).inUse = 1;
    m_Registry.GetEntry(secondEntry).inUse = 1;
    BillboardFacingSettings settings;
    SetRenderLoopSettings(&settings);
    const Matrix4x4f camera = CameraLooking(Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    // The second asset's material changed after batching, so this first call moves its entry to a
    // batch of its own. The counts below need two distinct batches.
    m_Registry.OnCameraRenderBegins(camera);
    ASSERT_NE(BatchOf(firstEntry), BatchOf(secondEntry));
    // Stands in for drawing: it clears both dirty flags, so a flag seen later must come from a
    // later update.
    const auto renderBatches = [&] {
        for (int32_t entry : {firstEntry, secondEntry})
        {
            BillboardBatch& batch = m_Registry.GetBatch(BatchOf(entry));
            batch.dirty[0] = batch.dirty[1] = false;
        }
    };
    // A batch counts only when both of its flags are set. Batch indices are looked up afresh in
    // case an entry has moved.
    const auto dirtyBatches = [&] {
        int dirty = 0;
        for (int32_t entry : {firstEntry, secondEntry})
            dirty += m_Registry.GetBatch(BatchOf(entry)).dirty[0] && m_Registry.GetBatch(BatchOf(entry)).dirty[1];
        return dirty;
    };

    renderBatches();
    m_Registry.OnCameraRenderBegins(camera);
    EXPECT_EQ(dirtyBatches(), 0) << "nothing changed";
    settings.faceCameraPosition = true;
    m_Registry.OnCameraRenderBegins(camera);
    EXPECT_EQ(dirtyBatches(), 2) << "every batch is re-keyed";
    renderBatches();
    m_Registry.OnCameraRenderBegins(camera);
    EXPECT_EQ(dirtyBatches(), 0) << "the new value is remembered";
    // Detaches the local settings object before it goes out of scope. With no settings the choice
    // falls back to off, which is again a change from the remembered value of true.
    SetRenderLoopSettings(nullptr);
    m_Registry.OnCameraRenderBegins(camera);
    EXPECT_EQ(dirtyBatches(), 2) << "back to the default, off";
}

// Start-up made the registry and put its purge in the list run before the
// objects are destroyed at shutdown: entries nobody uses go there.
TEST(TreeBillboardsStartup, TheShutdownListPurgesTheEntriesNobodyUses)
{
    BillboardBatchRegistry* registry = GetBillboardBatchRegistry();
    ASSERT_NE(registry, nullptr);
    const int32_t unused = registry->AddEntry(2000);
    const int32_t used = registry->AddEntry(2001);
    registry->GetEntry(used).inUse = 1;
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Invoke();
    EXPECT_EQ(registry->GetEntry(unused).assetID, 0);
    EXPECT_EQ(registry->GetEntry(used).assetID, 2001);
    // This registry outlives the test, so the entry is released and purged to leave nothing behind
    // for others.
    registry->GetEntry(used).inUse = 0;
    registry->PurgeEntries();
}
