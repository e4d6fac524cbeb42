/*
 * Drives the update manager from the caller's side and checks what its worker thread makes of the
 * commands. Calls queue work that the worker runs in order; Flush waits for it and hands finished
 * results over, so a typical test sets inputs, calls Update and Flush, and then reads outputs. The
 * fixtures lay out cores and workspaces in plain memory that the systems and probe sets read in
 * place. Later tests check the lighting itself against values worked out by hand, then which
 * changes cause a new solve, and last that thread count does not alter a byte.
 */
#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitUpdateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Runs every task on the kit's worker itself.
class InlineThreadGroup : public GIKit::ThreadGroup
{
public:
    InlineThreadGroup(int threads, bool& released) : m_Threads(threads), m_Released(released) {}

    // The flag belongs to the test and outlives the group, so it can still be read after the
    // delete. The group must come from new.
    void Release() override
    {
        m_Released = true;
        delete this;
    }
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int GetNumThreads() const override { return m_Threads; }
    // Runs one task per thread in index order and returns when the last is done, so the tasks of a
    // step never overlap here.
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

// Works for both core types, since each has a header that is addressed by byte offset. Copying
// bytes avoids any need for the field to be aligned.
template<class Object>
void WriteHeader(Object& object, size_t offset, const void* value, size_t bytes)
{
    std::memcpy(object.header + offset, value, bytes);
}

// A system of width x height output texels over input points, each texel
// showing the point the texel map names (all point 0 unless given).
struct SystemFixture
{
    // The descriptors in core and workspace point into the two vectors below. The vectors must not
    // be resized after construction, and the fixture has to live as long as solves may read it.
    GIKit::RadSystemCore core;
    GIKit::InputWorkspace workspace;
    std::vector<int32_t> texelPoints;
    std::vector<uint8_t> pointBlock;

    // With no points given there is a single one at the origin facing up, and with no texel map
    // each texel shows it. A map that is given needs width * height entries, as its length is not
    // checked against them.
    SystemFixture(uint64_t id, int32_t width, int32_t height,
                  const std::vector<GIKit::InputWorkspaceDebugPoint>& points = {{{0, 0, 0}, {0, 1, 0}}},
                  std::vector<int32_t> texels = {})
        : texelPoints(texels.empty() ? std::vector<int32_t>(size_t(width * height), 0) : std::move(texels))
    {
        // Systems made from one fixture share this identifier, so they count as the same system to
        // the manager.
        GIKit::Guid guid{id, id};
        WriteHeader(core, 0, &guid, sizeof(guid));
        WriteHeader(core, GIKit::kSystemCoreOutputWidthOffset, &width, 4);
        WriteHeader(core, GIKit::kSystemCoreOutputHeightOffset, &height, 4);
        core.blocks[0] = {texelPoints.data(), int32_t(texelPoints.size() * 4), 1, 5};
        const int32_t count = int32_t(points.size());
        // The block is the point count followed by the packed points; with one point that is 4 +
        // kInputPointBytes.
        pointBlock.resize(sizeof(count) + points.size() * GIKit::kInputPointBytes);
        std::memcpy(pointBlock.data(), &count, sizeof(count));
        for (size_t i = 0; i < points.size(); ++i)
        {
            uint8_t* stored = pointBlock.data() + sizeof(count) + i * GIKit::kInputPointBytes;
            std::memcpy(stored, points[i].position, 12);
            std::memcpy(stored + 12, points[i].normal, 12);
        }
        workspace.blocks[0] = {pointBlock.data(), int32_t(pointBlock.size()), 1, 5};
    }
    // A copy's descriptors would still point into the vectors of the original.
    SystemFixture(const SystemFixture&) = delete;
};

// A probe set core of probes at the positions, asking for `coefficients`
// per channel.
struct ProbeSetFixture
{
    GIKit::RadProbeSetCore core;
    std::vector<GIKit::ProbePosition> positions;

    // The header normally gets the number of positions. Passing `probes` writes another count and
    // leaves the positions alone, so a test can claim five probes with data for four.
    ProbeSetFixture(uint64_t id, std::vector<GIKit::ProbePosition> at, int32_t coefficients = 4,
                    std::optional<int32_t> probes = {})
        : positions(std::move(at))
    {
        GIKit::Guid guid{id, 0};
        const int32_t count = probes.value_or(int32_t(positions.size()));
        WriteHeader(core, 0, &guid, sizeof(guid));
        WriteHeader(core, GIKit::kProbeSetCoreProbeCountOffset, &count, 4);
        WriteHeader(core, GIKit::kProbeSetCoreCoefficientCountOffset, &coefficients, 4);
        core.blocks[0] = {positions.data(), int32_t(positions.size() * GIKit::kProbePositionBytes), 1, 5};
    }
    // As with the system, a copy would keep pointing at the first fixture's positions.
    ProbeSetFixture(const ProbeSetFixture&) = delete;
};

// The direction is the way the light travels: (0, -1, 0) lights a point whose normal is (0, 1, 0).
// It is stored as given, without being normalised.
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

// Records the thread and the order the commands ran in.
class RecordingSystem final : public GIKit::CpuSystem
{
public:
    using CpuSystem::CpuSystem;
    // Runs on the worker without a lock. The test reads the vectors after Flush, when the queued
    // calls are done.
    void Record(const int32_t& value)
    {
        values.push_back(value);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int32_t> values;
    std::vector<std::thread::id> threads;
};

// Replaces the object that CreateSystem makes, which is what lets a test cast the returned
// CpuSystem to RecordingSystem.
class RecordingManager final : public GIKit::UpdateManager
{
public:
    using UpdateManager::UpdateManager;

protected:
    GIKit::CpuSystem* CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core) override
    {
        return GIKit::New<RecordingSystem>("RecordingSystem", 16, guid, core);
    }
};

class GIKitUpdateManagerTests : public ::testing::Test
{
protected:
    void SetUp() override { Build(1); }
    // The locals of the test body, fixtures included, are already gone when this runs. A test that
    // queues a solve has to Flush or Stop before it ends, or the worker could read their memory.
    void TearDown() override
    {
        if (manager != nullptr)
            manager->Release();
        // The manager owns the group it was given, and its release is what sets the flag.
        EXPECT_TRUE(groupReleased);
    }
    // Makes a group of the given size and a manager over it. It overwrites the pointers without
    // releasing, so a test that wants another thread count releases the old manager first.
    void Build(int threads)
    {
        group = new InlineThreadGroup(threads, groupReleased);
        GIKit::UpdateManagerProperties properties;
        properties.threadGroup = group;
        manager = GIKit::New<RecordingManager>("RecordingManager", 16, properties);
    }

    bool groupReleased = false;
    InlineThreadGroup* group = nullptr;
    GIKit::UpdateManager* manager = nullptr;
};
} // namespace

TEST_F(GIKitUpdateManagerTests, CommandsRunInOrderOnTheWorkerThread)
{
    SystemFixture fixture(1, 4, 4);
    auto* system = static_cast<RecordingSystem*>(manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(manager->AddSystem(system));
    // The values are not sorted, so a queue that reordered them could not pass by chance.
    for (int32_t value : {3, 1, 2})
        manager->SetParameter(system->GetGuid(), &RecordingSystem::Record, value);
    // No system has this identifier. The call is still accepted, and the 7 must not turn up in the
    // values.
    manager->SetParameter(GIKit::Guid{9, 9}, &RecordingSystem::Record, 7);
    manager->Flush();

    EXPECT_EQ(system->values, (std::vector<int32_t>{3, 1, 2})) << "an unknown identifier does nothing";
    for (std::thread::id thread : system->threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(group->starts, 1);
}

TEST_F(GIKitUpdateManagerTests, AddingAndRemovingFollowsTheIdentifier)
{
    SystemFixture fixture(1, 4, 4);
    EXPECT_EQ(manager->CreateSystem(&fixture.core, nullptr, nullptr, 1), nullptr) << "no input workspace";
    EXPECT_EQ(manager->CreateSystem(nullptr, &fixture.workspace, nullptr, 1), nullptr) << "no core";
    EXPECT_FALSE(manager->AddSystem(nullptr));

    GIKit::CpuSystem* first = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    // Creating does not claim the identifier; two systems from one core can exist until both are
    // added.
    GIKit::CpuSystem* twin = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(first));
    EXPECT_FALSE(manager->AddSystem(twin)) << "its identifier is in the kit already";
    // The manager did not take the twin, so the test still owns it and has to release it. Systems
    // that were added are left to the manager.
    twin->Release();

    // The removal is only queued here, yet the add below has to succeed at once. The answer
    // therefore follows the order of the calls and not what the worker has run so far.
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
    // Comparing the count before and after shows that a refused call leaves no command behind, not
    // even one that does nothing.
    const uint64_t calls = manager->GetCallCount();
    for (float budget : {0.0f, -1.0f})
    {
        properties.updateBudget = budget;
        EXPECT_FALSE(manager->SetWorkerProperties(properties)) << budget;
    }
    EXPECT_EQ(manager->GetCallCount(), calls) << "nothing queued";
    manager->Flush();
    // The scale of 0.5 travelled with the refused budget, so it must still be at its default of 1.
    EXPECT_EQ(manager->GetWorkerProperties().indirectOutputScale, 1.0f);

    properties.updateBudget = 0.25f;
    EXPECT_TRUE(manager->SetWorkerProperties(properties));
    manager->Flush();
    EXPECT_EQ(manager->GetWorkerProperties().indirectOutputScale, 0.5f);
}

TEST_F(GIKitUpdateManagerTests, AProbeSetIsMadeOnlyWithTheCoefficientsRoomAndPositionsItNeeds)
{
    // Room for five probes, the largest room any case names.
    float output[5 * GIKit::ProbeSet::kFloatsPerProbe];
    // Four positions in each case, whatever count the header claims.
    const std::vector<GIKit::ProbePosition> four(4);
    struct Case
    {
        // The count in the core, the coefficients it provides, the coefficients asked for, and the
        // probes that fit in the output. More coefficients than asked for are fine (9 for 4), and
        // fewer are not (2 for 4). Four probes do not fit in room for three, a count of -1 is
        // refused, and five probes lack a fifth position. An empty set needs no room.
        int32_t probes, provided, requested, room;
        bool made;
    } cases[] = {
        {4, 4, 4, 4, true},   {4, 9, 4, 4, true}, {4, 2, 4, 4, false}, {4, 4, 4, 3, false},
        {-1, 4, 4, 4, false}, {0, 4, 4, 0, true}, {5, 4, 4, 5, false},
    };
    for (const Case& c : cases)
    {
        ProbeSetFixture fixture(1, four, c.provided, c.probes);
        GIKit::ProbeSet* made = manager->CreateProbeSet(&fixture.core, nullptr, nullptr, c.requested, output, c.room);
        EXPECT_EQ(made != nullptr, c.made) << c.probes << " probes, " << c.provided << " coefficients, room " << c.room;
        // The set was never added to the manager, so the test releases it.
        if (made != nullptr)
            made->Release();
    }
}

TEST_F(GIKitUpdateManagerTests, QueuedUpdatesMakeItBusyUntilTheyRun)
{
    EXPECT_FALSE(manager->IsBusy());
    // With the worker held the queue cannot drain, so the busy check below does not depend on
    // timing.
    manager->SetWorkerHeld(true);
    for (int i = 0; i < GIKit::UpdateManager::kMaxQueuedUpdates; ++i)
        manager->Update();
    EXPECT_TRUE(manager->IsBusy());
    manager->SetWorkerHeld(false);
    manager->Flush();
    EXPECT_FALSE(manager->IsBusy());
    // Each queued update counts as a solve of its own, although no system or probe set was added.
    EXPECT_EQ(manager->GetSolveCount(), uint64_t(GIKit::UpdateManager::kMaxQueuedUpdates));
}

TEST_F(GIKitUpdateManagerTests, StopRunsWhatIsQueuedAndDropsLaterCommands)
{
    manager->Update();
    manager->Stop();
    EXPECT_EQ(manager->GetSolveCount(), 1u);
    EXPECT_EQ(group->stops, 1);
    // After Stop an update is dropped instead of queued. It must not leave the manager busy, as no
    // worker is left to run it.
    manager->Update();
    EXPECT_FALSE(manager->IsBusy());
    // A second Stop must not reach the thread group again.
    manager->Stop();
    EXPECT_EQ(manager->GetSolveCount(), 1u);
    EXPECT_EQ(group->stops, 1);
}

TEST_F(GIKitUpdateManagerTests, LightsAndSkyLightingAreKeptByIdentifier)
{
    GIKit::InputLight light;
    // This first version has range 4 and no falloff table; the second, under the same identifier,
    // brings both a new range and a table.
    light.type = 1;
    light.range = 4.0f;
    manager->AddOrUpdateLight({1, 1}, light, {});
    light.range = 8.0f;
    // On the heap, so that it can be freed before the checks: a kept pointer to it would then
    // dangle.
    auto falloff = std::make_unique<GIKit::LightFalloffTable>();
    falloff->entries[3] = 0.25f;
    light.falloffTable = falloff->entries;
    manager->AddOrUpdateLight({1, 1}, light, {});
    manager->AddOrUpdateLight({2, 2}, light, {});
    manager->RemoveLight({2, 2});
    // Removing a light that was never added is allowed and changes nothing.
    manager->RemoveLight({3, 3});

    // The caller refills its sky buffer before the held worker runs the
    // command: the kit keeps the values given.
    manager->SetWorkerHeld(true);
    // Six faces of 2 x 2 texels with four floats each, 96 in all.
    std::vector<float> sky(GIKit::GetEnvironmentFloatCount(2), 0.5f);
    manager->SetEnvironment({0, 8}, 2, sky.data());
    // Resolution 1 reads just the first 24 floats of the buffer. This sky is cleared again, to
    // show that clearing takes one identifier and leaves the other.
    manager->SetEnvironment({0, 9}, 1, sky.data());
    manager->ClearEnvironment({0, 9});
    manager->MarkAllChanged();
    sky.assign(sky.size(), 7.0f);
    manager->SetWorkerHeld(false);
    manager->Flush();
    // The commands have run, so the caller's table may go.
    falloff.reset();

    ASSERT_EQ(manager->GetLights().size(), 1u);
    const auto& kept = manager->GetLights().begin()->second;
    EXPECT_EQ(kept.light.range, 8.0f) << "the later light replaces the earlier";
    EXPECT_EQ(kept.options.values[0], 1);
    EXPECT_EQ(kept.options.values[3], 1);
    ASSERT_TRUE(kept.hasFalloff);
    // The pointer inside the kept light must lead to the table beside it, not to the caller's,
    // which has been freed.
    EXPECT_EQ(kept.light.falloffTable, kept.falloff.entries) << "the kit keeps its own copy of the table";
    EXPECT_EQ(kept.falloff.entries[3], 0.25f);
    // An entry the test never set keeps the table's initial 1.
    EXPECT_EQ(kept.falloff.entries[15], 1.0f);
    ASSERT_EQ(manager->GetEnvironments().size(), 1u);
    const auto& environment = manager->GetEnvironments().at({0, 8});
    EXPECT_EQ(environment.resolution, 2);
    EXPECT_EQ(environment.values, std::vector<float>(6 * 2 * 2 * 4, 0.5f)) << "copied when it was set";
    EXPECT_EQ(manager->GetAllChangedCount(), 1u);
}

// Each point takes the mean of the albedo texels under its output texels:
// point 0 shows in the left half of a 4 x 2 output, point 1 in the right.
TEST_F(GIKitUpdateManagerTests, AlbedoDataGivesEachPointTheMeanOfItsTexels)
{
    // The albedo image has half the output's size, so each of its two texels covers a 2 x 2 square
    // of output texels. Point 0 has all four of the left square and point 1 three of the right
    // one; the -1 texel belongs to no point and adds nothing.
    SystemFixture fixture(1, 4, 2, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}}, {0, 0, 1, 1, 0, 0, 1, -1});
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    manager->Update();
    manager->Flush();
    // The first solve has used up the changed state of a new system, so the change seen further
    // down comes from SetAlbedoData alone.
    ASSERT_FALSE(system->IsInputChanged());
    // The 2 x 1 albedo image: a texel under each half.
    // The caller draws its images again before the held worker runs the
    // command: the system takes the texels given.
    uint8_t albedo[8] = {255, 0, 51, 255, 0, 102, 0, 255};
    uint8_t emission[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    GIKit::SystemAlbedoData data;
    data.albedo = albedo;
    data.emission = emission;
    // The expected means below carry no such factor, so this value must not enter them.
    data.inputScale = 97.0f;
    manager->SetWorkerHeld(true);
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
    // Had the worker read the caller's buffers when it ran, each mean would come out as 9 / 255.
    std::memset(albedo, 9, sizeof(albedo));
    std::memset(emission, 9, sizeof(emission));
    manager->SetWorkerHeld(false);
    manager->Flush();
    EXPECT_TRUE(system->IsInputChanged());
    // The kept data still holds the caller's pointer, even though the texels were taken at the
    // call.
    EXPECT_EQ(system->GetAlbedoData().emission, emission);
    const GIKit::CpuSystem::SolveState& state = system->GetSolveState();
    // Three floats a point, bytes divided by 255: 51 gives 0.2 and 102 gives 0.4.
    const float albedoExpected[] = {1.0f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f};
    const float emissionExpected[] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(state.albedo.size(), 6u);
    ASSERT_EQ(state.emission.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(state.albedo[i], albedoExpected[i], 1e-6f) << i;
        EXPECT_NEAR(state.emission[i], emissionExpected[i], 1e-6f) << i;
    }
}

namespace
{
// The worker writes the new buffer through the address of a local, so the Flush must come before
// the return. The result stays null for a system the manager does not know; otherwise the caller
// has to release it.
GIKit::InputLightingBuffer* CopyInputLighting(GIKit::UpdateManager& manager, const GIKit::Guid& guid)
{
    GIKit::InputLightingBuffer* buffer = nullptr;
    EXPECT_TRUE(manager.CopyInputLightingBuffer({guid, &buffer}));
    manager.Flush();
    return buffer;
}
} // namespace

TEST_F(GIKitUpdateManagerTests, TheInputLightingIsTheLightOfTheLightsOnEachPoint)
{
    // Points 0 and 2 face up, the second with a normal of length 0.5, and point 1 faces down.
    SystemFixture fixture(1, 2, 2, {{{1, 2, 3}, {0, 1, 0}}, {{4, 5, 6}, {0, -1, 0}}, {{7, 8, 9}, {0, 0.5f, 0}}});
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    EXPECT_EQ(system->GetInputWorkspace(), &fixture.workspace);

    GIKit::InputLightingBuffer* unlit = CopyInputLighting(*manager, system->GetGuid());
    ASSERT_NE(unlit, nullptr);
    ASSERT_EQ(unlit->GetPointCount(), 3);
    // Before a solve the fourth component is 0 as well. After one it is 1 even for a black point,
    // which tells the two states apart.
    EXPECT_EQ(std::vector<float>(unlit->GetColor(0), unlit->GetColor(0) + 4), std::vector<float>(4, 0.0f))
        << "no solve yet";
    unlit->Release();

    // The direction has length 2, and the expected colour is still the plain light colour, so
    // length must not scale brightness.
    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -2, 0, 2.0f, 0.5f, 1.0f), {});
    // This light travels upwards and would give point 1 a colour of 9 if the disabled flag were
    // ignored.
    GIKit::InputLight off = MakeDirectionalLight(0, 1, 0, 9.0f, 9.0f, 9.0f);
    off.enabled = 0;
    manager->AddOrUpdateLight({2, 0}, off, {});
    manager->Update();
    GIKit::InputLightingBuffer* buffer = CopyInputLighting(*manager, system->GetGuid());
    ASSERT_NE(buffer, nullptr);

    const float expected[3][4] = {{2.0f, 0.5f, 1.0f, 1.0f}, {0, 0, 0, 1.0f}, {2.0f, 0.5f, 1.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
    {
        GIKit::InputWorkspaceLitDebugPoint lit;
        ASSERT_TRUE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, i, buffer)) << i;
        EXPECT_EQ(std::vector<float>(lit.color, lit.color + 4), std::vector<float>(expected[i], expected[i] + 4))
            << "point " << i << ": lit on its front by the enabled light alone, whatever the normal's length";
        EXPECT_EQ(lit.point.position[0], float(1 + 3 * i));
        EXPECT_EQ(lit.point.position[2], float(3 + 3 * i));
    }
    GIKit::InputWorkspaceLitDebugPoint lit;
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, 3, buffer));
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, -1, buffer));
    EXPECT_FALSE(GIKit::GetInputWorkspaceLitDebugPoint(&fixture.workspace, lit, 0, nullptr));
    buffer->Release();

    EXPECT_EQ(CopyInputLighting(*manager, {9, 9}), nullptr) << "a system not in the kit";
    // Without a place to put the buffer the request is refused at the call, before anything is
    // queued.
    EXPECT_FALSE(manager->CopyInputLightingBuffer({system->GetGuid(), nullptr}));
    manager->Stop();
    GIKit::InputLightingBuffer* stopped = nullptr;
    // After Stop no worker is left to fill the buffer, so the caller is told right away.
    EXPECT_FALSE(manager->CopyInputLightingBuffer({system->GetGuid(), &stopped}));
}

namespace
{
// Material data of the instances, each an identifier and a rectangle; the
// count written can claim more than there are.
struct MaterialFixture
{
    // The array is copied into the block byte for byte, so the field order here is the stored
    // layout and padding must not appear.
    struct Instance
    {
        GIKit::Guid guid;
        int32_t rect[4];
    };
    // The count is written separately from the instances, so it can promise more records than the
    // block holds.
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
    // With all bits set an identifier matches everything, used below for instances and for the
    // other two filters.
    const GIKit::Guid everything{~uint64_t(0), ~uint64_t(0)};
    // The second rectangle starts at (1, 1) and reaches past the 2 x 2 image, so it has to be
    // clipped down to texel 3.
    const MaterialFixture materials({{{1, 1}, {0, 0, 1, 1}}, {{2, 2}, {1, 1, 5, 5}}}, 2);
    GIKit::MaterialColors colors;
    colors.emission[0] = 1.0f;
    colors.emission[1] = 0.5f;
    colors.emission[3] = 2.0f;
    // 0.5 * 255 = 127.5 rounds up to 128, and the component of 2 ends at 255, the most a byte
    // holds.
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
        // Cleared for each case, so a texel lit by an earlier case cannot count for a later one.
        uint8_t emission[2 * 2 * 4] = {};
        int32_t workspace[4];
        // Four bytes an instance, 8 for two; the four integers above are more than enough.
        ASSERT_EQ(GIKit::CalcMaterialGuidsLookupWorkspaceSize(&materials.data), 8);
        // The albedo image is null and the update still succeeds on the emission image alone.
        ASSERT_TRUE(GIKit::UpdateMaterialInAlbedoTextures(&materials.data, nullptr, emission, 2, 2, test.instance,
                                                          everything, everything, colors, workspace));
        for (int texel = 0; texel < 4; ++texel)
        {
            const bool expected =
                std::find(test.litTexels.begin(), test.litTexels.end(), texel) != test.litTexels.end();
            EXPECT_EQ(std::memcmp(emission + texel * 4, lit, 4) == 0, expected) << test.instance.a << " " << texel;
        }
    }

    // Two instances are claimed and one is stored. The size query answers -1, and the update has
    // to refuse by itself, as it is given a workspace that is large enough.
    const MaterialFixture overcounted({{{1, 1}, {0, 0, 1, 1}}}, 2);
    int32_t workspace[4];
    uint8_t emission[16] = {};
    EXPECT_EQ(GIKit::CalcMaterialGuidsLookupWorkspaceSize(&overcounted.data), -1);
    EXPECT_FALSE(GIKit::UpdateMaterialInAlbedoTextures(&overcounted.data, nullptr, emission, 2, 2, everything,
                                                       everything, everything, colors, workspace));
    EXPECT_FALSE(GIKit::UpdateMaterialInAlbedoTextures(&materials.data, nullptr, emission, 2, 2, everything, everything,
                                                       everything, colors, nullptr));
}

namespace
{
// The linear colour of a texel of the system's output 0.
std::array<float, 3> Irradiance(GIKit::CpuSystem& system, int x, int y)
{
    uint8_t texel[4];
    // Rows are stepped by the output's row bytes, four bytes a texel within a row.
    std::memcpy(texel, system.GetOutputData(GIKit::kIrradianceOutput) + y * system.GetOutputRowBytes(0) + x * 4, 4);
    std::array<float, 3> color;
    float decoded[3];
    GIKit::DecodeIrradianceTexel(texel, decoded);
    std::copy(decoded, decoded + 3, color.begin());
    return color;
}

// The four stored bytes of a texel, for checks that must be exact, such as black or a direction.
std::vector<uint8_t> Texel(GIKit::CpuSystem& system, int output, int x, int y)
{
    const uint8_t* texel = system.GetOutputData(output) + y * system.GetOutputRowBytes(output) + x * 4;
    return {texel, texel + 4};
}

// Decoded colours come from 8-bit texels, so they are compared within a tolerance.
void ExpectColor(const std::array<float, 3>& color, float r, float g, float b, float tolerance, const char* what)
{
    EXPECT_NEAR(color[0], r, tolerance) << what;
    EXPECT_NEAR(color[1], g, tolerance) << what;
    EXPECT_NEAR(color[2], b, tolerance) << what;
}

// A sky of 6 faces of 8 x 8 texels, each face of its own colour.
std::vector<float> Sky(const std::array<std::array<float, 3>, 6>& faces)
{
    std::vector<float> values;
    for (const auto& face : faces)
    {
        // 64 texels fit a resolution of 8 and no other, so callers pass 8 to SetEnvironment along
        // with the result: 6 * 64 * 4 = 1536 floats.
        for (int texel = 0; texel < 64; ++texel)
            values.insert(values.end(), {face[0], face[1], face[2], 1.0f});
    }
    return values;
}

// The default coherence of 1 ignores light changes of up to one 1/255 step, and 0 makes the
// smallest change count. The update budget keeps its default.
GIKit::WorkerProperties Properties(float indirect, float bounce, float coherence = 1.0f)
{
    GIKit::WorkerProperties properties;
    properties.indirectOutputScale = indirect;
    properties.bounceScale = bounce;
    properties.temporalCoherenceThreshold = coherence;
    return properties;
}
} // namespace

// A finished solve stays the kit's until the caller's thread takes it over:
// its texels and coefficients reach the output memory, flagged, only in the
// next Update or Flush, so the worker never writes what the caller reads
// (uploads, renders from) in the meantime.
TEST_F(GIKitUpdateManagerTests, SolvedOutputsReachTheOutputMemoryAtTheNextUpdate)
{
    SystemFixture fixture(1, 2, 1);
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    // The kit's own output memory starts uninitialised.
    std::memset(system->GetOutputData(GIKit::kIrradianceOutput), 0, 2 * 4);
    ProbeSetFixture probes(2, {GIKit::ProbePosition{}});
    float output[GIKit::ProbeSet::kFloatsPerProbe] = {};
    GIKit::ProbeSet* probeSet = manager->CreateProbeSet(&probes.core, nullptr, nullptr, 4, output, 1);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, 1.0f, 1.0f, 1.0f), {});
    manager->Update();
    // Waits by polling the count. A Flush would also wait, but it hands the results over, which is
    // the very step that must not have happened yet.
    while (manager->GetSolveCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(Texel(*system, GIKit::kIrradianceOutput, 1, 0), std::vector<uint8_t>(4, 0)) << "not handed over yet";
    EXPECT_EQ(output[0], 0.0f);
    EXPECT_FALSE(probeSet->TakeOutputUpdated());

    // Takes over the first solve's results before queueing its own work.
    manager->Update();
    ExpectColor(Irradiance(*system, 1, 0), 1.0f, 1.0f, 1.0f, 0.01f, "the first solve, handed over");
    // Light of colour 1 from one direction gives the probe a constant term of a quarter.
    EXPECT_NEAR(output[0], 0.25f, 1e-5f);
    EXPECT_TRUE(probeSet->TakeOutputUpdated());
    manager->Flush();
}

// Each texel shows its point's light times the indirect output scale; the
// texels of no point stay black. Two threads share the systems.
TEST_F(GIKitUpdateManagerTests, TheSolveLightsEachTexelFromItsPoint)
{
    // SetUp has built a manager with one thread. It is released before the new one replaces it, as
    // Build would drop the pointer.
    manager->Release();
    Build(2);
    // Point 0 shows in both texels of the left column, point 1 at the top right, and the bottom
    // right has no point.
    SystemFixture one(1, 2, 2, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, -1, 0}}}, {0, 1, 0, -1});
    SystemFixture two(2, 2, 1);
    GIKit::CpuSystem* systems[] = {manager->CreateSystem(&one.core, &one.workspace, nullptr, 1),
                                   manager->CreateSystem(&two.core, &two.workspace, nullptr, 1)};
    for (GIKit::CpuSystem* system : systems)
        ASSERT_TRUE(manager->AddSystem(system));
    // Halved by the indirect scale below, (2, 1, 0.5) becomes the expected (1, 0.5, 0.25).
    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, 2.0f, 1.0f, 0.5f), {});
    manager->SetWorkerProperties(Properties(0.5f, 1.0f));
    manager->Update();
    manager->Flush();

    EXPECT_EQ(manager->GetSolveCount(), 1u);
    ExpectColor(Irradiance(*systems[0], 0, 0), 1.0f, 0.5f, 0.25f, 0.01f, "the point facing the light");
    ExpectColor(Irradiance(*systems[0], 0, 1), 1.0f, 0.5f, 0.25f, 0.01f, "the same point's other texel");
    EXPECT_EQ(Texel(*systems[0], 0, 1, 0), std::vector<uint8_t>(4, 0)) << "a point facing away";
    EXPECT_EQ(Texel(*systems[0], 0, 1, 1), std::vector<uint8_t>(4, 0)) << "a texel of no point";
    // A direction component c is stored as (c * 0.5 + 0.5) * 255, so up, (0, 1, 0), gives 127.5
    // rounded to 128, then 255, then 128.
    EXPECT_EQ(Texel(*systems[0], GIKit::kDirectionOutput, 0, 0), (std::vector<uint8_t>{128, 255, 128, 255}))
        << "all of it from straight above";
    ExpectColor(Irradiance(*systems[1], 1, 0), 1.0f, 0.5f, 0.25f, 0.01f, "the other thread's system");
    for (GIKit::CpuSystem* system : systems)
    {
        EXPECT_EQ(system->GetSolveCount(), 1u);
        // The manager creates the outputs below this index, so the next one has no memory.
        EXPECT_EQ(system->GetOutputData(GIKit::UpdateManager::kCreatedOutputCount), nullptr);
    }
}

// Falloff entries of 1 - distance make a point light fade linearly to its range.
TEST(GIKitLightTests, LightsReachByTheirRangeFalloffAndCone)
{
    // The base the other lights are copied from: a white point light at the origin with a range of
    // 4 and a linear table.
    GIKit::LightInput linear;
    linear.light.enabled = 1;
    linear.light.type = GIKit::kPointInputLight;
    linear.light.range = 4.0f;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(linear.light.color, white, sizeof(white));
    for (int i = 0; i < GIKit::kLightFalloffTableSize; ++i)
        linear.falloff.entries[i] = 1.0f - GIKit::kLightFalloffSampleDistances[i];
    linear.hasFalloff = true;
    // Every variant changes one thing about the linear light, apart from the spot, which needs a
    // direction and two cones.
    GIKit::LightInput spot = linear;
    spot.light.type = GIKit::kSpotInputLight;
    spot.light.direction[0] = 1.0f;
    // Both angles are full openings: the light ends 45 degrees from the axis, and the inner cone
    // reaches 30 degrees.
    spot.light.coneAngle = 3.14159265f / 2;
    spot.light.falloffConeAngle = 3.14159265f / 3;
    GIKit::LightInput flat = linear;
    flat.hasFalloff = false;
    GIKit::LightInput off = linear;
    off.light.enabled = 0;
    GIKit::LightInput unknown = linear;
    unknown.light.type = 7;
    GIKit::LightInput sun = linear;
    sun.light.type = GIKit::kDirectionalInputLight;
    sun.light.direction[1] = -3.0f;

    // Beyond the outer 45 degrees: tan 50 = 1.19.
    const float outside = 2.0f * 1.1917536f;
    // At distance 2 of 4 the table gives 0.5, at 1 it gives 0.75, and at 5 the point is out of
    // range. At the light itself there is no direction, so nothing arrives. Without a table the
    // light does not fade. The first point outside the cone lies 2 / cos 50 = 3.11 away, within
    // the range, so it is the cone that refuses it. The sun ignores distance and its direction
    // comes back with length 1.
    struct Case
    {
        const GIKit::LightInput* light;
        float x, y;
        bool reaches;
        float brightness;
        // Points from the lit position back to the light: seen from x = 2, a light at the origin
        // is at (-1, 0, 0).
        float toward[3];
    } cases[] = {
        {&linear, 2, 0, true, 0.5f, {-1, 0, 0}},
        {&linear, 1, 0, true, 0.75f, {-1, 0, 0}},
        {&linear, 5, 0, false, 0, {}},
        {&linear, 0, 0, false, 0, {}},
        {&flat, 2, 0, true, 1.0f, {-1, 0, 0}},
        {&spot, 2, 0, true, 0.5f, {-1, 0, 0}},
        {&spot, 2, outside, false, 0, {}},
        {&spot, 0, 2, false, 0, {}},
        {&off, 2, 0, false, 0, {}},
        {&unknown, 2, 0, false, 0, {}},
        {&sun, 90, 0, true, 1.0f, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        const float position[3] = {c.x, c.y, 0.0f};
        GIKit::IncidentLight arrival;
        ASSERT_EQ(GIKit::GetLightArrival(*c.light, position, arrival), c.reaches) << c.x << " " << c.y;
        // The arrival is not looked at when the light does not reach.
        if (!c.reaches)
            continue;
        EXPECT_NEAR(arrival.color[0], c.brightness, 1e-5f) << c.x << " " << c.y;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(arrival.direction[axis], c.toward[axis], 1e-5f) << c.x << " " << c.y;
    }
    // Halfway between the cones the spot gives half its light.
    const float halfway[3] = {1.0f, std::tan(37.5f * 3.14159265f / 180.0f), 0.0f};
    GIKit::IncidentLight arrival;
    ASSERT_TRUE(GIKit::GetLightArrival(spot, halfway, arrival));
    const float distance = std::sqrt(1.0f + halfway[1] * halfway[1]);
    const float along = 1.0f / distance, outer = std::cos(3.14159265f / 4), inner = std::cos(3.14159265f / 6);
    // The fade runs linearly in the cosine, not in the angle: (0.793 - 0.707) / (0.866 - 0.707) is
    // about 0.54. The distance of 1.26 gives a falloff of 0.685, so about 0.37 is expected.
    EXPECT_NEAR(arrival.color[0], (1.0f - distance / 4.0f) * (along - outer) / (inner - outer), 1e-5f);
}

// A sky of one colour gives every surface that colour and a probe that
// colour as its constant term; a sky lit only above lights what faces up.
TEST_F(GIKitUpdateManagerTests, TheSkyLightsSurfacesAndProbesByTheirFacing)
{
    // Three points in one place, facing up, down and sideways, so that just the normal can make a
    // difference.
    SystemFixture fixture(1, 3, 1, {{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, -1, 0}}, {{0, 0, 0}, {1, 0, 0}}},
                          {0, 1, 2});
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    ProbeSetFixture probes(5, {{{0, 0, 0}}});
    // Filled with -1, so that a coefficient the solve does not write fails the checks.
    std::vector<float> coefficients(GIKit::ProbeSet::kFloatsPerProbe, -1.0f);
    GIKit::ProbeSet* probeSet = manager->CreateProbeSet(&probes.core, nullptr, nullptr, 4, coefficients.data(), 1);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    const GIKit::Guid sky{0, 8};
    // Each object names the sky it uses by identifier. The reference may come before the sky
    // itself, which is set further down.
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetEnvironmentGuid, sky);
    manager->SetParameter(probeSet->GetGuid(), &GIKit::ProbeSet::SetEnvironmentGuid, sky);
    manager->SetWorkerProperties(Properties(1.0f, 1.0f));

    const std::vector<float> uniform = Sky({{{0.25f, 0.5f, 1.0f},
                                             {0.25f, 0.5f, 1.0f},
                                             {0.25f, 0.5f, 1.0f},
                                             {0.25f, 0.5f, 1.0f},
                                             {0.25f, 0.5f, 1.0f},
                                             {0.25f, 0.5f, 1.0f}}});
    manager->SetEnvironment(sky, 8, uniform.data());
    manager->Update();
    manager->Flush();
    for (int x = 0; x < 3; ++x)
        ExpectColor(Irradiance(*system, x, 0), 0.25f, 0.5f, 1.0f, 0.01f, "every facing");
    for (int channel = 0; channel < 3; ++channel)
    {
        // Four coefficients for each channel one after the other, the constant term first and then
        // three linear ones. Light that is even on all sides leaves the linear terms at 0.
        EXPECT_NEAR(coefficients[size_t(channel) * 4], uniform[size_t(channel)], 1e-4f) << channel;
        for (int term = 1; term < 4; ++term)
            EXPECT_NEAR(coefficients[size_t(channel) * 4 + size_t(term)], 0.0f, 1e-5f) << channel << " " << term;
    }

    // The third face is the one overhead.
    const std::vector<float> above = Sky({{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    manager->SetEnvironment(sky, 8, above.data());
    manager->Update();
    manager->Flush();
    const float up = Irradiance(*system, 0, 0)[0];
    EXPECT_GT(up, 0.3f);
    EXPECT_EQ(Irradiance(*system, 1, 0)[0], 0.0f) << "facing down";
    // A sideways point sees half of the upper sky at a slant, so it gets some light but less than
    // the one facing up.
    EXPECT_GT(Irradiance(*system, 2, 0)[0], 0.0f) << "sideways, a little";
    EXPECT_LT(Irradiance(*system, 2, 0)[0], up);
    // Of the red channel, index 2 is the vertical term. The two horizontal ones stay at 0 because
    // the lit face is centred overhead.
    EXPECT_GT(coefficients[2], 0.0f) << "the probe's light comes from above";
    EXPECT_NEAR(coefficients[1], 0.0f, 1e-5f);
    EXPECT_NEAR(coefficients[3], 0.0f, 1e-5f);
}

// Point 0 faces up into the light and is white; point 1 hangs above it,
// facing down, and is black. Point 1 receives half of what point 0 sends on
// (each of the two takes half), times the bounce scale; point 0 nothing back.
TEST_F(GIKitUpdateManagerTests, OneBounceCarriesWhatAPointSendsOnToThoseFacingIt)
{
    // The texel map gives each point a 2 x 2 half of the output, so each gets one texel of the 2 x
    // 1 albedo image below: point 0 the white one, point 1 the black one.
    SystemFixture fixture(1, 4, 2, {{{0, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, -1, 0}}}, {0, 0, 1, 1, 0, 0, 1, 1});
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    ProbeSetFixture probes(5, {{{0, 0.5f, 0}}});
    std::vector<float> coefficients(GIKit::ProbeSet::kFloatsPerProbe);
    GIKit::ProbeSet* probeSet = manager->CreateProbeSet(&probes.core, nullptr, nullptr, 4, coefficients.data(), 1);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    const uint8_t albedo[8] = {255, 255, 255, 255, 0, 0, 0, 255};
    uint8_t emission[8] = {};
    GIKit::SystemAlbedoData data;
    data.albedo = albedo;
    data.emission = emission;
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, 1.0f, 1.0f, 1.0f), {});
    manager->SetWorkerProperties(Properties(1.0f, 0.8f));
    manager->Update();
    manager->Flush();
    ExpectColor(Irradiance(*system, 0, 0), 1.0f, 1.0f, 1.0f, 0.01f, "the lit point");
    // Point 0 sends on all of its light of 1, and 1 * 0.5 * 0.8 = 0.4 arrives.
    ExpectColor(Irradiance(*system, 3, 1), 0.4f, 0.4f, 0.4f, 0.01f, "the point above it");
    EXPECT_EQ(Texel(*system, GIKit::kDirectionOutput, 3, 0)[1], 0) << "its light comes from below";
    // The probe between them: the light from above, and the white point's
    // bounce from below.
    EXPECT_NEAR(coefficients[0], 0.25f + 0.1f, 1e-5f);
    // Light of 1 from above adds 0.25 to the constant and 0.5 to the vertical term. The bounce of
    // 0.4 from below adds 0.4 times as much, 0.1 and, with its sign turned, -0.2.
    EXPECT_NEAR(coefficients[2], 0.5f - 0.2f, 1e-5f);

    // Without light, the black point's emission lights the white one, not itself.
    emission[4] = 255;
    manager->RemoveLight({1, 0});
    // The system took its own copy of the texels, so changing the buffer does nothing until the
    // data is set again.
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
    manager->Update();
    manager->Flush();
    // The emission goes through the same bounce: a red of 1 * 0.5 * 0.8 = 0.4.
    ExpectColor(Irradiance(*system, 0, 0), 0.4f, 0.0f, 0.0f, 0.01f, "lit by the emission above");
    EXPECT_EQ(Texel(*system, 0, 3, 0), std::vector<uint8_t>(4, 0));

    manager->SetWorkerProperties(Properties(1.0f, 0.0f));
    manager->Update();
    manager->Flush();
    EXPECT_EQ(Texel(*system, 0, 0, 0), std::vector<uint8_t>(4, 0)) << "no bounce at bounce scale 0";
}

// In a system of more points than bounce between all of them, a point takes
// its bounce from the points near it: the whole of a ceiling just above a lit
// white floor is lit by it, and a patch far away that faces the floor is not.
TEST_F(GIKitUpdateManagerTests, TheBounceOfALargeSystemComesFromThePointsNearIt)
{
    std::vector<GIKit::InputWorkspaceDebugPoint> points;
    // Two 12 x 12 grids with a spacing of 0.1, the floor facing up and the ceiling 0.15 above it
    // facing down. The floor has indices 0 to 143 and the ceiling 144 to 287.
    for (float y : {0.0f, 0.15f})
    {
        for (int i = 0; i < 144; ++i)
            points.push_back({{float(i % 12) * 0.1f, y, float(i / 12) * 0.1f}, {0, y == 0.0f ? 1.0f : -1.0f, 0}});
    }
    // Four more points about five units away, tilted towards the floor. Their facing would let
    // them receive its light, so distance has to be what keeps them dark.
    for (int i = 0; i < 4; ++i)
        points.push_back({{6.0f + float(i) * 0.1f, 1.0f, 0.5f}, {-1, -1, 0}});
    // Makes sure the scene is large enough for the nearby-points method. Should the limit be
    // raised past 292 points, this stops the test instead of letting it pass on the other path.
    ASSERT_GT(points.size(), size_t(GIKit::kAllPairsBouncePoints));
    const int width = int(points.size());
    std::vector<int32_t> texels;
    // Two equal rows, since the albedo image is half as high as the output and one row would leave
    // it with no height.
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < width; ++i)
            texels.push_back(i);
    }
    SystemFixture fixture(1, width, 2, points, texels);
    GIKit::CpuSystem* system = manager->CreateSystem(&fixture.core, &fixture.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(system));
    // Each albedo texel lies under two neighbouring points: the floor's are white.
    std::vector<uint8_t> albedo(size_t(width / 2) * 4, 0);
    // The 144 floor points take the first 72 of the 146 texels; the ceiling and the far points
    // stay black and send nothing on.
    std::fill(albedo.begin(), albedo.begin() + 72 * 4, 255);
    const std::vector<uint8_t> emission(albedo.size(), 0);
    GIKit::SystemAlbedoData data;
    data.albedo = albedo.data();
    data.emission = emission.data();
    manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
    manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, 1.0f, 1.0f, 1.0f), {});
    manager->SetWorkerProperties(Properties(1.0f, 1.0f));
    manager->Update();
    manager->Flush();

    ExpectColor(Irradiance(*system, 0, 0), 1.0f, 1.0f, 1.0f, 0.01f, "the lit floor");
    float dimmest = 1.0f;
    // Checks the dimmest ceiling point, so a gap between groups of nearby points would show even
    // when the average is fine.
    for (int i = 144; i < 288; ++i)
        dimmest = std::min(dimmest, Irradiance(*system, i, 0)[0]);
    EXPECT_GT(dimmest, 0.02f) << "every ceiling point is lit by the floor below it";
    EXPECT_LT(Irradiance(*system, 150, 0)[0], 1.0f) << "by a share of the floor's light";
    for (int i = 288; i < width; ++i)
        EXPECT_EQ(Texel(*system, GIKit::kIrradianceOutput, i, 0), std::vector<uint8_t>(4, 0)) << "far point " << i;
}

// Unchanged inputs solve nothing again; a light's change counts once it
// passes the temporal coherence threshold (in 1/255 steps), the sky counts
// for the systems and probe sets that use it, and marking everything changed
// or new properties solve everything.
TEST_F(GIKitUpdateManagerTests, OnlySystemsWhoseInputsChangedAreSolvedAgain)
{
    SystemFixture first(1, 2, 1), second(2, 2, 1);
    GIKit::CpuSystem* skyUser = manager->CreateSystem(&first.core, &first.workspace, nullptr, 1);
    GIKit::CpuSystem* other = manager->CreateSystem(&second.core, &second.workspace, nullptr, 1);
    ASSERT_TRUE(manager->AddSystem(skyUser));
    ASSERT_TRUE(manager->AddSystem(other));
    ProbeSetFixture probes(5, {{{0, 0, 0}}});
    std::vector<float> coefficients(GIKit::ProbeSet::kFloatsPerProbe);
    GIKit::ProbeSet* probeSet = manager->CreateProbeSet(&probes.core, nullptr, nullptr, 4, coefficients.data(), 1);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    const GIKit::Guid sky{0, 8};
    manager->SetParameter(skyUser->GetGuid(), &GIKit::CpuSystem::SetEnvironmentGuid, sky);
    manager->SetWorkerProperties(Properties(1.0f, 1.0f));
    const std::vector<float> grey(GIKit::GetEnvironmentFloatCount(8), 0.5f);

    // One update and its solves, then the running totals for the sky's user, the other system and
    // the probe set, in that order.
    auto solves = [&] {
        manager->Update();
        manager->Flush();
        return std::vector<uint64_t>{skyUser->GetSolveCount(), other->GetSolveCount(), probeSet->GetSolveCount()};
    };
    auto light = [&](float brightness) {
        manager->AddOrUpdateLight({1, 0}, MakeDirectionalLight(0, -1, 0, brightness, brightness, brightness), {});
    };
    // Everything new is solved once, and this also sets the state that later changes are measured
    // from.
    EXPECT_EQ(solves(), (std::vector<uint64_t>{1, 1, 1})) << "new objects";
    EXPECT_EQ(solves(), (std::vector<uint64_t>{1, 1, 1})) << "nothing changed";
    // 0.003 * 255 = 0.77 of a step, under the threshold of one.
    light(0.003f);
    EXPECT_EQ(solves(), (std::vector<uint64_t>{1, 1, 1})) << "within one step";
    // Again just 0.77 of a step from the last value, but 0.006 * 255 = 1.53 steps from the
    // darkness of the last solve, and that is the comparison that counts.
    light(0.006f);
    EXPECT_EQ(solves(), (std::vector<uint64_t>{2, 2, 2})) << "the changes add up past it";
    // The probe set does not name this sky itself. It is solved again because a system was.
    manager->SetEnvironment(sky, 8, grey.data());
    EXPECT_EQ(solves(), (std::vector<uint64_t>{3, 2, 3})) << "the sky's user, and the probes after it";
    manager->ClearEnvironment(sky);
    EXPECT_EQ(solves(), (std::vector<uint64_t>{4, 2, 4}));
    manager->MarkAllChanged();
    EXPECT_EQ(solves(), (std::vector<uint64_t>{5, 3, 5}));
    manager->SetWorkerProperties(Properties(1.0f, 1.0f));
    // Setting equal properties must not count as a change.
    EXPECT_EQ(solves(), (std::vector<uint64_t>{5, 3, 5})) << "the same properties";
    manager->SetWorkerProperties(Properties(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(solves(), (std::vector<uint64_t>{6, 4, 6}));
    // Only 0.0001 brighter, about 0.03 of a step, yet enough now that the threshold is 0.
    light(0.0061f);
    EXPECT_EQ(solves(), (std::vector<uint64_t>{7, 5, 7})) << "no threshold: any change";
}

namespace
{
// Runs each task of a step on a thread of its own, all at once.
class ParallelThreadGroup final : public InlineThreadGroup
{
public:
    using InlineThreadGroup::InlineThreadGroup;

    // Must not return before the step is complete, so every thread is joined. The lambda copies
    // its task, as the thread may start after the loop has moved on.
    void Execute(const GIKit::ThreadTask* tasks) override
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < GetNumThreads(); ++i)
            threads.emplace_back([task = tasks[i]] { GIKit::RunThreadTask(task); });
        for (std::thread& thread : threads)
            thread.join();
    }
};

// A scene of two small systems and one of many points (several pieces of
// each step, bounced within its cells) with a probe set, lit by a point
// light, a spot light and a sky, solved once on that many threads: the bytes
// of every output and the probes' coefficients.
std::vector<uint8_t> SolveScene(int threads, bool parallel)
{
    // Declared ahead of the manager because the thread group writes to it during the release at
    // the end.
    bool released = false;
    GIKit::UpdateManagerProperties properties;
    properties.threadGroup =
        parallel ? new ParallelThreadGroup(threads, released) : new InlineThreadGroup(threads, released);
    GIKit::UpdateManager* manager = GIKit::New<GIKit::UpdateManager>("UpdateManager", 16, properties);
    std::vector<GIKit::InputWorkspaceDebugPoint> points;
    // Normals here have different lengths and slants, which gives the sums values that do not
    // round evenly.
    for (int i = 0; i < 6; ++i)
        points.push_back({{float(i % 3), float(i / 3), 0.5f * float(i)}, {float(i % 2), 1.0f, -float(i % 3)}});
    // One texel shows no point, so the scene covers that case too.
    SystemFixture one(1, 4, 4, points, {0, 0, 1, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, -1, 0});
    SystemFixture two(2, 2, 2, points, {5, 4, 3, 2});
    std::vector<GIKit::InputWorkspaceDebugPoint> many;
    std::vector<int32_t> manyTexels;
    // A 30 x 30 grid over a wavy surface, one point for each texel, with normals that vary so that
    // many points face each other.
    for (int i = 0; i < 900; ++i)
    {
        const float x = float(i % 30) * 0.2f, z = float(i / 30) * 0.2f;
        many.push_back({{x, std::sin(x) + std::cos(z), z}, {-std::cos(x), 1.0f, std::sin(z)}});
        manyTexels.push_back(i);
    }
    SystemFixture three(3, 30, 30, many, manyTexels);
    // Sized for the largest system, whose 30 x 30 output halves to 15 x 15. The two small ones
    // need 2 x 2 and 1 x 1 texels and read from the same buffer.
    std::vector<uint8_t> albedo(15 * 15 * 4);
    // A fixed pattern that wraps around, such as 7 * 37 = 259 giving 3, so each run gets the same
    // uneven texels.
    for (size_t i = 0; i < albedo.size(); ++i)
        albedo[i] = uint8_t(i * 37 % 256);
    GIKit::SystemAlbedoData data;
    data.albedo = albedo.data();
    data.emission = albedo.data();
    for (SystemFixture* fixture : {&one, &two, &three})
    {
        GIKit::CpuSystem* system = manager->CreateSystem(&fixture->core, &fixture->workspace, nullptr, 1);
        manager->AddSystem(system);
        manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetAlbedoData, data);
        manager->SetParameter(system->GetGuid(), &GIKit::CpuSystem::SetEnvironmentGuid, GIKit::Guid{0, 8});
    }
    ProbeSetFixture probes(5, {{{0, 0, 0}}, {{1, 2, 3}}, {{-1, 0.5f, 2}}});
    std::vector<float> coefficients(3 * GIKit::ProbeSet::kFloatsPerProbe);
    manager->AddProbeSet(manager->CreateProbeSet(&probes.core, nullptr, nullptr, 4, coefficients.data(), 3));
    // Used for the colour and the enabled flag; the type is changed next, and a point light needs
    // no direction.
    GIKit::InputLight point = MakeDirectionalLight(0, 0, 0, 3.0f, 2.0f, 1.0f);
    point.type = GIKit::kPointInputLight;
    point.range = 6.0f;
    point.position[1] = 3.0f;
    GIKit::LightFalloffTable falloff;
    // Fades with the square of the distance: halfway out, 1 - 0.25 = 0.75 is left.
    for (int i = 0; i < GIKit::kLightFalloffTableSize; ++i)
        falloff.entries[i] = 1.0f - GIKit::kLightFalloffSampleDistances[i] * GIKit::kLightFalloffSampleDistances[i];
    point.falloffTable = falloff.entries;
    GIKit::InputLight spot = point;
    spot.type = GIKit::kSpotInputLight;
    // The spot is a copy of the point light, so it shares its place, colour, range and falloff
    // table, and here it is turned to shine down.
    spot.direction[1] = -1.0f;
    spot.coneAngle = 2.0f;
    spot.falloffConeAngle = 1.0f;
    manager->AddOrUpdateLight({1, 0}, point, {});
    manager->AddOrUpdateLight({2, 0}, spot, {});
    const std::vector<float> sky =
        Sky({{{0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}, {1, 1, 1}, {0, 0.1f, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}}});
    manager->SetEnvironment({0, 8}, 8, sky.data());
    manager->SetWorkerProperties(Properties(1.5f, 0.7f));
    manager->Update();
    manager->Flush();

    std::vector<uint8_t> bytes;
    // The texels live in memory of the systems, so they are copied out before the manager is
    // released.
    for (GIKit::CpuSystem* system : manager->GetSystems())
    {
        for (int output = 0; output < GIKit::UpdateManager::kCreatedOutputCount; ++output)
        {
            const uint8_t* texels = system->GetOutputData(output);
            int width = 0, height = 0;
            GIKit::GetSystemOutputSize(system->GetSystemCore(), width, height);
            // Taken as one run of width * height * 4 bytes, which relies on rows having no
            // padding.
            bytes.insert(bytes.end(), texels, texels + width * height * 4);
        }
    }
    const auto* probeBytes = reinterpret_cast<const uint8_t*>(coefficients.data());
    // Floats are compared by their bytes, so a difference in the last bit counts.
    bytes.insert(bytes.end(), probeBytes, probeBytes + coefficients.size() * sizeof(float));
    manager->Release();
    EXPECT_TRUE(released);
    return bytes;
}
} // namespace

TEST(GIKitDeterminismTests, TheSameInputsGiveTheSameBytesOnAnyNumberOfThreads)
{
    const std::vector<uint8_t> once = SolveScene(1, false);
    // Counts the bytes that are not zero. Without this, runs that all came out black would agree
    // and prove nothing.
    size_t lit = 0;
    for (size_t i = 0; i < once.size(); ++i)
        lit += once[i] != 0 ? 1 : 0;
    EXPECT_GT(lit, once.size() / 2) << "the scene lights most of what it solves";
    // A plain repeat comes first. If this one fails, the cause is state carried between runs or
    // unset memory, not the threads.
    EXPECT_EQ(SolveScene(1, false), once);
    // Three tasks run one after another, which tests how the work is split; the next line adds
    // real overlap. Float sums depend on their order, so results must be combined the same way
    // whichever thread finishes first.
    EXPECT_EQ(SolveScene(3, false), once);
    EXPECT_EQ(SolveScene(4, true), once) << "pieces solved side by side";
}
