// Frames while a scene loads: a file of 10,000 objects (5,000 game objects
// with their transforms, 50 roots of 99 children each) is read on the loading
// thread while the main thread runs frames of a fixed amount of work plus the
// preload manager's integration step; against the same frames with nothing
// loading. The scene's objects are awoken together in the frame that
// integrates the load, so that frame alone exceeds the integration budget.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/SceneBenchmarkSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr size_t kFrameWorkValues = 1 << 18;

// The engine with the player's classes, the build settings and the scene
// file "level0" (build index 1) in the current directory.
void EnsureScene()
{
    static const bool ready = [] {
        StartTestEnvironment({.registerProgram = [] {
            RegisterMoxtarBridge();
            RegisterManagers();
            RegisterPlayer();
        }});
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        GameObject::InitializeClass();
        CreateFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();

        GetFileSystem().SetCurrentDirectory(BenchmarkTemporaryFolder().c_str());
        WriteBenchmarkScene(BenchmarkTemporaryFolder() + "/level0");

        BuildSettings* settings = static_cast<BuildSettings*>(
            CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->scenes = {"Assets/Start.scene", "Assets/Big.scene"};
        settings->AwakeAfterLoad(0);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
        return true;
    }();
    (void)ready;
}

// The main thread's own work of a frame.
float FrameWork(std::vector<float>& values)
{
    float sum = 0.0f;
    for (float& value : values)
    {
        value = value * 0.999f + 1.0f;
        sum += value;
    }
    return sum;
}

void DestroyLoadedScene()
{
    for (SceneRecord* record : GetSceneManager().GetScenes())
    {
        for (InstanceID transformID : record->rootTransforms)
        {
            if (Transform* transform = static_cast<Transform*>(FindLiveObject(transformID)))
                DestroyGameObjectHierarchy(*transform->GetGameObjectPtr());
        }
    }
    GetSceneManager().Reset();
}

void BM_FrameWhileSceneLoads(benchmark::State& state)
{
    EnsureScene();
    std::vector<float> values(kFrameWorkValues, 1.0f);
    PreloadManager& preloadManager = GetPreloadManager();
    LoadSceneOperation* operation = nullptr;
    int loads = 0;
    for (auto _ : state)
    {
        if (operation == nullptr)
        {
            state.PauseTiming();
            DestroyLoadedScene();
            operation = GetSceneManager().LoadScene("level0", "", 1, kSceneLoadAdditive, false);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(FrameWork(values));
        preloadManager.Update();
        if (operation->IsDone())
        {
            if (GetSceneManager().GetScenes()[0]->rootTransforms.size() !=
                size_t(kGameObjects / (kChildrenPerRoot + 1)))
                state.SkipWithError("the scene did not load whole");
            operation->Release();
            operation = nullptr;
            ++loads;
        }
    }
    if (operation != nullptr)
    {
        preloadManager.WaitForAllOperations();
        operation->Release();
    }
    DestroyLoadedScene();
    state.counters["loads"] = double(loads);
}
BENCHMARK(BM_FrameWhileSceneLoads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IdleFrame(benchmark::State& state)
{
    EnsureScene();
    std::vector<float> values(kFrameWorkValues, 1.0f);
    PreloadManager& preloadManager = GetPreloadManager();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FrameWork(values));
        preloadManager.Update();
    }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Frame time while a 10,000-object scene loads, against an idle frame",
                                   {{"BM_FrameWhileSceneLoads", "BM_IdleFrame"}});
}
