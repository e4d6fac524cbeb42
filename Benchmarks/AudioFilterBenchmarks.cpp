// One 1024-frame stereo block through a script filter whose OnAudioFilterRead
// passes it on untouched (the kit's read callback: the copy into the script
// array, the invocation, the copy out) against a memcpy of the block.
#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// With two channels a block holds 2048 floats, or 8192 bytes.
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;
// The class registration, the assembly list and the class lookup share this name; if they
// differed, the lookup would not find the filter class.
constexpr char kImage[] = "AudioFilterBenchmarks.dll";

class PassThroughFilter : public OrvexEngine::MoxtarBehaviour
{
public:
    // The body is empty so that the measured time is the cost of getting samples into and out of
    // the script call, not of any processing.
    void OnAudioFilterRead(Moxtar::Array<float>*, int32_t) {}
};

// Registers the class during static initialisation, before main runs, so it is known by the time
// FilterSetup loads the assemblies. Nothing else refers to the variable.
const auto s_PassThroughFilter =
    Moxtar::ClassBuilder<PassThroughFilter>(kImage, "AudioFilterBenchmarks", "PassThroughFilter")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&PassThroughFilter::OnAudioFilterRead>("OnAudioFilterRead");

// A started audio manager on the kit's null output and a game object whose
// script filter has its unit.
struct FilterSetup
{
    // Order matters throughout: the driver variable is set before any audio starts, script classes
    // are loaded before the message registry is built, and the audio manager is awake before the
    // filter component asks for its unit.
    FilterSetup()
    {
        // SDL finds no device: the kit starts on its null output.
        setenv("SDL_AUDIODRIVER", "orvex-no-such-driver", 1);
        StartTestEnvironment({.registerProgram = [] {
            RegisterMoxtarBridge();
            RegisterAudio();
        }});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        auto* scripts = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        scripts->SetAssemblyNames({"OrvexEngine.dll", "", kImage});
        scripts->LoadAssemblies();
        FindCommonScriptingClasses(scripts->GetCommonScriptingClasses());
        scripts->RebuildClassTable();
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        // The module is a member of a static object, so the pointer handed over here stays valid
        // until the program exits.
        SetAudioModule(&module);
        manager = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);

        GameObject* gameObject = CreateGameObject("Filter", "Transform", nullptr);
        EngineString error;
        ScriptClass* klass = FindScriptClass(kImage, "AudioFilterBenchmarks", "PassThroughFilter");
        auto* behaviour = static_cast<::MoxtarBehaviour*>(
            AddComponentWithRequirements(*gameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error));
        // A null dsp covers two failures, a component that could not be added and a filter without
        // a unit. ScriptFilterBlock checks for it and skips.
        dsp = behaviour != nullptr ? behaviour->GetAudioCustomFilter() : nullptr;
        in.resize(kFrames * kChannels);
        // A repeating ramp from 0 up to 96/97, so samples stay below 1. Sample 100, for example,
        // is 3/97, about 0.031.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(i % 97) / 97.0f;
        out.resize(in.size());
    }

    AudioModule module;
    AudioManager* manager = nullptr;
    AudioKitDSP* dsp = nullptr;
    std::vector<float> in;
    std::vector<float> out;
};

// The setup is built on the first call, which both benchmarks make ahead of their timed loops.
// They share its in and out buffers.
FilterSetup& GetSetup()
{
    static FilterSetup setup;
    return setup;
}

void ScriptFilterBlock(benchmark::State& state)
{
    FilterSetup& setup = GetSetup();
    if (setup.dsp == nullptr)
    {
        state.SkipWithError("the filter has no unit");
        return;
    }
    // The callback is called directly with a state built by hand, so the kit's mixer and its
    // scheduling stay out of the measurement.
    AudioKitDSPState dspState{setup.dsp, nullptr};
    for (auto _ : state)
    {
        AudioCustomFilter::ReadCallback(&dspState, setup.in.data(), setup.out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(setup.out.data());
    }
    // Counts the block once per iteration, 8192 bytes, although the callback copies it both in and
    // out. MemcpyBlock counts the same way, which keeps the two throughputs comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.in.size() * sizeof(float)));
}

void MemcpyBlock(benchmark::State& state)
{
    FilterSetup& setup = GetSetup();
    for (auto _ : state)
    {
        std::memcpy(setup.out.data(), setup.in.data(), setup.in.size() * sizeof(float));
        // Together with the clobber below, this keeps the compiler from removing a copy whose
        // result is never read.
        benchmark::DoNotOptimize(setup.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.in.size() * sizeof(float)));
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("MemcpyBlock", MemcpyBlock);
    benchmark::RegisterBenchmark("ScriptFilterBlock", ScriptFilterBlock);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to a memcpy of the block",
                                   {{"ScriptFilterBlock", "MemcpyBlock"}});
}
