// Sub-emitters: births over the parents' ages, deaths queued in a job and
// emitted when the frame finishes, the queue's room, the direction the new
// particles take, the catch-up of a command that waited, and the longest
// lifetime of a chain of targets.
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace ParticleTest;

constexpr float kSubEmitterTolerance = 1e-4f;

class ParticleSubEmitters : public ParticleSystemTest
{
protected:
    // A parent whose one burst of count particles at time 0 lives lifetime
    // seconds, moving along its z axis at speed; its sub module is on.
    ParticleSystem& MakeParent(int count, float lifetime, float speed)
    {
        return MakeSystem(
            [=](ParticleSystem& s) {
                SetEmission(s, 0.0f, lifetime);
                s.GetEmissionModule().m_BurstCount = 1;
                s.GetEmissionModule().cnt[0] = uint16_t(count);
                s.GetInitialModule().startSpeed.SetScalar(speed);
                s.GetInitialModule().maxNumParticles = 100000;
                s.GetSubModule().enabled = true;
            },
            "Parent");
    }

    // A target that emits burst particles at its time 0 and rate a second,
    // living long and standing still.
    ParticleSystem& MakeTarget(int burst, float rate)
    {
        return MakeSystem(
            [=](ParticleSystem& s) {
                SetEmission(s, rate, 100.0f);
                s.GetInitialModule().startSpeed.SetScalar(0.0f);
                s.GetEmissionModule().m_BurstCount = burst > 0 ? 1 : 0;
                s.GetEmissionModule().cnt[0] = uint16_t(burst);
                s.GetInitialModule().maxNumParticles = 100000;
            },
            "Target");
    }

    // One update of the parent as the frame's job does it: events queued,
    // then emitted into the targets when the update finishes.
    static void JobStep(ParticleSystem& system, float dt)
    {
        system.GetState().jobMode = true;
        Step(system, dt);
    }

    static bool IsListed(const ParticleSystem& system)
    {
        const auto& systems = GetParticleSystemManager()->systems;
        return std::find(systems.begin(), systems.end(), &system) != systems.end();
    }
};

TEST_F(ParticleSubEmitters, EachDeathEmitsTheTargetsBurstWhereTheParticleDied)
{
    ParticleSystem& parent = MakeParent(3, 0.2f, 5.0f);
    ParticleSystem& target = MakeTarget(10, 0.0f);
    parent.GetSubModule().subEmitterDeath = &target;
    parent.Play(false);
    ASSERT_FALSE(target.IsPlaying());
    for (int i = 0; i < 3; ++i)
        JobStep(parent, 0.1f);
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    ASSERT_EQ(target.GetParticleCount(), 30u);
    // They start where the parents died, 0.2 s along z at 5.
    const ParticleSystemParticles& born = target.GetParticles();
    for (size_t i = 0; i < born.GetCount(); ++i)
    {
        EXPECT_NEAR(born.position[i].x, 0.0f, kSubEmitterTolerance) << i;
        EXPECT_NEAR(born.position[i].z, 1.0f, kSubEmitterTolerance) << i;
    }
    // The stopped target plays its given particles and is listed, but emits nothing of its own.
    EXPECT_TRUE(target.IsPlaying());
    EXPECT_TRUE(target.GetState().isSubEmitter);
    EXPECT_TRUE(target.GetState().stopEmitting);
    EXPECT_TRUE(IsListed(target));
}

TEST_F(ParticleSubEmitters, TheFramesJobsQueueTheEventsAndTheFinishListsTheTargets)
{
    ParticleSystem& parent = MakeParent(3, 0.2f, 5.0f);
    ParticleSystem& target = MakeTarget(10, 0.0f);
    parent.GetSubModule().subEmitterDeath = &target;
    parent.Play(true);
    ASSERT_EQ(GetParticleSystemManager()->systems.size(), 1u);
    for (int i = 0; i < 4; ++i)
        Frame(0.1f);
    EXPECT_EQ(target.GetParticleCount(), 30u);
    EXPECT_TRUE(IsListed(target));
}

TEST_F(ParticleSubEmitters, ABirthTargetEmitsFromItsStartDelayForItsDurationOfTheParentsAge)
{
    ParticleSystem& parent = MakeParent(1, 5.0f, 0.0f);
    ParticleSystem& target = MakeTarget(0, 10.0f);
    target.GetReadOnlyState().startDelay = 0.5f;
    target.GetReadOnlyState().lengthInSec = 1.0f;
    target.GetReadOnlyState().looping = false;
    parent.GetSubModule().subEmitterBirth = &target;
    parent.Play(false);
    size_t afterDuration = 0;
    size_t atEnd = 0;
    for (int frame = 1; frame <= 25; ++frame)
    {
        JobStep(parent, 0.1f);
        const float age = parent.GetParticles().lifetime[0] * 0.01f / parent.GetParticles().invStartLifetime[0];
        if (age < 0.5f - kSubEmitterTolerance)
        {
            EXPECT_EQ(target.GetParticleCount(), 0u) << age;
        }
        if (frame == 17)
            afterDuration = target.GetParticleCount();
        atEnd = target.GetParticleCount();
    }
    EXPECT_GE(afterDuration, 9u);
    EXPECT_LE(afterDuration, 11u);
    EXPECT_EQ(atEnd, afterDuration) << "nothing after the target's duration";

    // A looping target goes on for the parent's whole life.
    ParticleSystem& looping = MakeTarget(0, 10.0f);
    parent.GetSubModule().subEmitterBirth1 = &looping;
    for (int frame = 0; frame < 10; ++frame)
        JobStep(parent, 0.1f);
    EXPECT_GE(looping.GetParticleCount(), 9u);
}

TEST_F(ParticleSubEmitters, NewParticlesHeadAlongTheParentsMotion)
{
    const Vector3f directions[] = {Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(-1.0f, 0.0f, 0.0f)};
    for (const Vector3f& direction : directions)
    {
        ParticleSystem& parent = MakeParent(1, 0.05f, 0.0f);
        ParticleSystem& target = MakeTarget(1, 0.0f);
        target.GetInitialModule().startSpeed.SetScalar(2.0f);
        parent.GetSubModule().subEmitterDeath = &target;
        parent.Play(false);
        JobStep(parent, 0.01f);
        ASSERT_EQ(parent.GetParticleCount(), 1u);
        parent.GetParticles().velocity[0] = direction * 3.0f;
        JobStep(parent, 0.1f);
        ASSERT_EQ(target.GetParticleCount(), 1u) << direction.x;
        EXPECT_NEAR(Magnitude(target.GetParticles().velocity[0] - direction * 2.0f), 0.0f, kSubEmitterTolerance)
            << direction.x << " " << direction.y << " " << direction.z;
    }
}

// The emitting frame's up vector is z while the parent moves along y: a
// target's box that is long only on its own y axis lays the new particles
// out along world z, across the parent's path.
TEST_F(ParticleSubEmitters, AParentMovingAlongYEmitsWithZAsUp)
{
    ParticleSystem& parent = MakeParent(1, 0.05f, 0.0f);
    ParticleSystem& target = MakeTarget(20, 0.0f);
    ShapeModule& shape = target.GetShapeModule();
    shape.enabled = true;
    shape.type = ShapeModule::kBox;
    shape.boxX = 0.0f;
    shape.boxY = 4.0f;
    shape.boxZ = 0.0f;
    parent.GetSubModule().subEmitterDeath = &target;
    parent.Play(false);
    JobStep(parent, 0.01f);
    ASSERT_EQ(parent.GetParticleCount(), 1u);
    parent.GetParticles().velocity[0] = Vector3f(0.0f, 3.0f, 0.0f);
    JobStep(parent, 0.1f);
    ASSERT_EQ(target.GetParticleCount(), 20u);
    const ParticleSystemParticles& born = target.GetParticles();
    float widest = 0.0f;
    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(born.position[i].x, 0.0f, kSubEmitterTolerance) << i;
        EXPECT_NEAR(born.position[i].y, born.position[0].y, kSubEmitterTolerance) << i;
        EXPECT_LE(std::fabs(born.position[i].z), 2.0f + kSubEmitterTolerance) << i;
        widest = std::max(widest, std::fabs(born.position[i].z));
    }
    EXPECT_GT(widest, 0.5f);
}

TEST_F(ParticleSubEmitters, AQueuedCommandsParticlesCatchUpOnItsWaitInFixedSteps)
{
    // The parents die in the first of three steps of 0.025: their command
    // waits 0.05, two fixed steps of 0.02.
    ParticleSystem& parent = MakeParent(1, 0.02f, 0.0f);
    ParticleSystem& target = MakeTarget(1, 0.0f);
    parent.GetSubModule().subEmitterDeath = &target;
    parent.Play(false);
    JobStep(parent, 0.01f);
    ASSERT_EQ(parent.GetParticleCount(), 1u);
    parent.GetParticles().lifetime[0] = 0.0f;
    JobStep(parent, 0.075f);
    ASSERT_EQ(target.GetParticleCount(), 1u);
    const ParticleSystemParticles& born = target.GetParticles();
    EXPECT_NEAR(born.lifetime[0] * 0.01f / born.invStartLifetime[0], 0.04f, kSubEmitterTolerance);

    // Emitted at once on the main thread, into the added buffer, nothing waits.
    ParticleSystem& other = MakeParent(1, 0.02f, 0.0f);
    other.GetSubModule().subEmitterDeath = &target;
    other.Play(false);
    Step(other, 0.01f);
    other.GetParticles().lifetime[0] = 0.0f;
    Step(other, 0.075f);
    ASSERT_EQ(target.GetAddedParticles().GetCount(), 1u);
    EXPECT_EQ(target.GetAddedParticles().lifetime[0], 0.0f);
}

TEST_F(ParticleSubEmitters, AFullQueueDropsTheFramesFurtherEvents)
{
    ParticleSystem& parent = MakeParent(2000, 0.05f, 0.0f);
    ParticleSystem& target = MakeTarget(1, 0.0f);
    parent.GetSubModule().subEmitterDeath = &target;
    parent.Play(false);
    JobStep(parent, 0.01f);
    ASSERT_EQ(parent.GetParticleCount(), 2000u);
    JobStep(parent, 0.1f);
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    EXPECT_EQ(target.GetParticleCount(), 1024u);
}

TEST_F(ParticleSubEmitters, TheLongestLifetimeFollowsEachChainUntilItComesBack)
{
    ParticleSystem& first = MakeSystem(nullptr, "First");
    ParticleSystem& second = MakeSystem(nullptr, "Second");
    ParticleSystem& third = MakeSystem(nullptr, "Third");
    SetEmission(first, 0.0f, 1.0f);
    SetEmission(second, 0.0f, 2.0f);
    SetEmission(third, 0.0f, 3.0f);
    // first -> second -> third -> first, and second -> second.
    first.GetSubModule().subEmitterBirth = &second;
    second.GetSubModule().subEmitterDeath = &third;
    second.GetSubModule().subEmitterDeath1 = &second;
    third.GetSubModule().subEmitterCollision = &first;
    EXPECT_NEAR(first.GetMaxLifetimeWithSubEmitters(1.0f), 1.0f + 2.0f + 3.0f, kSubEmitterTolerance);
    EXPECT_NEAR(third.GetMaxLifetimeWithSubEmitters(0.0f), 1.0f + 2.0f, kSubEmitterTolerance);
    EXPECT_EQ(MakeSystem().GetMaxLifetimeWithSubEmitters(4.0f), 0.0f);
}
} // namespace
