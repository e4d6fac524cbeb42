/*
 * Checks the renderer base class through a concrete test renderer, in two settings. Detached
 * renderers, created without a game object and deleted by hand, serve for sort keys, defaults, the
 * subset table and everything about the stored form: bytes, type tree and reference remapping.
 * Renderers on game objects of the fixture show how a renderer enters the scene. Enabling or
 * adding one only puts it on a pending list, an update moves it into the scene, and leaving takes
 * effect at once. Later changes to the transform or layer then reach the scene's node.
 */
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "TestSupport/SerializeTestSupport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The renderer has no game object and belongs to no fixture, so each test has to release it with
// DeleteObject.
TestRenderer* NewDetachedRenderer()
{
    return static_cast<TestRenderer*>(
        CreateObjectOfClass(TestRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST(RendererSortKey, OrdersByLayerValueThenOrder)
{
    // The layer value fills the upper 16 bits and the order the lower 16, each shifted by 0x8000
    // so that signed values sort correctly as unsigned ones. For layer 0 and order -1 the halves
    // are 0x8000 and 0x7FFF.
    EXPECT_EQ(MakeRendererSortKey(0, 0), 0x80008000u);
    EXPECT_EQ(MakeRendererSortKey(0, -1), 0x80007FFFu);
    EXPECT_EQ(MakeRendererSortKey(-1, 0), 0x7FFF8000u);
    // The highest order in a lower layer still sorts first: 0x7FFFFFFF against 0x80000000.
    EXPECT_LT(MakeRendererSortKey(-1, 32767), MakeRendererSortKey(0, -32768));
    EXPECT_LT(MakeRendererSortKey(0, -1), MakeRendererSortKey(0, 0));
}

TEST(Renderer, DefaultsAndContextDefaults)
{
    TestRenderer* renderer = NewDetachedRenderer();
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    // A new renderer has no material slot; the context defaults add one, with the null reference 0
    // in it.
    renderer->ApplyContextDefaults();
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), 0);
    EXPECT_EQ(renderer->GetSortKey(), 0x80008000u);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1);
    EXPECT_EQ(renderer->GetCastShadows(), 1);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_FALSE(renderer->IsVisible());

    // Changing the order has to update the key as well: the lower half goes from 0x8000 to 0x7FFF.
    renderer->SetSortingOrder(-1);
    EXPECT_EQ(renderer->GetSortKey(), 0x80007FFFu);
    DeleteObject(renderer);
}

TEST(Renderer, SubsetTableFollowsTheMaterialCount)
{
    TestRenderer* renderer = NewDetachedRenderer();
    renderer->SetMaterialCount(2);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 1); // no table: identity

    // The first entry that is set creates the table for both materials; entry 0 is filled with its
    // own index.
    renderer->SetSubsetIndex(1, 7);
    renderer->SetSubsetIndex(5, 9); // out of range: ignored
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 7);

    // Growing the materials grows the table with identity entries; shrinking cuts it.
    renderer->SetMaterialCount(4);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 7);
    EXPECT_EQ(renderer->GetSubsetIndex(3), 3);
    renderer->SetMaterialCount(1);
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);

    // After clearing there is no table to grow, so all three materials are back to the identity.
    renderer->ClearSubsetIndices();
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetSubsetIndex(2), 2);
    DeleteObject(renderer);
}

namespace
{
// The stored subset table of a renderer whose table is {first, rest...},
// replaced by one of the given entries; the material list is left as it is.
std::vector<uint8_t> WithStoredSubsetTable(std::vector<uint8_t> bytes, const std::vector<uint32_t>& stored,
                                           const std::vector<uint32_t>& replacement)
{
    // A stored table is a 4-byte count followed by 4 bytes per entry. The table {kSubset}, for
    // example, takes 8 bytes: the count 1, then the value.
    auto encode = [](const std::vector<uint32_t>& table) {
        std::vector<uint8_t> out(4 * (table.size() + 1));
        const uint32_t count = uint32_t(table.size());
        std::memcpy(out.data(), &count, 4);
        std::memcpy(out.data() + 4, table.data(), 4 * table.size());
        return out;
    };
    const std::vector<uint8_t> from = encode(stored);
    const std::vector<uint8_t> to = encode(replacement);
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end());
    // The pattern has to occur exactly once, otherwise the replacement could change some other
    // field that happens to hold the same bytes.
    EXPECT_EQ(std::search(at + 1, bytes.end(), from.begin(), from.end()), bytes.end());
    // Erasing returns the position after the removed bytes, which is where the new table goes.
    // Count and entries are replaced together, so the bytes behind them stay readable even though
    // the length changes.
    at = bytes.erase(at, at + std::ptrdiff_t(from.size()));
    bytes.insert(at, to.begin(), to.end());
    return bytes;
}
} // namespace

// A file can hold a subset table of another length than the material list:
// the consistency check grows it with identity entries or cuts it.
TEST(Renderer, ConsistencyCheckFitsAStoredSubsetTableToTheMaterials)
{
    // An unusual value keeps the encoded table from matching other bytes of the object.
    constexpr uint32_t kSubset = 0xABCDE;
    TestRenderer* source = NewDetachedRenderer();
    source->SetMaterialCount(3);
    // Setting one entry creates the whole table, {kSubset, 1, 2}, which is the pattern searched
    // for below.
    source->SetSubsetIndex(0, int(kSubset));
    const std::vector<uint8_t> expected = WriteObjectToBytes(*source);

    TestRenderer* shorter = NewDetachedRenderer();
    ReadObjectFromBytes(WithStoredSubsetTable(expected, {kSubset, 1, 2}, {kSubset}), *shorter);
    shorter->CheckConsistency();
    // Comparing the bytes covers the length of the table as well as its entries, and shows that
    // nothing else in the object was changed.
    EXPECT_EQ(WriteObjectToBytes(*shorter), expected) << "grown to {subset, 1, 2}";

    // Cutting the materials to one also cuts the source's table to {kSubset}. The bytes made from
    // it then hold two entries for one material.
    source->SetMaterialCount(1);
    TestRenderer* longer = NewDetachedRenderer();
    ReadObjectFromBytes(WithStoredSubsetTable(WriteObjectToBytes(*source), {kSubset}, {kSubset, 5}), *longer);
    longer->CheckConsistency();
    EXPECT_EQ(longer->GetSubsetIndex(0), int(kSubset));
    // Had the table kept its second entry, growing the materials would not refit it.
    longer->SetMaterialCount(2);
    // Entry 1 must be the identity filled in by the growth, not the 5 that was read from the
    // bytes.
    EXPECT_EQ(longer->GetSubsetIndex(1), 1);
    DeleteObject(source);
    DeleteObject(shorter);
    DeleteObject(longer);
}

TEST(Renderer, SerializationRoundTripsAndStoresOnlyLightProbesOn)
{
    TestRenderer* source = NewDetachedRenderer();
    source->SetMaterialCount(2);
    source->SetMaterial(1234, 1);
    source->SetSubsetIndex(0, 3);
    source->SetSortingOrder(-5);
    source->SetEnabled(false);
    // Usage 2 has no stored form of its own: only a bool is written, true for usage 1, so 2 is
    // read back as 0.
    source->SetLightProbeUsage(2);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*source);
    // The writer stores back what it wrote.
    EXPECT_EQ(source->GetLightProbeUsage(), 0);

    TestRenderer* copy = NewDetachedRenderer();
    // The reader returns how many bytes it used; a match shows that reading and writing agree on
    // the whole layout.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *copy), bytes.size());
    EXPECT_EQ(copy->GetMaterialCount(), 2);
    EXPECT_EQ(copy->GetMaterialID(0), 0);
    EXPECT_EQ(copy->GetMaterialID(1), 1234);
    EXPECT_EQ(copy->GetSubsetIndex(0), 3);
    EXPECT_EQ(copy->GetSubsetIndex(1), 1);
    EXPECT_EQ(copy->GetSortingOrder(), -5);
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetLightProbeUsage(), 0);

    // Light probes on survive as usage 1.
    source->SetLightProbeUsage(1);
    // The copy held usage 0 from the first read, so 1 can only come from these bytes.
    ReadObjectFromBytes(WriteObjectToBytes(*source), *copy);
    EXPECT_EQ(copy->GetLightProbeUsage(), 1);
    DeleteObject(source);
    DeleteObject(copy);
}

TEST_F(RendererTest, JoinsTheSceneAtThePendingUpdateOnlyWhileEnabledAndActive)
{
    GameObject& active = MakeObject("active");
    TestRenderer& joined = Add<TestRenderer>(active);
    // Adding the component only queues it. It has no node until UpdatePendingRenderers runs.
    EXPECT_TRUE(joined.IsInPendingList());
    EXPECT_EQ(joined.GetSceneIndex(), -1);

    GameObject& inactive = MakeInactiveObject("inactive");
    TestRenderer& left = Add<TestRenderer>(inactive);
    Renderer::UpdatePendingRenderers(true);

    ASSERT_EQ(GetRendererScene().GetNodeCount(), 1);
    EXPECT_EQ(joined.GetSceneIndex(), 0);
    EXPECT_EQ(GetRendererScene().GetNode(0).renderer, &joined);
    EXPECT_EQ(left.GetSceneIndex(), -1);

    joined.SetEnabled(false);
    // Leaving does not wait for an update, unlike joining: the node is gone as soon as the
    // renderer is disabled.
    EXPECT_EQ(joined.GetSceneIndex(), -1);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 0);
    joined.SetEnabled(true);
    // Passing false is enough here because the scene was not locked, so the renderer was never
    // deferred.
    Renderer::UpdatePendingRenderers(false);
    EXPECT_EQ(joined.GetSceneIndex(), 0);

    // The run-time switch is the second condition: while it is off, an
    // enabled renderer leaves and an awake does not bring it back.
    joined.SetRuntimeVisible(false);
    EXPECT_EQ(joined.GetSceneIndex(), -1);
    // Awaking could queue the renderer again, so the update that follows has to respect the switch
    // too. GetEnabled stays true because the switch is kept apart from the stored enabled state.
    joined.AwakeAfterLoad(0);
    Renderer::UpdatePendingRenderers(true);
    EXPECT_EQ(joined.GetSceneIndex(), -1);
    EXPECT_TRUE(joined.GetEnabled());
    joined.SetRuntimeVisible(true);
    Renderer::UpdatePendingRenderers(false);
    EXPECT_EQ(joined.GetSceneIndex(), 0);
}

TEST_F(RendererTest, MovingTheTransformRefreshesTheSceneBoundsOnce)
{
    TestRenderer& renderer = MakeRenderer("mover", Vector3f(1, 2, 3));
    RendererScene& scene = GetRendererScene();
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(scene.GetNodeBounds(0).m_Extent, Vector3f(0.5f, 0.5f, 0.5f));

    // The refresh asks the renderer for its bounds anew, so it picks up this extent together with
    // the position.
    renderer.localBounds.m_Extent = Vector3f(2, 2, 2);
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(10, 0, 0));
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(20, 0, 0));
    // Two moves leave one node marked as queued. The bounds are computed at the refresh, so only
    // the last position, x = 20, counts.
    EXPECT_TRUE(scene.GetNode(0).dirtyQueued);
    scene.RefreshQueuedBounds();
    EXPECT_FALSE(scene.GetNode(0).dirtyQueued);
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(20, 0, 0));
    EXPECT_EQ(scene.GetNodeBounds(0).m_Extent, Vector3f(2, 2, 2));
}

TEST_F(RendererTest, LayerChangesReachTheSceneRecord)
{
    TestRenderer& renderer = MakeRenderer("layered");
    // The node keeps its own copy of the layer, which has to change without a further pending
    // update.
    renderer.GetGameObjectPtr()->SetLayer(9);
    EXPECT_EQ(GetRendererScene().GetNode(0).layer, 9);
}

TEST_F(RendererTest, LeavingTheSceneWhileVisibleMakesTheRendererInvisible)
{
    TestRenderer& renderer = MakeRenderer("seen");
    // Sets the visible state directly, without a culling. Deactivating the object below then has
    // to send the invisible message itself, since a renderer without a node is no longer reached
    // by the scene's frame messages.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisible());
    renderer.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(renderer.GetSceneIndex(), -1);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(renderer.becameInvisible, 1);
}

TEST(Renderer, StoredLayoutNamesTypesAndFlags)
{
    // The fields in stored order, after m_GameObject. Name, type, position and flags together make
    // up the layout, so reordering members of the renderer fails here as well.
    const struct
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    } expected[] = {
        {"m_Enabled", "bool", 1},
        {"m_CastShadows", "UInt8", 0},
        {"m_ReceiveShadows", "bool", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0xA00001},
        {"m_Materials", "vector", 0},
        {"m_SubsetIndices", "vector", 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1},
        {"m_UseLightProbes", "bool", 0},
        {"m_ReflectionProbeUsage", "int", 0},
        {"m_ProbeAnchor", "PPtr<Transform>", 0},
        {"m_SortingLayerID", "int", 1},
        {"m_SortingOrder", "SInt16", 1},
    };
    TestRenderer* renderer = NewDetachedRenderer();
    TypeTree tree;
    GenerateTypeTree(*renderer, tree, 0);
    TypeTreeIterator it = TypeTreeIterator(&tree, 0).FirstChild();
    EXPECT_STREQ(it.Name(), "m_GameObject");
    size_t index = 0;
    for (it = it.NextSibling(); !it.IsEnd(); it = it.NextSibling(), ++index)
    {
        // Stops before reading past the table if the renderer stores more fields than expected;
        // the check after the loop catches fewer.
        ASSERT_LT(index, std::size(expected));
        EXPECT_STREQ(it.Name(), expected[index].name);
        EXPECT_STREQ(it.Type(), expected[index].type) << it.Name();
        // The alignment bits depend on the neighbours, not on the field.
        EXPECT_EQ(it.Node().m_MetaFlag & ~uint32_t(kMetaAlignAfter | kMetaAnyChildAligns), expected[index].metaFlags)
            << it.Name();
    }
    EXPECT_EQ(index, std::size(expected));
    // The material list holds material references.
    TypeTreeIterator materials = TypeTreeIterator(&tree, 0).FirstChild();
    while (!materials.IsEnd() && std::string(materials.Name()) != "m_Materials")
        materials = materials.NextSibling();
    ASSERT_FALSE(materials.IsEnd());
    const TypeTreeIterator array = materials.FirstChild();
    EXPECT_STREQ(array.Name(), "Array");
    // The array's first child is passed over; the element type is described by the second.
    const TypeTreeIterator element = array.FirstChild().NextSibling();
    EXPECT_STREQ(element.Name(), "data");
    EXPECT_STREQ(element.Type(), "PPtr<Material>");
    DeleteObject(renderer);
}

namespace
{
// Notes each reference the remapper hands over and returns it unchanged, so the pass records the
// order of visits without redirecting anything.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t metaFlags) override
    {
        // Only the lowest meta flag is kept, because the expected list compares just that bit.
        visits.emplace_back(oldInstanceID, metaFlags & 1u);
        return oldInstanceID;
    }
    std::vector<std::pair<InstanceID, uint32_t>> visits;
};
} // namespace

TEST(Renderer, TheRemapperVisitsMaterialsStaticBatchRootAndProbeAnchor)
{
    TestRenderer* renderer = NewDetachedRenderer();
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(11, 0);
    renderer->SetMaterial(12, 1);
    renderer->SetLightProbeUsage(2);
    RecordingFunctor functor;
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&functor);
    renderer->VirtualSerialize(remapper);
    // The game object, both materials, the static batch root (meta flag 1) and the probe anchor.
    const std::vector<std::pair<InstanceID, uint32_t>> expected = {{0, 1}, {11, 0}, {12, 0}, {0, 1}, {0, 0}};
    EXPECT_EQ(functor.visits, expected);
    // The remapper runs through the same serialization as a writer, so the usage is also stored
    // back from its on/off form and 2 becomes 0.
    EXPECT_EQ(renderer->GetLightProbeUsage(), 0);
    DeleteObject(renderer);
}

TEST_F(RendererTest, RendererAddedWhileTheSceneIsLockedJoinsBeforeTheNextRender)
{
    RendererScene& scene = GetRendererScene();
    scene.Lock();
    TestRenderer& renderer = Add<TestRenderer>(MakeObject("late"));
    // This update meets the locked scene and defers the renderer instead of adding it. The next
    // one, after unlocking, still leaves deferred renderers alone because it passes false.
    Renderer::UpdatePendingRenderers(false);
    scene.Unlock();
    Renderer::UpdatePendingRenderers(false);
    EXPECT_EQ(renderer.GetSceneIndex(), -1) << "deferred past a culling's update";

    // The update before rendering does take deferred renderers in, so the renderer misses no more
    // than the rendering in progress.
    UpdateRenderersBeforeRender();
    EXPECT_EQ(renderer.GetSceneIndex(), 0);
}

TEST_F(RendererTest, FrameWithoutRenderingRefreshesMovedRenderersBounds)
{
    InitializeCameraRenderManager();
    TestRenderer& renderer = MakeRenderer("mover");
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(5, 0, 0));
    // No camera renders here, so this call alone has to empty the queue of moved nodes; otherwise
    // the bounds would stay at the old position.
    GetCameraRenderManager()->UpdateWithoutRendering();
    EXPECT_FALSE(GetRendererScene().GetNode(0).dirtyQueued);
    EXPECT_EQ(GetRendererScene().GetNodeBounds(0).m_Center, Vector3f(5, 0, 0));
    CleanupCameraRenderManager();
}
