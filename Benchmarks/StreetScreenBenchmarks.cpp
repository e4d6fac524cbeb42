// A frame of the street screen on the player application, on the built game
// data and the software rasterizer: the screen's tick and the host's frame
// (scripts, the actors' animators, the sprites and the street's interface
// drawn and presented) with the player and 20 walkers on the pavement,
// against the host's frame of the game scene alone (its camera and event
// system); and a frame of the hub's works screen (its list of jobs under the
// hub's bars). Each screen's frame is also measured against a plain OpenGL ES
// program drawing what it drew: one of its frames is recorded at the
// device's entry points and played again with the same quads, blending and
// textures (Benchmarks/FrameReplaySupport.h). The player runs once,
// headless; the frames are run between two of its refreshes, where virtual
// time stands, so the walkers stay put.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/FrameReplaySupport.h"
#include "Classes/OrvexAppController.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace Game;

constexpr int kWalkers = 20;
// The game scene stands from about 3.2 s on.
constexpr long kSceneRefresh = 240;

// The street on the hub, from its prefab, entered with 20 walkers spread
// over the pavement and no more coming; left again when the benchmark ends.
class Street
{
public:
    Street()
    {
        SceneMain* hub = Moxtar::NotNull(SceneMain::get_Instance());
        if (GameGuideTxt::get_Instance() == nullptr)
            Moxtar::New<OrvexEngine::GameObject>(u"Guide"_s)->AddComponent<GameGuideTxt>();
        if (hub->streetScreen == nullptr)
        {
            hub->streetScreen = hub->get_gameObject()->AddComponent<SceneHandbill>();
            hub->streetScreen->set_Root(UILoader::CreateUI(Moxtar::NewString(SceneHandbill::kPrefabPath)));
        }
        screen = hub->streetScreen;
        hub->OpenStreet();
        screen->spawnTimer = 1e9f;
        List<CharacterRow*>* rows = RuntimeData::get_Tables()->characters;
        for (int i = 0; i < kWalkers; ++i)
        {
            Walker* walker = Walker::Create((*rows)[i % rows->get_Count()]);
            walker->get_transform()->set_position(
                OrvexEngine::Vector3{-2.5f + 0.25f * float(i), screen->walkerSpawn.y, screen->walkerSpawn.z});
            screen->walkers->Add(walker);
        }
    }
    ~Street() { SceneMain::get_Instance()->ChangeState(nullptr); }

    SceneHandbill* screen;
};

void EmptySceneFrame(benchmark::State& state)
{
    for (auto _ : state)
        HostRunFrame();
}
BENCHMARK(EmptySceneFrame)->Unit(benchmark::kMillisecond);

void StreetFrame(benchmark::State& state)
{
    Street street;
    for (auto _ : state)
    {
        street.screen->OnUpdate();
        HostRunFrame();
    }
    state.counters["walkers"] = double(street.screen->walkers->get_Count());
}
BENCHMARK(StreetFrame)->Unit(benchmark::kMillisecond);

// The hub on its works screen; back to no screen when the benchmark ends.
class Works
{
public:
    Works() { Moxtar::NotNull(SceneMain::get_Instance())->OpenWorks(); }
    ~Works() { SceneMain::get_Instance()->ChangeState(nullptr); }
    bool IsOpen() const { return SceneMain::get_Instance()->worksScreen != nullptr; }
};

void HubFrame(benchmark::State& state)
{
    Works works;
    if (!works.IsOpen())
    {
        state.SkipWithError("the hub has no works screen");
        return;
    }
    for (auto _ : state)
        HostRunFrame();
}
BENCHMARK(HubFrame)->Unit(benchmark::kMillisecond);

// Frames run before the one recorded, so that a screen that grows in or
// lays itself out over its first frames is recorded as the measured frames
// show it.
constexpr int kSettlingFrames = 30;

// Records the frame `run` draws (after some to settle) and plays it again.
template<class Run>
void ReplayFrame(benchmark::State& state, Run run)
{
    auto* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (device == nullptr || version == nullptr || std::string(version).find("OpenGL ES 3") == std::string::npos)
    {
        state.SkipWithError("the player draws on no OpenGL ES 3 context");
        return;
    }
    for (int i = 0; i < kSettlingFrames; ++i)
        run();
    std::vector<FrameReplay::Event> events;
    {
        FrameReplay::Recorder recorder(*device, events);
        run();
    }
    {
        const FrameReplay::Replay replay(events);
        for (auto _ : state)
            replay.Draw();
        state.counters["draws"] = double(replay.DrawCount());
    }
    // The device's cached bindings no longer match GL.
    device->InvalidateState();
}

void RawStreetFrame(benchmark::State& state)
{
    Street street;
    ReplayFrame(state, [&] {
        street.screen->OnUpdate();
        HostRunFrame();
    });
}
BENCHMARK(RawStreetFrame)->Unit(benchmark::kMillisecond);

void RawHubFrame(benchmark::State& state)
{
    Works works;
    ReplayFrame(state, [] { HostRunFrame(); });
}
BENCHMARK(RawHubFrame)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    int status = 1;
    // The presented frames are not read back, as in the player.
    RunHeadlessPlayer(
        ORVEX_PLAYER_DATA_FOLDER, HostSession(),
        [&](const PlayerRefresh& refresh) {
            if (std::lround(refresh.time * 60.0) < kSceneRefresh)
                return false;
            status = RunBenchmarksWithRatios(
                argc, argv, "Time relative to a frame of the game scene alone and to the frames played plainly",
                {{"StreetFrame", "EmptySceneFrame"}, {"StreetFrame", "RawStreetFrame"}, {"HubFrame", "RawHubFrame"}});
            return true;
        },
        nullptr, false);
    return status;
}
