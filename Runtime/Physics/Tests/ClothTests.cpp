/*
 * Takes a 3 x 3 grid mesh through set-up, skinning and simulation as a cloth, and checks the kit
 * cloth and the vertices that come out. Setup builds the kit cloth from the mesh and one
 * coefficient per vertex. Skin then hands over the vertex buffer, and the manager's UpdateCloth
 * steps the cloth scene and writes the simulated positions back into that same buffer. Most checks
 * compare the buffer or the kit cloth with the flat grid the cloth started from.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cfloat>
#include <string>
#include <vector>

namespace
{
// A flat grid of 3 x 3 vertices one apart in the plane y = 0, its rows along z.
const std::vector<Vector3f> kGridVertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, 0, 1},
                                             {2, 0, 1}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2}};
// Vertex i lies at x = i % 3, z = i / 3. Each of the four cells is split into two triangles, the
// first cell into 0 1 3 and 1 4 3, which makes eight triangles.
const std::vector<uint32_t> kGridTriangles = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4, 3, 4, 6, 4, 7, 6, 4, 5, 7, 5, 8, 7};

class ClothTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The capture frame rate fixes the frame's delta at 1 / 50 = 0.02 s whatever the real
        // clock does. The updates that follow put it into effect, and UpdateCloth needs a delta
        // above zero to step.
        m_Time->SetCaptureFramerate(50);
        m_Time->Update();
        m_Time->Update();
    }
    // A game object with a skinned renderer of the grid and a cloth whose
    // last row (z = 2) does not move.
    Cloth& GridCloth(GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        m_Mesh->SetName("Grid");
        m_Mesh->SetVertices(kGridVertices.data(), uint32_t(kGridVertices.size()));
        // Twelve indices make three whole quads, so the topology is the one thing wrong with that
        // mesh.
        m_Mesh->SetIndices(kGridTriangles.data(), uint32_t(topology == kPrimitiveQuads ? 12 : kGridTriangles.size()), 0,
                           topology, false);
        GameObject& gameObject = MakeObject("Cloth");
        Add<SkinnedMeshRenderer>(gameObject).SetMesh(m_Mesh->GetInstanceID());
        Cloth& cloth = Add<Cloth>(gameObject);
        // The count must match the nine vertices, or the set-up replaces the coefficients with
        // unconstrained ones. A maxDistance of 0 is what fixes a particle, here vertices 6 to 8.
        cloth.m_Coefficients.resize(9, ClothConstrainCoefficients());
        for (int i = 6; i < 9; ++i)
            cloth.m_Coefficients[size_t(i)].maxDistance = 0.0f;
        m_Skinned = kGridVertices;
        return cloth;
    }
    // Hands the cloth the grid's vertices as skinning would.
    void Skin(Cloth& cloth)
    {
        cloth.UpdateFromSkinning(reinterpret_cast<uint8_t*>(m_Skinned.data()), nullptr, sizeof(Vector3f));
    }

    ScopedObject<Mesh> m_Mesh;
    // The buffer the cloth reads and later writes through the pointer given by Skin. Anything that
    // may reallocate it, such as a push_back, must be followed by a new Skin before the next step.
    std::vector<Vector3f> m_Skinned;
};

TEST_F(ClothTest, SetupFailuresAreReportedOnceAndLeaveNoKitCloth)
{
    struct Case
    {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"no renderer", "Cannot initialize Cloth: Missing SkinnedMeshRenderer component"},
        {"quads", "Cannot initialize Cloth: Unable to extract collision mesh"},
        {"indices past the vertices", "Cannot initialize Cloth: Unable to extract collision mesh"},
        {"all fixed", "All cloth particles are fixed so the Cloth component is not initialized"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Made anew for each case, so the count below covers this case alone.
        LogCapture log;
        Cloth* cloth = nullptr;
        if (std::string(test.name) == "no renderer")
            cloth = &Add<Cloth>(MakeObject("Alone"));
        else
            cloth = &GridCloth(std::string(test.name) == "quads" ? kPrimitiveQuads : kPrimitiveTriangles);
        // Swapped bytes turn index 1 into 256, far past the nine vertices. Swapping is its own
        // inverse, so the second swap at the end of the case restores the mesh.
        if (std::string(test.name) == "indices past the vertices")
            m_Mesh->SwapIndexBytes();
        if (std::string(test.name) == "all fixed")
        {
            // resize fills only the elements it adds, so without the clear the nine existing
            // coefficients would keep their values and two rows would stay free.
            cloth->m_Coefficients.clear();
            cloth->m_Coefficients.resize(9, ClothConstrainCoefficients{0.0f, FLT_MAX});
        }
        cloth->Setup();
        // The skinning does not try the set-up again while the mesh stays.
        Skin(*cloth);
        Skin(*cloth);
        EXPECT_EQ(cloth->GetKitCloth(), nullptr);
        // Setup and both Skin calls had a chance to report, so a count of 1 also rules out a
        // repeated attempt.
        EXPECT_EQ(log.Count(test.message), 1) << log.Text();
        if (std::string(test.name) == "indices past the vertices")
            m_Mesh->SwapIndexBytes();
        DestroyObjects();
    }
}

TEST_F(ClothTest, CoefficientsStayWithTheirMeshUntilItsVertexCountChanges)
{
    Cloth& cloth = GridCloth();
    cloth.Setup();
    ASSERT_TRUE(cloth.HasFixedParticles());
    // The vertex count is still nine, so the coefficients set by the test must survive this call.
    cloth.Setup();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(cloth.HasFixedParticles()) << "a second set-up keeps the fixed row";
    ASSERT_EQ(cloth.m_Coefficients.size(), 9u);
    EXPECT_EQ(cloth.m_Coefficients[8].maxDistance, 0.0f);

    // One vertex more: the skinning sets the cloth up anew, its particles
    // unconstrained.
    m_Skinned = kGridVertices;
    // The triangles stay as they were, so the tenth vertex belongs to none of them and only the
    // vertex count changes.
    m_Skinned.push_back(Vector3f(3, 0, 2));
    m_Mesh->SetVertices(m_Skinned.data(), uint32_t(m_Skinned.size()));
    Skin(cloth);
    EXPECT_EQ(cloth.GetParticleCount(), 10u);
    EXPECT_FALSE(cloth.HasFixedParticles());
    ASSERT_EQ(cloth.m_Coefficients.size(), 10u);
    // Vertex 8 had 0 here before, so FLT_MAX shows that the old values were not carried over to
    // the longer mesh.
    EXPECT_EQ(cloth.m_Coefficients[8].maxDistance, FLT_MAX);
}

TEST_F(ClothTest, SettersClampAndReachTheKitCloth)
{
    Cloth& cloth = GridCloth();
    cloth.Setup();
    PhysicsKitCloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    // Started after the set-up, so that the list compared at the end holds the messages of the
    // setters alone.
    LogCapture log;
    cloth.SetSolverFrequency(0);
    EXPECT_EQ(cloth.GetSolverFrequency(), 1u);
    EXPECT_EQ(kit->GetSolverFrequency(), 1.0f);
    cloth.SetBendingStiffness(-1.0f);
    EXPECT_EQ(kit->GetStretchConfig(kPhysicsKitClothPhaseBending).stiffness, 0.0f);
    cloth.SetDamping(2.0f);
    EXPECT_EQ(kit->GetDampingCoefficient().y, 1.0f);
    cloth.SetSleepThreshold(-3.0f);
    EXPECT_EQ(kit->GetSleepLinearVelocity(), 0.0f);
    // Zero is outside the range here, unlike for bending: the cloth keeps a value above 0 and
    // passes that same value to the kit.
    cloth.SetStretchingStiffness(0.0f);
    EXPECT_GT(cloth.GetStretchingStiffness(), 0.0f);
    EXPECT_EQ(kit->GetStretchConfig(kPhysicsKitClothPhaseVertical).stiffness, cloth.GetStretchingStiffness());
    cloth.SetUseGravity(false);
    EXPECT_EQ(kit->GetActorFlags(), uint32_t(kPhysicsKitActorDisableGravity));
    cloth.SetUseVirtualParticles(true);
    // The number equals the grid's triangles, 24 / 3 = 8.
    EXPECT_EQ(kit->GetNbVirtualParticles(), 8u);
    // Tethers tie free particles to fixed ones, so they need the held row.
    cloth.SetUseTethers(true);
    EXPECT_EQ(kit->GetTetherConfig().stiffness, 1.0f) << "the last row is fixed";
    std::vector<std::string> messages;
    // Only the text before the first newline is compared. Without a newline, find gives npos and
    // substr keeps the whole line.
    for (const std::string& line : log.Lines())
        messages.push_back(line.substr(0, line.find('\n')));
    // One message for each of the five clamped values, in the order of the calls. The three
    // switches set last log nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "value must be greater than or equal to 1", "value must be greater than or equal to 0",
                            "value must be smaller than or equal to 1", "value must be greater than or equal to 0",
                            "value must be greater than 0"}));
}

TEST_F(ClothTest, TheHookSimulatesTheClothAndWritesItIntoTheSkinnedVertices)
{
    Cloth& cloth = GridCloth();
    cloth.Setup();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 9u);
    cloth.m_NeedsTeleport = 1;
    Skin(cloth);
    ASSERT_GT(m_Time->GetDeltaTime(), 0.0f);
    // Thirty steps of 0.02 s are 0.6 s, enough for the free rows to sink past 0.1.
    for (int frame = 0; frame < 30; ++frame)
        m_Manager->UpdateCloth();
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(m_Skinned[size_t(i)].y, -0.1f) << i << " swings down";
    for (int i = 6; i < 9; ++i)
        EXPECT_EQ(m_Skinned[size_t(i)], kGridVertices[size_t(i)]) << i << " is held at its skinned place";
    EXPECT_LT(cloth.GetWorldBounds().m_Center.y, -0.1f);

    // A paused frame steps nothing, and the freshly skinned vertices take
    // the simulated shape all the same.
    m_Time->SetTimeScale(0.0f);
    // The new time scale shows in the delta only once the time is updated.
    m_Time->Update();
    ASSERT_EQ(m_Time->GetDeltaTime(), 0.0f);
    const std::vector<Vector3f> simulated = m_Skinned;
    // Resetting to the flat grid makes the comparison below mean something: the simulated shape
    // can only come from a new write-back. The size is unchanged, so the buffer stays in place.
    m_Skinned = kGridVertices;
    Skin(cloth);
    m_Manager->UpdateCloth();
    EXPECT_EQ(m_Skinned, simulated);

    // Without cloths the hook releases the cloth scene.
    cloth.Release();
    m_Manager->UpdateCloth();
    EXPECT_EQ(FindClothScene(), nullptr);
}

TEST_F(ClothTest, ABlendOfSimulatedAndSkinnedThatAgreeChangesNothing)
{
    Cloth& cloth = GridCloth();
    // With no gravity nothing pulls the cloth away from its skinned pose, so the half blend mixes
    // equal positions: 0.5 * p + 0.5 * p = p.
    cloth.SetUseGravity(false);
    cloth.m_Blend = 0.5f;
    cloth.Setup();
    cloth.m_NeedsTeleport = 1;
    ModuleCallbacks modules;
    // This fixture does not start the physics module, and GetPhysicsModule gives null until the
    // initialise callbacks have run.
    RegisterPhysicsModule(modules);
    RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);
    // The module is called on both sides of the step: with false to hand the vertices over before
    // it, with true to take the blended result after it.
    GetPhysicsModule()->UpdateClothFromSkinning(cloth, m_Skinned.data(), nullptr, nullptr, sizeof(Vector3f), false);
    SimulateClothScene(0.02f);
    GetPhysicsModule()->UpdateClothFromSkinning(cloth, m_Skinned.data(), nullptr, nullptr, sizeof(Vector3f), true);
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    for (size_t i = 0; i < m_Skinned.size(); ++i)
    {
        EXPECT_NEAR(m_Skinned[i].x, kGridVertices[i].x, 1e-5f) << i;
        EXPECT_NEAR(m_Skinned[i].y, kGridVertices[i].y, 1e-5f) << i;
        EXPECT_NEAR(m_Skinned[i].z, kGridVertices[i].z, 1e-5f) << i;
    }
}

TEST_F(ClothTest, SpherePairsAndCapsulesBecomeCollisionSpheresAndCapsules)
{
    TestSphereCollider& first = AddSphere(MakeObject("First", Vector3f(0, -1, 0)), 0.5f);
    TestSphereCollider& second = AddSphere(MakeObject("Second", Vector3f(2, -1, 0)), 0.25f);
    TestCapsuleCollider& capsule = Add<TestCapsuleCollider>(MakeObject("Capsule", Vector3f(1, -2, 1)));
    capsule.m_Radius = 0.5f;
    // The height includes the round ends, so the end spheres' centres lie 3 / 2 - 0.5 = 1 from the
    // middle along x.
    capsule.m_Height = 3.0f;
    capsule.m_Direction = CapsuleCollider::kDirectionX;
    struct Case
    {
        const char* name;
        std::vector<ClothSphereColliderPair> pairs;
        bool withCapsule;
        uint32_t spheres;
        uint32_t capsules;
    };
    // A pair of two different spheres adds both and a capsule joining them. A sphere paired with
    // itself or with an ID that names no collider stays a single sphere. A capsule collider
    // becomes its two end spheres and the capsule between them.
    const Case cases[] = {
        {"one sphere named twice", {{first.GetInstanceID(), first.GetInstanceID()}}, false, 1, 0},
        {"two spheres", {{first.GetInstanceID(), second.GetInstanceID()}}, false, 2, 1},
        {"a sphere whose partner is gone", {{first.GetInstanceID(), 123456}}, false, 1, 0},
        {"a capsule collider", {}, true, 2, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Cloth& cloth = GridCloth();
        cloth.m_SphereColliderPairs.assign(test.pairs.begin(), test.pairs.end());
        if (test.withCapsule)
            cloth.m_CapsuleColliders.push_back(capsule.GetInstanceID());
        cloth.Setup();
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        EXPECT_EQ(cloth.GetKitCloth()->GetNbCollisionSpheres(), test.spheres);
        EXPECT_EQ(cloth.GetKitCloth()->GetNbCollisionCapsules(), test.capsules);
        // Each case makes another cloth, so this one's kit cloth goes before the next is set up.
        cloth.Release();
    }
}
} // namespace
