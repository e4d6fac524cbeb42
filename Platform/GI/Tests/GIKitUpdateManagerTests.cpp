#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitUpdateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Runs every task on the kit's worker itself.
class InlineThreadGroup final : public GIKit::ThreadGroup
{
public:
    InlineThreadGroup(int threads, bool& released) : m_Threads(threads), m_Released(released) {}

    void Release() override
    {
        m_Released = true;
        delete this;
    }
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int GetNumThreads() const override { return m_Threads; }
    void Execute(const GIKit::ThreadTask* tasks) override
    {
        for (int i = 0; i < m_Threads; ++i)
            GIKit::RunThreadTask(tasks[i]);
    }

    int starts = 0;
    int stops = 0;

private:
    int m_Threads;
    bool& m_Released;
};

template<class Object>
void WriteHeader(Object& object, size_t offset, const void* value, size_t bytes)
{
    std::memcpy(object.header + offset, value, bytes);
}

struct SystemFixture
{
    GIKit::RadSystemCore core;
    GIKit::InputWorkspace workspace;

    SystemFixture(uint64_t id, int32_t width, int32_t height, const uint8_t (&radiance)[4])
    {
        GIKit::Guid guid{id, id};
        WriteHeader(core, 0, &guid, sizeof(guid));
        WriteHeader(core, GIKit::kSystemCoreOutputWidthOffset, &width, 4);
        WriteHeader(core, GIKit::kSystemCoreOutputHeightOffset, &height, 4);
        WriteHeader(core, GIKit::kSystemCoreRadianceOffset, radiance, 4);
    }
};

GIKit::RadProbeSetCore MakeProbeSetCore(uint64_t id, int32_t probes, int32_t coefficients, const uint8_t (&radiance)[4])
{
    GIKit::RadProbeSetCore core;
    GIKit::Guid guid{id, 0};
    WriteHeader(core, 0, &guid, sizeof(guid));
    WriteHeader(core, GIKit::kProbeSetCoreProbeCountOffset, &probes, 4);
    WriteHeader(core, GIKit::kProbeSetCoreCoefficientCountOffset, &coefficients, 4);
    WriteHeader(core, GIKit::kProbeSetCoreRadianceOffset, radiance, 4);
    return core;
}

// Records the thread and the order the commands ran in.
class RecordingSystem final : public GIKit::CpuSystem
{
public:
    using CpuSystem::CpuSystem;
    void Record(const int32_t& value)
    {
        values.push_back(value);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int32_t> values;
    std::vector<std::thread::id> threads;
};

class RecordingManager final : public GIKit::UpdateManager
{
public:
    using UpdateManager::UpdateManager;

protected:
    GIKit::CpuSystem* CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core) override
    {
        return GIKit::New<RecordingSystem>(guid, core);
    }
};

class GIKitUpdateManagerTests : public ::testing::Test
{
protected:
    void SetUp() override { Build(1); }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->Release();
        EXPECT_TRUE(groupReleased);
    }
    void Build(int threads)
    {
        group = new InlineThreadGroup(threads, groupReleased);
        GIKit::UpdateManagerProperties properties;
        properties.threadGroup = group;
        manager = GIKit::New<RecordingManager>(properties);
    }

    bool groupReleased = false;
    InlineThreadGroup* group = nullptr;
    GIKit::UpdateManager* manager = nullptr;
};
} // namespace

TEST_F(GIKitUpdateManagerTests, CommandsRunInOrderOnTheWorkerThread)
{
    const uint8_t grey[4] = {10, 10, 10, 255};
    SystemFixture fixture(1, 4, 4, grey);
    auto* system = static_cast<RecordingSystem*>(manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(manager->AddSystem(system));
    for (int32_t value : {3, 1, 2})
        manager->SetParameter(system->GetGuid(), &RecordingSystem::Record, value);
    manager->SetParameter(GIKit::Guid{9, 9}, &RecordingSystem::Record, 7);
    manager->Flush();

    EXPECT_EQ(system->values, (std::vector<int32_t>{3, 1, 2})) << "an unknown identifier does nothing";
    for (std::thread::id thread : system->threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(group->starts, 1);
}

TEST_F(GIKitUpdateManagerTests, AddingAndRemovingFollowsTheIdentifier)
{
    const uint8_t grey[4] = {10, 10, 10, 255};
    SystemFixture fixture(1, 4, 4, grey);
    EXPECT_EQ(manager->CreateSystem(&fixture.core, nullptr, nullptr, 1), nullptr) << "no input workspace";
    EXPECT_EQ(manager->CreateSystem(nullptr, &fixture.workspace, nullptr, 1), nullptr) << "no core";
    EXPECT_FALSE(manager->AddSystem(nullptr));

    GIKit::CpuSystem* first = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    GIKit::CpuSystem* twin = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(first));
    EXPECT_FALSE(manager->AddSystem(twin)) << "its identifier is in the kit already";
    twin->Release();

    manager->RemoveSystem(first->GetGuid(), 0);
    GIKit::CpuSystem* again = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    EXPECT_TRUE(manager->AddSystem(again)) << "the removal is queued before it";
    manager->Flush();
    ASSERT_EQ(manager->GetSystems().size(), 1u);
    EXPECT_EQ(manager->GetSystems()[0], again);
}

TEST_F(GIKitUpdateManagerTests, WorkerPropertiesNeedAPositiveBudget)
{
    GIKit::WorkerProperties properties;
    properties.indirectOutputScale = 0.5f;
    const uint64_t calls = manager->GetCallCount();
    for (float budget : {0.0f, -1.0f})
    {
        properties.updateBudget = budget;
        EXPECT_FALSE(manager->SetWorkerProperties(properties)) << budget;
    }
    EXPECT_EQ(manager->GetCallCount(), calls) << "nothing queued";
    manager->Flush();
    EXPECT_EQ(manager->GetWorkerProperties().indirectOutputScale, 1.0f);

    properties.updateBudget = 0.25f;
    EXPECT_TRUE(manager->SetWorkerProperties(properties));
    manager->Flush();
    EXPECT_EQ(manager->GetWorkerProperties().indirectOutputScale, 0.5f);
}

// Every output texel takes the system's radiance times the indirect output
// scale; probes get it as their constant terms, over every thread's share.
TEST_F(GIKitUpdateManagerTests, TheSolveWritesOutputsAndProbeCoefficients)
{
    manager->Release();
    Build(2);
    const uint8_t radiance[4] = {200, 100, 40, 77};
    SystemFixture one(1, 3, 2, radiance), two(2, 2, 2, radiance);
    GIKit::CpuSystem* systems[] = {manager->CreateSystem(&one.core, &one.workspace, nullptr, 1),
                                   manager->CreateSystem(&two.core, &two.workspace, nullptr, 1)};
    for (GIKit::CpuSystem* system : systems)
        ASSERT_TRUE(manager->AddSystem(system));
    GIKit::RadProbeSetCore probeCore = MakeProbeSetCore(5, 2, 4, radiance);
    std::vector<float> coefficients(3 * GIKit::ProbeSet::kFloatsPerProbe, -1.0f);
    GIKit::ProbeSet* probes = manager->CreateProbeSet(&probeCore, nullptr, nullptr, 4, coefficients.data() + 12, 2);
    ASSERT_NE(probes, nullptr);
    ASSERT_TRUE(manager->AddProbeSet(probes));

    GIKit::WorkerProperties properties;
    properties.indirectOutputScale = 0.5f;
    manager->SetWorkerProperties(properties);
    manager->Update();
    manager->Flush();

    EXPECT_EQ(manager->GetSolveCount(), 1u);
    for (GIKit::CpuSystem* system : systems)
    {
        for (int output = 0; output < GIKit::UpdateManager::kCreatedOutputCount; ++output)
        {
            const uint8_t* texels = system->GetOutputData(output);
            ASSERT_NE(texels, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(texels, texels + 4), (std::vector<uint8_t>{100, 50, 20, 77}));
        }
        EXPECT_EQ(system->GetOutputData(GIKit::UpdateManager::kCreatedOutputCount), nullptr);
    }
    EXPECT_EQ(coefficients[0], -1.0f) << "records before the set's own stay";
    EXPECT_FLOAT_EQ(coefficients[12], 100.0f / 255.0f);
    EXPECT_EQ(coefficients[13], 0.0f);
    EXPECT_FLOAT_EQ(coefficients[12 + 4], 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(coefficients[24 + 8], 20.0f / 255.0f);
    EXPECT_TRUE(probes->TakeOutputUpdated());
    EXPECT_FALSE(probes->TakeOutputUpdated());
}

TEST_F(GIKitUpdateManagerTests, AProbeSetIsMadeOnlyWithTheCoefficientsAndRoomItNeeds)
{
    const uint8_t radiance[4] = {};
    float output[4 * GIKit::ProbeSet::kFloatsPerProbe];
    struct Case
    {
        int32_t probes, provided, requested, room;
        bool made;
    } cases[] = {
        {4, 4, 4, 4, true},  {4, 9, 4, 4, true},   {4, 2, 4, 4, false},
        {4, 4, 4, 3, false}, {-1, 4, 4, 4, false}, {0, 4, 4, 0, true},
    };
    for (const Case& c : cases)
    {
        GIKit::RadProbeSetCore core = MakeProbeSetCore(1, c.probes, c.provided, radiance);
        GIKit::ProbeSet* made = manager->CreateProbeSet(&core, nullptr, nullptr, c.requested, output, c.room);
        EXPECT_EQ(made != nullptr, c.made) << c.probes << " probes, " << c.provided << " coefficients, room " << c.room;
        if (made != nullptr)
            made->Release();
    }
}

TEST_F(GIKitUpdateManagerTests, QueuedUpdatesMakeItBusyUntilTheyRun)
{
    EXPECT_FALSE(manager->IsBusy());
    manager->SetWorkerHeld(true);
    for (int i = 0; i < GIKit::UpdateManager::kMaxQueuedUpdates; ++i)
        manager->Update();
    EXPECT_TRUE(manager->IsBusy());
    manager->SetWorkerHeld(false);
    manager->Flush();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(manager->GetSolveCount(), uint64_t(GIKit::UpdateManager::kMaxQueuedUpdates));
}

TEST_F(GIKitUpdateManagerTests, StopRunsWhatIsQueuedAndDropsLaterCommands)
{
    manager->Update();
    manager->Stop();
    EXPECT_EQ(manager->GetSolveCount(), 1u);
    EXPECT_EQ(group->stops, 1);
    manager->Update();
    EXPECT_FALSE(manager->IsBusy());
    manager->Stop();
    EXPECT_EQ(manager->GetSolveCount(), 1u);
    EXPECT_EQ(group->stops, 1);
}

TEST_F(GIKitUpdateManagerTests, LightsAndSkyLightingAreKeptByIdentifier)
{
    GIKit::InputLight light;
    light.type = 1;
    light.range = 4.0f;
    manager->AddOrUpdateLight({1, 1}, light, {});
    light.range = 8.0f;
    manager->AddOrUpdateLight({1, 1}, light, {});
    manager->AddOrUpdateLight({2, 2}, light, {});
    manager->RemoveLight({2, 2});
    manager->RemoveLight({3, 3});

    std::vector<float> sky(GIKit::GetEnvironmentFloatCount(2), 0.5f);
    manager->SetEnvironment({0, 8}, 2, sky.data());
    manager->SetEnvironment({0, 9}, 1, sky.data());
    manager->ClearEnvironment({0, 9});
    manager->MarkAllChanged();
    manager->Flush();
    sky[0] = 7.0f;

    ASSERT_EQ(manager->GetLights().size(), 1u);
    const auto& kept = manager->GetLights().begin()->second;
    EXPECT_EQ(kept.light.range, 8.0f) << "the later light replaces the earlier";
    EXPECT_EQ(kept.options.values[0], 1);
    EXPECT_EQ(kept.options.values[3], 1);
    ASSERT_EQ(manager->GetEnvironments().size(), 1u);
    const auto& environment = manager->GetEnvironments().at({0, 8});
    EXPECT_EQ(environment.resolution, 2);
    EXPECT_EQ(environment.values, std::vector<float>(6 * 2 * 2 * 4, 0.5f)) << "copied when the command ran";
    EXPECT_EQ(manager->GetAllChangedCount(), 1u);
}

TEST_F(GIKitUpdateManagerTests, AlbedoDataMarksTheSystemsAlbedoChanged)
{
    const uint8_t grey[4] = {10, 10, 10, 255};
    SystemFixture fixture(1, 4, 4, grey);
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    const uint8_t images[2][16] = {};
    GIKit::SystemAlbedoData data;
    data.albedo = images[0];
    data.emission = images[1];
    data.inputScale = 97.0f;
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
    manager->Flush();
    EXPECT_TRUE(system->IsAlbedoChanged());
    EXPECT_EQ(system->GetAlbedoData().emission, images[1]);
    EXPECT_EQ(system->GetAlbedoData().inputScale, 97.0f);
}

namespace
{
// The workspace's first block: the count, then each point's position and
// normal.
std::vector<uint8_t> SetInputPoints(GIKit::InputWorkspace& workspace,
                                    const std::vector<GIKit::InputWorkspaceDebugPoint>& points)
{
    const int32_t count = int32_t(points.size());
    std::vector<uint8_t> block(sizeof(count) + points.size() * GIKit::kInputPointBytes);
    std::memcpy(block.data(), &count, sizeof(count));
    for (size_t i = 0; i < points.size(); ++i)
    {
        uint8_t* stored = block.data() + sizeof(count) + i * GIKit::kInputPointBytes;
        std::memcpy(stored, points[i].position, 12);
        std::memcpy(stored + 12, points[i].normal, 12);
    }
    workspace.blocks[0] = {block.data(), int32_t(block.size()), 1, 5};
    return block;
}

GIKit::InputLight MakeDirectionalLight(float x, float y, float z, float r, float g, float b)
{
    GIKit::InputLight light;
    light.type = GIKit::kDirectionalInputLight;
    light.enabled = 1;
    const float direction[4] = {x, y, z, 0.0f}, color[4] = {r, g, b, 1.0f};
    std::memcpy(light.direction, direction, sizeof(direction));
    std::memcpy(light.color, color, sizeof(color));
    return light;
}

GIKit::InputLightingBuffer* CopyInputLighting(GIKit::UpdateManager& manager, const GIKit::Guid& guid)
{
    GIKit::InputLightingBuffer* buffer = nullptr;
    EXPECT_TRUE(manager.CopyInputLightingBuffer({guid, &buffer}));
    manager.Flush();
    return buffer;
}
} // namespace

TEST_F(GIKitUpdateManagerTests, TheSolveLightsInputPointsFacingDirectionalLights)
{
    const uint8_t grey[4] = {10, 10, 10, 255};
    SystemFixture fixture(1, 2, 2, grey);
    std::vector<uint8_t> block =
        SetInputPoints(fixture.workspace, {{{1, 2, 3}, {0, 1, 0}}, {{4, 5, 6}, {0, -1, 0}}, {{7, 8, 9}, {0, 0.5f, 0}}});
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    EXPECT_EQ(system->GetInputWorkspace(), &fixture.workspace);

    GIKit::InputLightingBuffer* unlit = CopyInputLighting(*manager, system->GetGuid());
    ASSERT_NE(unlit, nullptr);
    ASSERT_EQ(unlit->GetPointCount(), 3);
    EXPECT_EQ(std::vector<float>(unlit->GetColor(0), unlit->GetColor(0) + 4), std::vector<float>(4, 0.0f))
        << "no solve yet";
    unlit->Release();

    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, 2.0f, 0.5f, -1.0f), {});
    GIKit::InputLight off = MakeDirectionalLight(0, 1, 0, 9.0f, 9.0f, 9.0f);
    off.enabled = 0;
    manager->AddOrUpdateLight({2, 0}, off, {});
    manager->Update();
    GIKit::InputLightingBuffer* buffer = CopyInputLighting(*manager, system->GetGuid());
    ASSERT_NE(buffer, nullptr);

    const float expected[3][4] = {{2.0f, 0.5f, -1.0f, 1.0f}, {0, 0, 0, 1.0f}, {1.0f, 0.25f, -0.5f, 1.0f}};
    for (int i = 0; i < 3; ++i)
    {
        GIKit::InputWorkspaceLitDebugPoint lit;
        ASSERT_TRUE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, i, buffer)) << i;
        EXPECT_EQ(std::vector<float>(lit.color, lit.color + 4), std::vector<float>(expected[i], expected[i] + 4))
            << "point " << i << ": lit by the front of the enabled light alone";
        EXPECT_EQ(lit.point.position[0], float(1 + 3 * i));
        EXPECT_EQ(lit.point.position[2], float(3 + 3 * i));
    }
    GIKit::InputWorkspaceLitDebugPoint lit;
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, 3, buffer));
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, -1, buffer));
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, 0, nullptr));
    buffer->Release();

    EXPECT_EQ(CopyInputLighting(*manager, {9, 9}), nullptr) << "a system not in the kit";
    EXPECT_FALSE(manager->CopyInputLightingBuffer({system->GetGuid(), nullptr}));
    manager->Stop();
    GIKit::InputLightingBuffer* stopped = nullptr;
    EXPECT_FALSE(manager->CopyInputLightingBuffer({system->GetGuid(), &stopped}));
}

namespace
{
// Material data of the instances, each an identifier and a rectangle; the
// count written can claim more than there are.
struct MaterialFixture
{
    struct Instance
    {
        GIKit::Guid guid;
        int32_t rect[4];
    };
    MaterialFixture(std::vector<Instance> instances, int32_t count)
        : bytes(sizeof(int32_t) + instances.size() * sizeof(Instance))
    {
        std::memcpy(bytes.data(), &count, sizeof(count));
        std::memcpy(bytes.data() + sizeof(count), instances.data(), instances.size() * sizeof(Instance));
        data.blocks[0].data = bytes.data();
        data.blocks[0].length = int32_t(bytes.size());
    }
    std::vector<uint8_t> bytes;
    GIKit::TextureAlbedoWorkspaceMaterialData data;
};
} // namespace

TEST(GIKitMaterialUpdateTests, TheInstancesTexelsTakeTheColours)
{
    const GIKit::Guid everything{~uint64_t(0), ~uint64_t(0)};
    const MaterialFixture materials({{{1, 1}, {0, 0, 1, 1}}, {{2, 2}, {1, 1, 5, 5}}}, 2);
    GIKit::MaterialColors colors;
    colors.emission[0] = 1.0f;
    colors.emission[1] = 0.5f;
    colors.emission[3] = 2.0f;
    const uint8_t lit[4] = {255, 128, 0, 255};
    struct Case
    {
        GIKit::Guid instance;
        std::vector<int> litTexels;
    };
    const Case cases[] = {
        {{1, 1}, {0}},
        {{2, 2}, {3}},
        {everything, {0, 3}},
        {{9, 9}, {}},
    };
    for (const Case& test : cases)
    {
        uint8_t emission[2 * 2 * 4] = {};
        int32_t workspace[4];
        ASSERT_EQ(GIKit::CalcMaterialGuidsLookupWorkspaceSize(&materials.data), 8);
        ASSERT_TRUE(GIKit::UpdateMaterialInAlbedoTextures(&materials.data, nullptr, emission, 2, 2, test.instance,
                                                          everything, everything, colors, workspace));
        for (int texel = 0; texel < 4; ++texel)
        {
            const bool expected =
                std::find(test.litTexels.begin(), test.litTexels.end(), texel) != test.litTexels.end();
            EXPECT_EQ(std::memcmp(emission + texel * 4, lit, 4) == 0, expected) << test.instance.a << " " << texel;
        }
    }

    const MaterialFixture overcounted({{{1, 1}, {0, 0, 1, 1}}}, 2);
    int32_t workspace[4];
    uint8_t emission[16] = {};
    EXPECT_EQ(GIKit::CalcMaterialGuidsLookupWorkspaceSize(&overcounted.data), -1);
    EXPECT_FALSE(GIKit::UpdateMaterialInAlbedoTextures(&overcounted.data, nullptr, emission, 2, 2, everything,
                                                       everything, everything, colors, workspace));
    EXPECT_FALSE(GIKit::UpdateMaterialInAlbedoTextures(&materials.data, nullptr, emission, 2, 2, everything, everything,
                                                       everything, colors, nullptr));
}
