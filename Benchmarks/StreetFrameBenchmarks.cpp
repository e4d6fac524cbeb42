// One frame of the street as its screen drives it: the player's and 30
// walkers' ticks and the player's check of the walkers, none of them in reach
// or passed, against the same number of calls of an empty script method
// through the runtime's invoker, what as many empty per-frame messages cost.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Street/StreetActors.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWalkers = 30;

// A behaviour with an empty per-frame method.
class EmptyTicker : public OrvexEngine::MoxtarBehaviour
{
public:
    void Tick() {}
};

const auto s_EmptyTicker = Moxtar::ClassBuilder<EmptyTicker>(Game::kGameAssemblyName, "Bench", "EmptyTicker")
                               .Parent<OrvexEngine::MoxtarBehaviour>()
                               .Method<&EmptyTicker::Tick>("Tick");

// Frames of no time: the walkers stay where they are, out of reach.
float NoFrameTime()
{
    return 0.0f;
}

void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
}

struct Engine
{
    Engine()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        auto* manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"OrvexEngine.dll", "", Game::kGameAssemblyName});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        BuildMessageRegistry();
        MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        CreateBehaviourManagers();
        RegisterInternalCall("OrvexEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&NoFrameTime));
    }
};

void StartEngine()
{
    static Engine engine;
}

// The player and its walkers, without animations: the frame's own work.
struct Street
{
    Street()
    {
        player = Moxtar::New<OrvexEngine::GameObject>(u"Player"_s)->AddComponent<Game::Player>();
        walkers = Game::List<Game::Walker*>::New();
        for (int i = 0; i < kWalkers; ++i)
        {
            auto* row = Moxtar::New<Game::CharacterRow>();
            row->id = 1 + i % 16;
            row->name = u"Passer-by"_s;
            row->walkSpeed = 1.2f;
            Game::Walker* walker = Moxtar::New<OrvexEngine::GameObject>(row->name)->AddComponent<Game::Walker>();
            walker->record = row;
            walker->get_transform()->set_position(OrvexEngine::Vector3{2.0f + float(i), 0.0f, 0.0f});
            walkers->Add(walker);
        }
    }

    Game::Player* player;
    Game::List<Game::Walker*>* walkers;
};

void StreetFrame(benchmark::State& state)
{
    StartEngine();
    Street street;
    for (auto _ : state)
    {
        for (Game::Walker* walker : *street.walkers)
            walker->Tick();
        street.player->Tick();
        street.player->CheckWalkers(street.walkers);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kWalkers + 1));
}
BENCHMARK(StreetFrame);

void EmptyScriptCalls(benchmark::State& state)
{
    StartEngine();
    EmptyTicker* ticker = Moxtar::New<OrvexEngine::GameObject>(u"Ticker"_s)->AddComponent<EmptyTicker>();
    const Moxtar::Method* tick = Moxtar::TypeOf<EmptyTicker>()->FindOwnMethod("Tick", 0);
    for (auto _ : state)
    {
        for (int call = 0; call < kWalkers + 2; ++call)
        {
            System::Exception* exception = nullptr;
            benchmark::DoNotOptimize(Moxtar::InvokeMethod(tick, ticker, nullptr, &exception));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kWalkers + 1));
}
BENCHMARK(EmptyScriptCalls);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to as many empty script-method calls",
                                   {{"StreetFrame", "EmptyScriptCalls"}});
}
