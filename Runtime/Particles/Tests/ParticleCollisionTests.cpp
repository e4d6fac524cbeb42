// The collision module against planes: the frame's planes from their
// transforms, the response (bounce, dampen, lifetime loss, kills), the first
// plane winning, collision sub-emitters, and the checks its reading runs;
// against the world on the faked ray-cast service of the physics module: exact rays, the ray window
// that the frame's budget moves, and the plane cache.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "TestSupport/FakeRaycast.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParticleTest;

// Loose enough for float rounding in the quaternion and the reflection, yet a thousandth of the
// particle radius of 0.01.
constexpr float kCollisionTolerance = 1e-5f;

// Fixture for collisions with planes. MakeColliding places a particle and calls BeginUpdate, which
// turns the transforms into the planes of the state; Collide then runs the module alone. Settings
// of the response may be changed between the two calls, but a moved transform needs another
// BeginUpdate.
class ParticleCollision : public ParticleSystemTest
{
protected:
    // A transform whose plane goes through position, facing its +y turned by the angles.
    Transform& MakePlane(const Vector3f& position, const Vector3f& angles = Vector3f())
    {
        Transform& transform = *MakeObject("Plane").GetTransform();
        transform.SetPositionAndRotation(position, EulerToQuaternion(angles));
        return transform;
    }

    // A system colliding with the planes, holding one particle of the given
    // position, velocity and age in percent, prepared for a frame.
    ParticleSystem& MakeColliding(std::initializer_list<Transform*> planes, const Vector3f& position,
                                  const Vector3f& velocity, float age = 0.0f)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            CollisionModule& collision = s.GetCollisionModule();
            collision.enabled = true;
            // Slots are filled in argument order, null entries included, so the caller decides
            // which plane is met first.
            int slot = 0;
            for (Transform* plane : planes)
                collision.planes[slot++] = plane;
        });
        ParticleSystemParticles& particles = system.GetParticles();
        particles.Resize(1);
        particles.position[0] = position;
        particles.velocity[0] = velocity;
        particles.lifetime[0] = age;
        // An inverse lifetime of 1 stands for a life of one second, and the age counts up in
        // percent, so an age of 40 means 0.4 seconds gone.
        particles.invStartLifetime[0] = 1.0f;
        system.BeginUpdate(0.1f);
        return system;
    }

    // Nothing moves the particle here: the position given to MakeColliding is where the module
    // finds it, as if its step were already taken.
    static void Collide(ParticleSystem& system)
    {
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0,
                                           0.1f);
    }
};

TEST_F(ParticleCollision, AParticleCrossingAPlaneIsReflectedByItsBounceAndDampen)
{
    // The height is the contact height 0.01 plus the overshoot of 0.03 scaled by the speed kept
    // along the normal: 0.01 + 0.03 = 0.04 for a full bounce, 0.01 + 0.015 = 0.025 when dampened
    // by half, 0.01 + 0.06 = 0.07 for a bounce of 2, and the bare 0.01 for a slide.
    const struct
    {
        const char* name;
        float bounce, dampen;
        Vector3f velocity;
        Vector3f leaving;
        float height;
    } cases[] = {
        // 0.03 below the contact at the radius, 0.01 above the plane.
        {"bounce", 1.0f, 0.0f, Vector3f(0, -1, 0), Vector3f(0, 1, 0), 0.04f},
        {"slide", 0.0f, 0.0f, Vector3f(1, -1, 0), Vector3f(1, 0, 0), 0.01f},
        {"dampen", 1.0f, 0.5f, Vector3f(0, -1, 0), Vector3f(0, 0.5f, 0), 0.025f},
        {"double bounce", 2.0f, 0.0f, Vector3f(0, -1, 0), Vector3f(0, 2, 0), 0.07f},
    };
    for (const auto& c : cases)
    {
        Transform& floor = MakePlane(Vector3f());
        ParticleSystem& system = MakeColliding({&floor}, Vector3f(0, -0.02f, 0), c.velocity);
        system.GetCollisionModule().bounce = c.bounce;
        system.GetCollisionModule().dampen = c.dampen;
        Collide(system);
        const ParticleSystemParticles& particles = system.GetParticles();
        ASSERT_EQ(particles.GetCount(), 1u) << c.name;
        EXPECT_NEAR(Magnitude(particles.velocity[0] - c.leaving), 0.0f, kCollisionTolerance) << c.name;
        EXPECT_NEAR(particles.position[0].y, c.height, kCollisionTolerance) << c.name;
    }
}

TEST_F(ParticleCollision, ACollisionCostsLifetimeAndKillsTheSlowAndTheSpent)
{
    // The energy loss is a share of the whole life added to the age: 0.5 adds 50 percent, so 60
    // becomes 110 and the particle dies, while 40 becomes 90 and it lives on. The speed after the
    // bounce is 1, under a kill speed of 2 but above one of 0.5.
    const struct
    {
        const char* name;
        float energyLoss, minKillSpeed, age;
        size_t left;
        float ageAfter;
    } cases[] = {
        {"spent", 0.5f, 0.0f, 60.0f, 0, 0.0f},
        {"aged", 0.5f, 0.0f, 40.0f, 1, 90.0f},
        {"slow", 0.0f, 2.0f, 0.0f, 0, 0.0f},
        {"fast enough", 0.0f, 0.5f, 0.0f, 1, 0.0f},
    };
    for (const auto& c : cases)
    {
        Transform& floor = MakePlane(Vector3f());
        ParticleSystem& system = MakeColliding({&floor}, Vector3f(0, -0.02f, 0), Vector3f(0, -1, 0), c.age);
        system.GetCollisionModule().energyLossOnCollision = c.energyLoss;
        system.GetCollisionModule().minKillSpeed = c.minKillSpeed;
        Collide(system);
        ASSERT_EQ(system.GetParticleCount(), c.left) << c.name;
        // A killed particle is removed, so with none left there is no lifetime[0] to read.
        if (c.left > 0)
        {
            EXPECT_FLOAT_EQ(system.GetParticles().lifetime[0], c.ageAfter) << c.name;
        }
    }
}

TEST_F(ParticleCollision, OnlyTheFirstPlaneCountsAndOneAlongItsPlaneOrFarAboveIsLeftAlone)
{
    // A floor, then a wall at x = 0 facing +x: the particle is behind both.
    Transform& floor = MakePlane(Vector3f());
    // A quarter turn back about z takes the plane's +y normal to +x.
    Transform& wall = MakePlane(Vector3f(), Vector3f(0, 0, -kQuarterTurn));
    ParticleSystem& both = MakeColliding({&floor, &wall}, Vector3f(-0.02f, -0.02f, 0), Vector3f(-1, -1, 0));
    Collide(both);
    // Just y is reflected. Had the wall, second in the list, been applied as well, x would have
    // turned to +1.
    EXPECT_NEAR(Magnitude(both.GetParticles().velocity[0] - Vector3f(-1, 1, 0)), 0.0f, kCollisionTolerance);

    // The first particle is 0.005 above the floor, inside its radius of 0.01, but has no speed
    // towards the plane; the second heads down yet is 0.5 away. Neither may be nudged, so the
    // comparisons below allow no tolerance.
    const struct
    {
        Vector3f position, velocity;
    } untouched[] = {{Vector3f(0, 0.005f, 0), Vector3f(1, 0, 0)}, {Vector3f(0, 0.5f, 0), Vector3f(0, -1, 0)}};
    for (const auto& c : untouched)
    {
        ParticleSystem& system = MakeColliding({&floor}, c.position, c.velocity);
        system.GetCollisionModule().collisionMessages = true;
        Collide(system);
        EXPECT_EQ(system.GetParticles().position[0], c.position);
        EXPECT_EQ(system.GetParticles().velocity[0], c.velocity);
    }
}

TEST_F(ParticleCollision, ThePlanesAreInTheSimulationsSpaceAndNameNoCollider)
{
    // With the system moved up to y = 3, the floor at y = 1 lies at 1 - 3 = -2 in its space, and
    // the particle at -2.02 is 0.02 below it.
    Transform& floor = MakePlane(Vector3f(0, 1, 0));
    ParticleSystem& local = MakeColliding({&floor, nullptr}, Vector3f(0, -2.02f, 0), Vector3f(0, -1, 0));
    local.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    // MakeColliding has already begun an update at the old place, so the planes must be worked out
    // again after the move.
    local.BeginUpdate(0.1f);
    // One plane after two updates: the null slot adds nothing, and the list is rebuilt rather than
    // appended to.
    ASSERT_EQ(local.GetState().collisionPlanes.size(), 1u);
    // A point p lies on the plane when dot(normal, p) + m_Distance is 0, so y = -2 with the normal
    // up gives +2, and y = 1 further down gives -1.
    EXPECT_NEAR(local.GetState().collisionPlanes[0].m_Distance, 2.0f, kCollisionTolerance)
        << "y = -2 in the system's space";

    // Plane collisions gather no events, whatever collisionMessages says.
    local.GetCollisionModule().collisionMessages = true;
    Collide(local);
    EXPECT_NEAR(local.GetParticles().velocity[0].y, 1.0f, kCollisionTolerance);
    // The flag follows the setting while the list stays empty: a plane taken from a transform has
    // no collider for an event to name.
    EXPECT_TRUE(local.GetParticles().usesCollisionEvents);
    EXPECT_TRUE(local.GetParticles().collisionEvents.Current().empty());

    // From here on the simulation runs in world space, where the system's own transform no longer
    // shifts the floor.
    local.GetReadOnlyState().moveWithTransform = false;
    local.BeginUpdate(0.1f);
    EXPECT_NEAR(local.GetState().collisionPlanes[0].m_Distance, -1.0f, kCollisionTolerance) << "y = 1 in the world";
    // The planes belong to a single update, and EndUpdate empties the list.
    local.EndUpdate();
    EXPECT_TRUE(local.GetState().collisionPlanes.empty());
}

TEST_F(ParticleCollision, ACollisionFiresTheCollisionSubEmittersAtTheParticle)
{
    // The target is never stepped in this test, so whatever it holds at the end was emitted by the
    // collision.
    ParticleSystem& target = MakeSystem([](ParticleSystem& s) {
        SetEmission(s, 0.0f, 10.0f);
        s.GetEmissionModule().m_BurstCount = 1;
        s.GetEmissionModule().cnt[0] = 4;
    });
    Transform& floor = MakePlane(Vector3f());
    ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
        SetEmission(s, 0.0f, 5.0f);
        s.GetEmissionModule().m_BurstCount = 1;
        s.GetEmissionModule().cnt[0] = 1;
        s.GetInitialModule().startSpeed.SetScalar(4.0f);
        s.GetCollisionModule().enabled = true;
        s.GetCollisionModule().planes[0] = &floor;
        s.GetSubModule().enabled = true;
        s.GetSubModule().subEmitterCollision = &target;
    });
    // Emitted 1 above the floor, its z axis (the particles' heading) down.
    system.GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0, 1, 0),
                                                                      EulerToQuaternion(Vector3f(kQuarterTurn, 0, 0)));
    system.Play(false);
    // At speed 4 the floor, 1 away, is reached after 0.25, so five steps of 0.1 cover the fall,
    // the bounce and some of the way back.
    for (int i = 0; i < 5; ++i)
        Step(system, 0.1f);
    ASSERT_EQ(system.GetParticleCount(), 1u);
    EXPECT_LT(system.GetParticles().position[0].z, 0.9f) << "it bounced back off the floor, 1 along its z";
    // Exactly one burst of 4, as the particle met the floor once.
    ASSERT_EQ(target.GetAddedParticles().GetCount(), 4u);
    EXPECT_NEAR(target.GetAddedParticles().position[0].y, 0.0f, 0.05f);
}

TEST_F(ParticleCollision, ReadingClampsTheResponseAndTheRadius)
{
    ScopedObject<ParticleSystem> written;
    CollisionModule& collision = written->GetCollisionModule();
    // The first four values lie outside their ranges and come back as the nearest bound: 3 as 2, 0
    // as 0.01, -1 as 0 and 2 as 1. The other four are valid and must survive unchanged.
    collision.bounce = 3.0f;
    collision.particleRadius = 0.0f;
    collision.dampen = -1.0f;
    collision.energyLossOnCollision = 2.0f;
    collision.quality = 2;
    collision.voxelSize = 1.5f;
    collision.collidesWith = 0x00F0u;
    collision.collisionMessages = true;
    ScopedObject<ParticleSystem> read;
    ReadObjectFromBytes(WriteObjectToBytes(*written), *read);
    const CollisionModule& checked = read->GetCollisionModule();
    EXPECT_EQ(checked.bounce, 2.0f);
    EXPECT_EQ(checked.particleRadius, 0.01f);
    EXPECT_EQ(checked.dampen, 0.0f);
    EXPECT_EQ(checked.energyLossOnCollision, 1.0f);
    EXPECT_EQ(checked.quality, 2);
    EXPECT_EQ(checked.voxelSize, 1.5f);
    EXPECT_EQ(checked.collidesWith, 0x00F0u);
    EXPECT_TRUE(checked.collisionMessages);
}

// Fixture for collisions with the world through rays. MakeColliding stops short of BeginUpdate,
// and Collide runs one pass with a budget set by hand; the test of the budget itself goes through
// the manager and Frame instead. m_Raycast holds the planes that rays can meet and counts the
// segments cast.
class ParticleWorldCollision : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // The settings are handed over by pointer, so TearDown must clear them before m_Quality
        // goes away with the fixture.
        SetParticleQualitySettings(&m_Quality);
    }
    void TearDown() override
    {
        SetParticleQualitySettings(nullptr);
        ParticleSystemTest::TearDown();
    }

    // A playing system colliding with the world at the quality, its
    // particles at the positions moving at the velocity, never ageing.
    ParticleSystem& MakeColliding(int quality, std::initializer_list<Vector3f> positions, const Vector3f& velocity)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            SetEmission(s, 0.0f, 5.0f);
            CollisionModule& collision = s.GetCollisionModule();
            collision.enabled = true;
            collision.type = CollisionModule::kTypeWorld;
            collision.quality = quality;
            collision.voxelSize = 1.0f;
        });
        ParticleSystemParticles& particles = system.GetParticles();
        particles.Resize(positions.size());
        size_t i = 0;
        for (const Vector3f& position : positions)
        {
            particles.position[i] = position;
            particles.velocity[i] = velocity;
            particles.lifetime[i] = 0.0f;
            // The age grows with the inverse lifetime, so 0 holds it still and no particle dies in
            // the middle of a count.
            particles.invStartLifetime[i] = 0.0f;
            ++i;
        }
        system.GetState().playing = true;
        return system;
    }

    // One collision pass after a step of 0.1 with the ray budget.
    static void Collide(ParticleSystem& system, int64_t budget)
    {
        system.BeginUpdate(0.1f);
        // Set after BeginUpdate, so that this number is what Update finds. A ray takes one from
        // it, whether or not it hits.
        system.GetState().collisionBudget = budget;
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0,
                                           0.1f);
    }

    TestQualitySettings m_Quality;
    FakeRaycast m_Raycast;
};

TEST_F(ParticleWorldCollision, AnExactRayBouncesTheParticleAndGathersAnEventOfTheColliderAndBody)
{
    // Collider 11 on body 12: the numbers differ, so an event that mixed them up would fail below.
    m_Raycast.batchedPlanes.push_back({Plane(Vector3f(0, 1, 0), 0.0f), 11, 12});
    // At speed 1 over a step of 0.1, the first particle has come from 0.08 to -0.02 and crossed
    // the floor. The second has come from 0.6 to 0.5 and meets nothing, though its ray is cast all
    // the same.
    ParticleSystem& system = MakeColliding(0, {Vector3f(0, -0.02f, 0), Vector3f(3, 0.5f, 0)}, Vector3f(0, -1, 0));
    system.GetCollisionModule().collisionMessages = true;
    Collide(system, 2);
    EXPECT_EQ(m_Raycast.batchedSegments, 2u);
    EXPECT_FALSE(m_Raycast.lastStaticOnly) << "exact rays meet moving bodies too";
    ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_NEAR(Magnitude(particles.velocity[0] - Vector3f(0, 1, 0)), 0.0f, kCollisionTolerance);
    EXPECT_GT(particles.position[0].y, 0.0f);
    EXPECT_EQ(particles.velocity[1], Vector3f(0, -1, 0));
    const auto& events = particles.collisionEvents.Current();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].colliderInstanceID, 11);
    EXPECT_EQ(events[0].componentInstanceID, 12);
    EXPECT_NEAR(events[0].intersection.y, 0.0f, 1e-4f);
    // The event holds the velocity at impact, before the bounce: still down, while the particle
    // already moves up.
    EXPECT_EQ(events[0].velocity, Vector3f(0, -1, 0));
    EXPECT_EQ(system.GetState().collisionBudget, 0);
}

TEST_F(ParticleWorldCollision, TheEventsOfAStepAreSortedByTheirComponent)
{
    // The first particle falls onto a floor of component 30, the second rises into a ceiling of component 12.
    m_Raycast.batchedPlanes.push_back({Plane(Vector3f(0, 1, 0), 0.0f), 31, 30});
    // Facing down with a distance of 5, this is the plane y = 5, so the particle at 5.02 has risen
    // 0.02 past it.
    m_Raycast.batchedPlanes.push_back({Plane(Vector3f(0, -1, 0), 5.0f), 13, 12});
    ParticleSystem& system = MakeColliding(0, {Vector3f(0, -0.02f, 0), Vector3f(0, 5.02f, 0)}, Vector3f(0, -1, 0));
    system.GetParticles().velocity[1] = Vector3f(0, 1, 0);
    system.GetCollisionModule().collisionMessages = true;
    Collide(system, 2);
    const auto& events = system.GetParticles().collisionEvents.Current();
    ASSERT_EQ(events.size(), 2u);
    // In the order of the particles component 30 would come first, so finding 12 in front shows
    // the sorting.
    EXPECT_EQ(events[0].componentInstanceID, 12);
    EXPECT_EQ(events[0].colliderInstanceID, 13);
    EXPECT_EQ(events[1].componentInstanceID, 30);
}

TEST_F(ParticleWorldCollision, AnExactHitAlongWhichTheParticleDoesNotMoveIsSkipped)
{
    const FakeRaycast::BatchedPlane floor{Plane(Vector3f(0, 1, 0), 0.0f), 11, 11};
    m_Raycast.everyBatchedSegmentHits = &floor;
    ParticleSystem& system = MakeColliding(0, {Vector3f(0, 0, 0)}, Vector3f(1, 0, 0));
    Collide(system, 1);
    // The ray was cast and answered, so it is the response that turns the hit down: the velocity
    // has no part along the normal to reflect.
    EXPECT_EQ(m_Raycast.batchedSegments, 1u);
    EXPECT_EQ(system.GetParticles().position[0], Vector3f(0, 0, 0));
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(1, 0, 0));
}

TEST_F(ParticleWorldCollision, AnExactHitCountsWhileMovingAwayAndACachedPlaneOnlyWhenApproached)
{
    // Every ray reports the floor y = 0 at its end; the particle rises from just above it.
    const FakeRaycast::BatchedPlane floor{Plane(Vector3f(0, 1, 0), 0.0f), 11, 11};
    m_Raycast.everyBatchedSegmentHits = &floor;
    // With quality 0 the hit counts although the particle is leaving, and its upward speed is
    // turned downward. With quality 1 the plane goes through the cache and is ignored, since the
    // particle moves away from it.
    const struct
    {
        int quality;
        Vector3f leaving;
    } cases[] = {{0, Vector3f(0, -1, 0)}, {1, Vector3f(0, 1, 0)}};
    for (const auto& c : cases)
    {
        ParticleSystem& system = MakeColliding(c.quality, {Vector3f(0, 0.05f, 0)}, Vector3f(0, 1, 0));
        Collide(system, 1);
        EXPECT_NEAR(Magnitude(system.GetParticles().velocity[0] - c.leaving), 0.0f, kCollisionTolerance)
            << "quality " << c.quality;
    }
}

TEST_F(ParticleWorldCollision, TheFramesBudgetMovesTheRayWindowAndTheRestIsServedFromTheCache)
{
    // Here the budget reaches the system through the manager's frame. At 100 rays a frame, 1000
    // particles take ten frames for one round.
    m_Quality.budget = 100;
    ParticleSystem& system = MakeColliding(1, {}, Vector3f());
    ParticleSystemParticles& particles = system.GetParticles();
    particles.Resize(1000);
    for (size_t i = 0; i < particles.GetCount(); ++i)
        particles.invStartLifetime[i] = 0.0f;
    // Frame works on the systems the manager holds, so the system has to be added first.
    ParticleSystem::AddToManager(system);
    for (int frame = 1; frame <= 9; ++frame)
    {
        Frame(0.1f);
        EXPECT_EQ(m_Raycast.batchedSegments, size_t(100 * frame)) << "only the first step of each frame casts";
        // The cursor is the index at which the next window starts: 100 after the first frame, 900
        // after the ninth.
        EXPECT_EQ(system.GetState().raycastCursor, 100 * frame);
    }
    EXPECT_TRUE(m_Raycast.lastStaticOnly) << "the cache keeps only static colliders";
    // The tenth frame casts the last hundred; past them the window starts again at the first.
    Frame(0.1f);
    EXPECT_EQ(m_Raycast.batchedSegments, 1000u);
    // 900 + 100 reaches the particle count, so the cursor wraps to 0 instead of resting at 1000.
    EXPECT_EQ(system.GetState().raycastCursor, 0);
    Frame(0.1f);
    EXPECT_EQ(m_Raycast.batchedSegments, 1100u);
    EXPECT_EQ(system.GetState().raycastCursor, 100);
}

TEST_F(ParticleWorldCollision, ParticlesInOneCellMovingOneWayShareThePlaneOneRayFound)
{
    // A ceiling at y = 3.52 facing down; the budget casts the first particle's ray alone.
    m_Raycast.batchedPlanes.push_back({Plane(Vector3f(0, -1, 0), 3.52f), 21, 21});
    // The three differ in height alone: 0.5 gets the ray, 3.55 is 0.03 past the ceiling in the
    // same cell, and 4.55 is past it too but in the next cell up.
    ParticleSystem& system = MakeColliding(
        1, {Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 3.55f, 0.5f), Vector3f(0.5f, 4.55f, 0.5f)}, Vector3f(0, 1, 0));
    Collide(system, 1);
    // This ray finds a ceiling 3.02 above its particle although a step is just 0.1 long, so rays
    // that feed the cache reach well past the move.
    EXPECT_EQ(m_Raycast.batchedSegments, 1u);
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_EQ(particles.velocity[0], Vector3f(0, 1, 0)) << "the plane is beyond its step";
    EXPECT_NEAR(Magnitude(particles.velocity[1] - Vector3f(0, -1, 0)), 0.0f, kCollisionTolerance)
        << "the plane of its cell, without a ray";
    // It does not bounce although the ceiling is behind it, because nothing is stored for its
    // cell.
    EXPECT_EQ(particles.velocity[2], Vector3f(0, 1, 0));

    // Cells are four times as tall as wide: 3.5 shares 0.5's, 4.5 does not.
    const CollisionCache& cache = system.GetCollisionModule().GetPlaneCache();
    float plane[4];
    int32_t collider = 0, body = 0;
    EXPECT_TRUE(cache.Lookup(Vector3f(0.5f, 3.5f, 0.5f), Vector3f(0, 1, 0), plane, collider, body, 1.0f));
    EXPECT_EQ(collider, 21);
    EXPECT_FALSE(cache.Lookup(Vector3f(0.5f, 4.5f, 0.5f), Vector3f(0, 1, 0), plane, collider, body, 1.0f));
    // The direction is part of the key: the cell that answers for upward movement holds nothing
    // for downward.
    EXPECT_FALSE(cache.Lookup(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, -1, 0), plane, collider, body, 1.0f));
}

TEST_F(ParticleWorldCollision, WithoutARaycastServiceTheWorldIsEmpty)
{
    SetIPhysXRaycast(nullptr);
    ParticleSystem& system = MakeColliding(0, {Vector3f(0, -0.02f, 0)}, Vector3f(0, -1, 0));
    Collide(system, 1);
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(0, -1, 0));
    // Puts the fake back, so that the fixture ends with the service it began with.
    SetIPhysXRaycast(&m_Raycast);
}
} // namespace
