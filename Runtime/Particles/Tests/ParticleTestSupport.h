#pragma once

// Particle systems on game objects of a test scene, the frame list they join,
// a time manager whose frames last as long as a test says, and the state of
// their particles compared as a whole.

#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Particles/ParticleQualitySettings.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/ParticleDescription.h"
#include "TestSupport/SceneTestSupport.h"

#include <functional>

namespace ParticleTest
{
// A quarter turn, in radians.
constexpr float kQuarterTurn = 1.5707964f;

class ParticleSystemTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A system on a new active game object, made with the settings the
    // configure step gives it before it wakes. It never plays on awake, and
    // its shape module is off unless the configure step turns it on: its
    // particles start at the emitter and head along its z axis.
    ParticleSystem& MakeSystem(const std::function<void(ParticleSystem&)>& configure = nullptr,
                               const char* name = "Particles");
    // One frame of the given length: hook 20, then hook 21.
    void Frame(float dt);
    // The particle update of one system on the calling thread, as a job does it.
    static void Step(ParticleSystem& system, float dt);

    TimeManager* m_Time = nullptr;
};

// A quality level of a given ray budget.
class TestQualitySettings final : public ParticleQualitySettings
{
public:
    int GetParticleRaycastBudget() override { return budget; }
    int budget = 0;
};

// A constant-rate emitter: rate particles a second, lifetime seconds each.
void SetEmission(ParticleSystem& system, float rate, float lifetime);
} // namespace ParticleTest
