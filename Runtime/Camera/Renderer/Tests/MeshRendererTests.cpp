/*
 * Checks how a MeshFilter passes its mesh to the component beside it and how a MeshRenderer keeps
 * its cached mesh, its place on the mesh's user list and its queued bounds refresh in step. A mesh
 * ID set on the filter reaches the renderer, which resolves it, leaves the old mesh's user list,
 * joins the new one and marks its bounds dirty. Tests clear that mark with RefreshQueuedBounds
 * before a step, so a mark seen afterwards comes from that step alone.
 */
#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Mesh/Mesh.h"

#include <gtest/gtest.h>

namespace
{
// Mesh renderers and filters on game objects of the renderer test scene, with
// two meshes to hand on. The meshes are deleted after the scene.
class MeshBindingTest : public RendererTest
{
protected:
    void TearDown() override
    {
        RendererTest::TearDown();
        for (Mesh* mesh : {m_First, m_Second})
            DeleteObject(mesh);
    }

    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A mesh renderer on an active game object, already in the scene with its bounds refreshed.
    MeshRenderer& MakeMeshRenderer(GameObject& gameObject)
    {
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
        // Puts the new renderer into the scene, which gives it the scene index that
        // BoundsRefreshQueued looks up. The refresh after it clears the mark left by joining.
        Renderer::UpdatePendingRenderers(true);
        GetRendererScene().RefreshQueuedBounds();
        return renderer;
    }

    // The renderer must already be in the scene, since its scene index selects the node that is
    // read.
    bool BoundsRefreshQueued(const MeshRenderer& renderer)
    {
        return GetRendererScene().GetNode(renderer.GetSceneIndex()).dirtyQueued;
    }

    // Member initialisers run before SetUp, so both meshes exist before any game object of the
    // scene does.
    Mesh* m_First = NewMesh();
    Mesh* m_Second = NewMesh();
};
} // namespace

TEST_F(MeshBindingTest, TheFilterHandsItsMeshToTheRendererWhichJoinsTheMeshUsers)
{
    GameObject& gameObject = MakeObject("quad");
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    MeshRenderer& renderer = MakeMeshRenderer(gameObject);

    filter.SetSharedMesh(m_First->GetInstanceID());
    EXPECT_EQ(renderer.GetSharedMeshID(), m_First->GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), m_First);
    ASSERT_EQ(m_First->GetUsers().GetSize(), 1u);
    EXPECT_EQ(m_First->GetUsers().GetLink(0).PeerOwner(), &renderer);
    EXPECT_TRUE(BoundsRefreshQueued(renderer));

    // Switching meshes moves the renderer from one user list to the other.
    GetRendererScene().RefreshQueuedBounds();
    filter.SetSharedMesh(m_Second->GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), m_Second);
    EXPECT_EQ(m_First->GetUsers().GetSize(), 0u);
    EXPECT_EQ(m_Second->GetUsers().GetSize(), 1u);
    EXPECT_TRUE(BoundsRefreshQueued(renderer));
}

TEST_F(MeshBindingTest, SettingTheSameMeshAgainMarksNothing)
{
    MeshRenderer& renderer = MakeMeshRenderer(MakeObject("same"));
    renderer.SetSharedMesh(m_First->GetInstanceID());
    // Clears the mark left by the first assignment; otherwise the check below could not tell
    // whether the second one set it.
    GetRendererScene().RefreshQueuedBounds();

    renderer.SetSharedMesh(m_First->GetInstanceID());
    EXPECT_FALSE(BoundsRefreshQueued(renderer));
    EXPECT_EQ(m_First->GetUsers().GetSize(), 1u);
}

TEST_F(MeshBindingTest, AnIDNamingNoObjectClearsTheCacheAndLeavesTheOldUserList)
{
    MeshRenderer& renderer = MakeMeshRenderer(MakeObject("gone"));
    renderer.SetSharedMesh(m_First->GetInstanceID());
    GetRendererScene().RefreshQueuedBounds();

    // An ID well beyond the last mesh made here, chosen so that no object has it.
    const InstanceID unused = m_Second->GetInstanceID() + 1000;
    renderer.SetSharedMesh(unused);
    // The renderer keeps the ID even though it resolves to nothing; only the cached pointer and
    // the list membership are dropped. The bounds still change, because the old mesh no longer
    // counts.
    EXPECT_EQ(renderer.GetSharedMeshID(), unused);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_FALSE(renderer.IsOnMeshUserList());
    EXPECT_EQ(m_First->GetUsers().GetSize(), 0u);
    EXPECT_TRUE(BoundsRefreshQueued(renderer));
}

TEST_F(MeshBindingTest, TheFilterHandsItsMeshToTheClass87ComponentThroughTheInstalledHandOver)
{
    struct RecordingHandOver final : FilterMeshHandOver
    {
        void SetSharedMesh(Component& user, InstanceID mesh) override
        {
            // The cast relies on the filter passing only the component found on its own game
            // object, here the FilterMeshUserComponent added below.
            static_cast<FilterMeshUserComponent&>(user).mesh = mesh;
        }
    } handOver;
    GameObject& gameObject = MakeObject("emitter");
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    FilterMeshUserComponent& user = Add<FilterMeshUserComponent>(gameObject);

    SetFilterMeshHandOver(&handOver);
    filter.SetSharedMesh(m_Second->GetInstanceID());
    // The hand-over is a local object, so the global pointer is reset as soon as the filter has
    // used it.
    SetFilterMeshHandOver(nullptr);
    EXPECT_EQ(user.mesh, m_Second->GetInstanceID());
    EXPECT_EQ(filter.GetSharedMeshID(), m_Second->GetInstanceID());
}

TEST_F(MeshBindingTest, AFilterWithoutRendererOnlyStoresTheMesh)
{
    MeshFilter& filter = Add<MeshFilter>(MakeObject("alone"));
    filter.SetSharedMesh(m_First->GetInstanceID());
    EXPECT_EQ(filter.GetSharedMeshID(), m_First->GetInstanceID());
    // User lists hold renderers and not filters, so storing the mesh on a lone filter leaves the
    // list empty.
    EXPECT_EQ(m_First->GetUsers().GetSize(), 0u);
}

TEST_F(MeshBindingTest, TheSecondMeshResolvesItsReference)
{
    MeshRenderer& renderer = MakeMeshRenderer(MakeObject("second"));
    EXPECT_EQ(renderer.GetSecondMesh(), nullptr);
    renderer.SetSecondMesh(m_Second->GetInstanceID());
    EXPECT_EQ(renderer.GetSecondMesh(), m_Second);
}
