#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TestRenderer* NewDetachedRenderer()
{
    return static_cast<TestRenderer*>(
        CreateObjectOfClass(TestRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST(RendererSortKey, OrdersByLayerValueThenOrder)
{
    EXPECT_EQ(MakeRendererSortKey(0, 0), 0x80008000u);
    EXPECT_EQ(MakeRendererSortKey(0, -1), 0x80007FFFu);
    EXPECT_EQ(MakeRendererSortKey(-1, 0), 0x7FFF8000u);
    EXPECT_LT(MakeRendererSortKey(-1, 32767), MakeRendererSortKey(0, -32768));
    EXPECT_LT(MakeRendererSortKey(0, -1), MakeRendererSortKey(0, 0));
}

TEST(Renderer, DefaultsAndContextDefaults)
{
    TestRenderer* renderer = NewDetachedRenderer();
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    renderer->ApplyContextDefaults();
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), 0);
    EXPECT_EQ(renderer->GetSortKey(), 0x80008000u);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1);
    EXPECT_EQ(renderer->GetCastShadows(), 1);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_FALSE(renderer->IsVisible());

    renderer->SetSortingOrder(-1);
    EXPECT_EQ(renderer->GetSortKey(), 0x80007FFFu);
    DeleteObject(renderer);
}

TEST(Renderer, SubsetTableFollowsTheMaterialCount)
{
    TestRenderer* renderer = NewDetachedRenderer();
    renderer->SetMaterialCount(2);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 1); // no table: identity

    renderer->SetSubsetIndex(1, 7);
    renderer->SetSubsetIndex(5, 9); // out of range: ignored
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 7);

    // Growing the materials grows the table with identity entries; shrinking cuts it.
    renderer->SetMaterialCount(4);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 7);
    EXPECT_EQ(renderer->GetSubsetIndex(3), 3);
    renderer->SetMaterialCount(1);
    renderer->CheckConsistency();
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);

    renderer->ClearSubsetIndices();
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetSubsetIndex(2), 2);
    DeleteObject(renderer);
}

TEST(Renderer, SerializationRoundTripsAndStoresOnlyLightProbesOn)
{
    TestRenderer* source = NewDetachedRenderer();
    source->SetMaterialCount(2);
    source->SetMaterial(1234, 1);
    source->SetSubsetIndex(0, 3);
    source->SetSortingOrder(-5);
    source->SetEnabled(false);
    source->SetLightProbeUsage(2);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*source);
    // The writer stores back what it wrote.
    EXPECT_EQ(source->GetLightProbeUsage(), 0);

    TestRenderer* copy = NewDetachedRenderer();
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
    ReadObjectFromBytes(WriteObjectToBytes(*source), *copy);
    EXPECT_EQ(copy->GetLightProbeUsage(), 1);
    DeleteObject(source);
    DeleteObject(copy);
}

TEST_F(RendererTest, JoinsTheSceneAtThePendingUpdateOnlyWhileEnabledAndActive)
{
    GameObject& active = MakeObject("active");
    TestRenderer& joined = Add<TestRenderer>(active);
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
    EXPECT_EQ(joined.GetSceneIndex(), -1);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 0);
    joined.SetEnabled(true);
    Renderer::UpdatePendingRenderers(false);
    EXPECT_EQ(joined.GetSceneIndex(), 0);
}

TEST_F(RendererTest, MovingTheTransformRefreshesTheSceneBoundsOnce)
{
    TestRenderer& renderer = MakeRenderer("mover", Vector3f(1, 2, 3));
    RendererScene& scene = GetRendererScene();
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(scene.GetNodeBounds(0).m_Extent, Vector3f(0.5f, 0.5f, 0.5f));

    renderer.localBounds.m_Extent = Vector3f(2, 2, 2);
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(10, 0, 0));
    TransformOf(*renderer.GetGameObjectPtr()).SetPosition(Vector3f(20, 0, 0));
    EXPECT_TRUE(scene.GetNode(0).dirtyQueued);
    scene.RefreshQueuedBounds();
    EXPECT_FALSE(scene.GetNode(0).dirtyQueued);
    EXPECT_EQ(scene.GetNodeBounds(0).m_Center, Vector3f(20, 0, 0));
    EXPECT_EQ(scene.GetNodeBounds(0).m_Extent, Vector3f(2, 2, 2));
}

TEST_F(RendererTest, LayerChangesReachTheSceneRecord)
{
    TestRenderer& renderer = MakeRenderer("layered");
    renderer.GetGameObjectPtr()->SetLayer(9);
    EXPECT_EQ(GetRendererScene().GetNode(0).layer, 9);
}

TEST_F(RendererTest, LeavingTheSceneWhileVisibleMakesTheRendererInvisible)
{
    TestRenderer& renderer = MakeRenderer("seen");
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisible());
    renderer.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(renderer.GetSceneIndex(), -1);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(renderer.becameInvisible, 1);
}
