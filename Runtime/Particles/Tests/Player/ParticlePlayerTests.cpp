// Seeded particle systems on the player application, headless in virtual
// time, on a data folder built from Tests/Data/SeededSystems: two runs give
// the same particles, and so does a run whose jobs have one worker; a script
// stops the systems and their particles die out. A still system on a
// data-built quad mesh keeps its particles on the quad, a source's deaths
// each leave a death sub-emitter's burst, and particles colliding with a
// faked static collider message both game objects once a frame.
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/ParticleDescription.h"
#include "TestSupport/FakeRaycast.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Set in the runs' processes: "<data folder>|<output file>|<one worker: 0 or 1>".
constexpr const char* kRunVariable = "ORVEX_PARTICLE_PLAYER_RUN";
// The frame whose particles the runs compare, before the script stops them.
constexpr long kComparedFrame = 30;
constexpr double kLongestRun = 8.0;

// The scene's systems, in the order of their game objects' names.
std::vector<ParticleSystem*> SceneSystems()
{
    std::vector<Object*> found;
    FindObjectsOfClass(ParticleSystem::kClassID, found, false);
    std::vector<ParticleSystem*> systems;
    for (Object* object : found)
    {
        auto* system = static_cast<ParticleSystem*>(object);
        if (!system->IsPersistent() && system->GetGameObjectPtr() != nullptr)
            systems.push_back(system);
    }
    std::sort(systems.begin(), systems.end(), [](const ParticleSystem* a, const ParticleSystem* b) {
        return std::string(a->GetGameObjectPtr()->GetName()) < b->GetGameObjectPtr()->GetName();
    });
    return systems;
}

// One run of the player: the particles of the compared frame and the frame
// at which every system had stopped and run out, written to the output.
void RecordRun(const std::string& data, const std::string& output, bool oneWorker)
{
    std::string compared;
    long diedOut = -1;
    bool workersSet = false;
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        // Between two frames no job is scheduled: the scheduler is swapped.
        if (oneWorker && !workersSet)
        {
            DestroyJobScheduler();
            CreateJobScheduler(1);
            workersSet = true;
        }
        const std::vector<ParticleSystem*> systems = SceneSystems();
        if (compared.empty() && refresh.engineFrames >= kComparedFrame && !systems.empty())
        {
            if (oneWorker)
            {
                EXPECT_EQ(GetJobWorkerThreadCount(), 1);
            }
            compared = "frame " + std::to_string(refresh.engineFrames) + "\n";
            for (ParticleSystem* system : systems)
                compared += std::string(system->GetGameObjectPtr()->GetName()) + "\n" +
                            ParticleTest::DescribeParticles(*system);
        }
        const bool ranOut = !systems.empty() && std::all_of(systems.begin(), systems.end(), [](ParticleSystem* s) {
            return s->GetState().stopEmitting && s->GetParticleCount() == 0 && !s->IsPlaying();
        });
        if (!compared.empty() && ranOut)
        {
            diedOut = refresh.engineFrames;
            return true;
        }
        return refresh.time > kLongestRun;
    });
    std::ofstream(output) << compared << "died out at frame " << diedOut << "\n";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ParticlesOnThePlayer, SeededRunsGiveTheSameParticlesOnAnyWorkersAndDieOutOnceAScriptStopsThem)
{
    if (const char* run = std::getenv(kRunVariable))
    {
        std::stringstream fields(run);
        std::string data, output, oneWorker;
        std::getline(fields, data, '|');
        std::getline(fields, output, '|');
        std::getline(fields, oneWorker, '|');
        RecordRun(data, output, oneWorker == "1");
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("orvex-particles-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string printed;
    ASSERT_TRUE(BuildDataFolder(ORVEX_PARTICLE_TEST_DATA_FOLDER "/SeededSystems", (root / "Data").string(), printed))
        << printed;
    std::vector<std::string> outputs;
    for (const char* oneWorker : {"0", "0", "1"})
    {
        const fs::path output = root / ("run" + std::to_string(outputs.size()) + ".txt");
        const std::string value = (root / "Data").string() + "|" + output.string() + "|" + oneWorker;
        setenv(kRunVariable, value.c_str(), 1);
        RunTestInNewProcess();
        unsetenv(kRunVariable);
        outputs.push_back(ReadText(output));
    }
    fs::remove_all(root);

    ASSERT_NE(outputs[0].find("Sparks\n"), std::string::npos) << outputs[0];
    EXPECT_NE(outputs[0].find("Smoke\n"), std::string::npos);
    EXPECT_GT(std::count(outputs[0].begin(), outputs[0].end(), '\n'), 100);
    EXPECT_EQ(outputs[0].find("died out at frame -1"), std::string::npos) << "the particles never died out";
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
}
} // namespace

TEST(ParticlesOnThePlayer, AStillSystemOnADataBuiltQuadMeshKeepsEveryParticleOnTheQuad)
{
    if (RunTestInFreshProcess())
        return;
    const fs::path root = fs::temp_directory_path() / ("orvex-particle-quad-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string printed;
    ASSERT_TRUE(BuildDataFolder(ORVEX_PARTICLE_TEST_DATA_FOLDER "/QuadMesh", (root / "Data").string(), printed))
        << printed;
    size_t seen = 0;
    RunHeadlessPlayer((root / "Data").string(), HostSession(), [&](const PlayerRefresh& refresh) {
        if (refresh.time < 1.0)
            return false;
        for (ParticleSystem* system : SceneSystems())
        {
            EXPECT_NE(system->GetShapeModule().GetBoundMesh(), nullptr);
            const ParticleSystemParticles& particles = system->GetParticles();
            // The particles live in the emitter's space: on the quad, where they were born.
            for (size_t i = 0; i < particles.GetCount(); ++i)
            {
                const Vector3f& p = particles.position[i];
                EXPECT_LE(std::fabs(p.x), 1.0f + 1e-5f) << i;
                EXPECT_LE(std::fabs(p.y), 1.0f + 1e-5f) << i;
                EXPECT_EQ(p.z, 0.0f) << i;
            }
            seen += particles.GetCount();
        }
        return true;
    });
    fs::remove_all(root);
    EXPECT_GT(seen, 100u);
}

TEST(ParticlesOnThePlayer, EachDeathOfADataBuiltSourceLeavesTheTargetsBurstOfTen)
{
    if (RunTestInFreshProcess())
        return;
    const fs::path root = fs::temp_directory_path() / ("orvex-particle-deaths-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string printed;
    ASSERT_TRUE(BuildDataFolder(ORVEX_PARTICLE_TEST_DATA_FOLDER "/DeathSubEmitter", (root / "Data").string(), printed))
        << printed;
    size_t sources = 0;
    size_t targets = 0;
    RunHeadlessPlayer((root / "Data").string(), HostSession(), [&](const PlayerRefresh& refresh) {
        const std::vector<ParticleSystem*> systems = SceneSystems();
        if (refresh.time < 0.1 || systems.size() != 2)
            return refresh.time > kLongestRun;
        // In name order: Source, Target.
        sources = std::max(sources, systems[0]->GetParticleCount());
        targets = systems[1]->GetParticleCount();
        return refresh.time > 2.0;
    });
    fs::remove_all(root);
    EXPECT_EQ(sources, 5u);
    EXPECT_EQ(targets, 50u);
}

TEST(ParticlesOnThePlayer, ParticlesHittingAFakedStaticColliderMessageBothObjectsOnceAFrame)
{
    if (RunTestInFreshProcess())
        return;
    const fs::path root = fs::temp_directory_path() / ("orvex-particle-collide-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string printed;
    ASSERT_TRUE(BuildDataFolder(ORVEX_PARTICLE_TEST_DATA_FOLDER "/WorldCollision", (root / "Data").string(), printed))
        << printed;
    // The player's physics module installs its own service: the fake takes
    // its place once the player runs, and the ground's collider is its
    // transform.
    std::optional<FakeRaycast> raycast;
    LogCapture log;
    int sprinkler = 0;
    int ground = 0;
    int framesWithMessages = 0;
    RunHeadlessPlayer((root / "Data").string(), HostSession(), [&](const PlayerRefresh& refresh) {
        if (!raycast)
        {
            std::vector<Object*> objects;
            FindObjectsOfClass(ClassID::GameObject, objects, false);
            for (Object* object : objects)
            {
                auto* gameObject = static_cast<GameObject*>(object);
                if (std::string(gameObject->GetName()) != "Ground")
                    continue;
                const InstanceID id = gameObject->GetTransform()->GetInstanceID();
                raycast.emplace();
                raycast->batchedPlanes.push_back({Plane(Vector3f(0, 1, 0), 0.0f), id, id});
            }
        }
        const int sprinklerNow = log.Count("Sample.ParticleCollisionLogger on Sprinkler met Ground");
        const int groundNow = log.Count("Sample.ParticleCollisionLogger on Ground met Sprinkler");
        EXPECT_LE(sprinklerNow - sprinkler, 1) << refresh.engineFrames;
        EXPECT_EQ(groundNow - ground, sprinklerNow - sprinkler) << refresh.engineFrames;
        framesWithMessages += sprinklerNow > sprinkler ? 1 : 0;
        sprinkler = sprinklerNow;
        ground = groundNow;
        return refresh.time > 2.0;
    });
    ASSERT_TRUE(raycast.has_value());
    EXPECT_GT(raycast->batchedSegments, 0u);
    EXPECT_FALSE(raycast->lastStaticOnly);
    fs::remove_all(root);
    EXPECT_GT(framesWithMessages, 30);
}
