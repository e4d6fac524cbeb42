#pragma once

#include "Platform/GI/GIKitGpuTexture.h"
#include "Platform/GI/GIKitObjects.h"
#include "Platform/GI/GIKitSolve.h"
#include "Platform/GI/GIKitSystem.h"
#include "Platform/GI/GIKitThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace GIKit
{
// The solver's parameters, handed over by value.
struct WorkerProperties
{
    int32_t solveMode = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float outputBlend = 0.75f;
    float temporalCoherenceThreshold = 1.0f;
    float inputChangeThreshold = 0.0625f;
    // The kit refuses properties whose budget is not positive.
    float updateBudget = 1.0f;
    uint8_t directOnly = 0;
    uint8_t freezeOutputs = 0;
    uint8_t updateSystems = 1;
    uint8_t updateProbeSets = 1;
    uint8_t updateCubeMaps = 1;
    // Non-zero makes the engine hand the properties over again.
    uint8_t forceHandOver = 0;

    friend bool operator==(const WorkerProperties&, const WorkerProperties&) = default;
};

// What an update manager is built from.
struct UpdateManagerProperties
{
    GpuTextureAllocator* textureAllocator = nullptr;
    int32_t irradianceOutputFormat = 6;
    int32_t cubemapOutputFormat = 6;
    int32_t outputFormatByteOrder = 1;
    int32_t solveType = 1;
    int32_t dynamicObjectOutputFormat = 4;
    int32_t fixedInputLightingWorkspaceSize = 0;
    // Owned by the manager from construction on; none solves on the kit's
    // own worker alone.
    ThreadGroup* threadGroup = nullptr;
    TaskLimiter* limiter = nullptr;
    int64_t workerThreadAffinity = -1;
    bool entireProbeSetSolver = false;
};

// A probe set in the kit: the solve writes 4 L1 coefficients per colour
// channel (red, green, blue; constant term first, then x, y and z) for each
// of its probes, at the positions its core gives.
class ProbeSet
{
public:
    static constexpr int kCoefficientsPerChannel = 4;
    static constexpr int kFloatsPerProbe = 3 * kCoefficientsPerChannel;

    ProbeSet(const Guid& guid, std::vector<ProbePosition> positions, float* output);
    ProbeSet(const ProbeSet&) = delete;
    ProbeSet& operator=(const ProbeSet&) = delete;

    // Destroys the probe set and gives its memory back to the kit's allocator.
    void Release();

    // Only a new identifier marks the set's input changed.
    void SetEnvironmentGuid(const Guid& environment);
    const Guid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    void SetUpdateParameter(const int32_t& value) { m_UpdateParameter = value; }
    int32_t GetUpdateParameter() const { return m_UpdateParameter; }
    const Guid& GetGuid() const { return m_Guid; }
    int GetProbeCount() const { return int(m_Solve.positions.size()); }
    float* GetOutput() { return m_Output; }

    // Answers and clears whether the solve wrote the output since last asked.
    bool TakeOutputUpdated() { return m_OutputUpdated.exchange(false); }
    void SetOutputUpdated() { m_OutputUpdated.store(true); }

    // The next update solves the set again, whatever its lighting does.
    void MarkInputChanged() { m_Solve.inputChanged = true; }
    bool IsInputChanged() const { return m_Solve.inputChanged; }
    uint64_t GetSolveCount() const { return m_Solve.solveCount; }

    // What the solve keeps of the set between updates; the kit's own.
    struct SolveState
    {
        std::vector<ProbePosition> positions;
        // The coefficients of the lights alone at the last solve.
        std::vector<float> solvedDirect;
        // The coefficients the last solve wrote, for the update manager to
        // hand to the output on the caller's thread.
        std::vector<float> solvedCoefficients;
        bool solvedInLastUpdate = false;
        // The coefficients of the lights alone as the lights of litVersion,
        // the version last worked out, give them.
        std::vector<float> litDirect;
        uint64_t litVersion = ~uint64_t(0);
        bool inputChanged = true;
        uint64_t solveCount = 0;
    };
    SolveState& GetSolveState() { return m_Solve; }

private:
    Guid m_Guid;
    float* m_Output;
    Guid m_EnvironmentGuid;
    int32_t m_UpdateParameter = 0;
    std::atomic<bool> m_OutputUpdated{false};
    SolveState m_Solve;
};

// The kit's update manager: every operation but creation is a command run in
// order on the manager's own worker thread, which spreads each solve over the
// thread group. The systems and probe sets it was given are the worker's; the
// caller reaches them only through commands, or after a flush. The solve
// writes into the objects' own copies of their outputs; the caller's thread
// takes the latest copies over into the output memory (atlas texels, probe
// coefficients) in Update and Flush, so that only it writes memory it reads.
class UpdateManager : private ThreadWorker
{
public:
    // Updates queued beyond this make the manager busy.
    static constexpr int kMaxQueuedUpdates = 2;
    // The outputs every system is created with: irradiance and direction.
    static constexpr int kCreatedOutputCount = 2;

    // Starts the thread group and the worker.
    explicit UpdateManager(const UpdateManagerProperties& properties);
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Destroys the manager (made with GIKit::New) with every object it holds.
    void Release();
    // Runs what is queued, then stops the worker and the thread group; later
    // commands are dropped.
    void Stop();
    // Returns when every queued command has run, with the outputs of every
    // finished solve handed over.
    void Flush();
    // Hands over the outputs of the solves finished since the last hand-over
    // (written, flagged updated and committed), then queues one solve over
    // the current inputs.
    virtual void Update();
    bool IsBusy() const { return m_QueuedUpdates.load() >= kMaxQueuedUpdates; }
    // While held the worker starts no command, as when a solve outlasts the
    // frames; a flush waits for the release, a stop ends it.
    void SetWorkerHeld(bool held);

    // False, with nothing queued, unless the budget is positive.
    bool SetWorkerProperties(const WorkerProperties& properties);
    // Stored in every system and probe set.
    void SetUpdateParameter(int32_t value);

    // Made at once, outputs included, on the caller's thread; null without a
    // core and an input workspace.
    CpuSystem* CreateSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void* visibility,
                            int flags);
    // Refused (false, the object still the caller's) for null, a system whose
    // identifier is already in the kit or a stopped manager.
    bool AddSystem(CpuSystem* system);
    // The system is released when the command runs.
    void RemoveSystem(const Guid& guid, int flags);
    // Null when the core's data holds fewer coefficients than asked for, more
    // probes than the output has room for, or fewer probe positions than
    // probes.
    ProbeSet* CreateProbeSet(const RadProbeSetCore* core, const void* reserved, const void* reservedData,
                             int coefficientCount, float* output, int outputProbeCapacity);
    bool AddProbeSet(ProbeSet* probeSet);
    void RemoveProbeSet(const Guid& guid, int flags);

    // The light inputs, by identifier: an added identifier replaces the
    // light it names; removing an unknown one does nothing.
    void AddOrUpdateLight(const Guid& guid, const InputLight& light, const LightOptions& options);
    void RemoveLight(const Guid& guid);
    // The sky lighting of that identifier: the kit copies 6 faces of
    // resolution x resolution texels of four floats from the values at once
    // and makes them its environment when the command runs.
    void SetEnvironment(const Guid& guid, int resolution, const float* values);
    void ClearEnvironment(const Guid& guid);
    // Marks every system and probe set as having changed input (the sky
    // lighting of an identifier marks those that use it, when it is set or
    // cleared).
    void MarkAllChanged();
    // When the command runs, the destination receives a copy of the input
    // lighting of the system (release it), or null for a system not in the
    // kit. False, with nothing queued, without a destination or for a stopped
    // manager.
    bool CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info);

    // Calls the setter with the value on the system or probe set of that
    // identifier when the command runs; an unknown identifier does nothing.
    template<class Object, class Value>
    void SetParameter(const Guid& guid, void (Object::*setter)(const Value&), const Value& value)
    {
        Enqueue([this, guid, setter, value] {
            if (Object* object = FindObject<Object>(guid))
                (object->*setter)(value);
        });
    }

    // A system's surface images are copied at once (the caller draws them
    // again in later frames, and an animated emission rewrites them every
    // frame); the system takes its surface from the copies when the command
    // runs. The setter is the system's SetAlbedoData.
    void SetParameter(const Guid& guid, void (CpuSystem::*)(const SystemAlbedoData&), const SystemAlbedoData& value);

    // The worker's objects and properties; read them after a flush.
    const std::vector<CpuSystem*>& GetSystems() const { return m_Systems; }
    const std::vector<ProbeSet*>& GetProbeSets() const { return m_ProbeSets; }
    const WorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    using Light = LightInput;
    using Environment = EnvironmentInput;
    const std::map<Guid, Light>& GetLights() const { return m_Lights; }
    const std::map<Guid, Environment>& GetEnvironments() const { return m_Environments; }
    // How often every input was marked changed.
    uint64_t GetAllChangedCount() const { return m_AllChangedCount; }
    uint64_t GetSolveCount() const { return m_SolveCount.load(); }
    // Commands queued and objects created: how much the caller asked of it.
    uint64_t GetCallCount() const { return m_CallCount; }
    int GetThreadCount() const;

protected:
    virtual ~UpdateManager();
    // The system object of every system the manager creates.
    virtual CpuSystem* CreateSystemObject(const Guid& guid, const RadSystemCore* core);

private:
    template<class Object>
    Object* FindObject(const Guid& guid)
    {
        if constexpr (std::is_base_of_v<CpuSystem, Object>)
            return static_cast<Object*>(FindIn(m_Systems, guid));
        else
            return FindIn(m_ProbeSets, guid);
    }
    template<class Object>
    static Object* FindIn(const std::vector<Object*>& objects, const Guid& guid);

    // False when the manager is stopped: the command is dropped.
    bool Enqueue(std::function<void()> command);
    // On the worker after a solve: the solved outputs wait for the hand-over.
    void PublishSolvedOutputs();
    // On the caller's thread, with the lock held.
    void HandOverSolvedOutputs();
    // On the worker before an object goes: its waiting outputs go with it.
    template<class Object>
    void DropSolvedOutputs(const Guid& guid);
    void WorkerMain();
    // Runs the pieces of the pass's current step on every thread.
    void RunStep();
    void Solve();
    bool DoWork(int threadIndex) override;
    void MarkAllInputChanged();
    // Marks the systems and probe sets that use the sky lighting.
    void MarkEnvironmentUsersChanged(const Guid& environment);

    UpdateManagerProperties m_Properties;
    uint64_t m_CallCount = 0;
    // The identifiers in the kit once every queued command has run, the
    // systems with their cores.
    std::map<Guid, const RadSystemCore*> m_ListedSystems;
    std::vector<Guid> m_ListedProbeSets;

    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Drained;
    std::deque<std::function<void()>> m_Commands;
    bool m_Running = false;
    bool m_Stopped = false;
    bool m_Held = false;
    std::thread m_Worker;
    std::atomic<int> m_QueuedUpdates{0};
    std::atomic<uint64_t> m_SolveCount{0};
    // Solved outputs waiting for the hand-over, under the lock.
    struct SolvedSystem
    {
        CpuSystem* system;
        std::vector<uint8_t> texels[2];
    };
    struct SolvedProbeSet
    {
        ProbeSet* probeSet;
        std::vector<float> coefficients;
    };
    std::vector<SolvedSystem> m_SolvedSystems;
    std::vector<SolvedProbeSet> m_SolvedProbeSets;

    // The worker's side.
    std::vector<CpuSystem*> m_Systems;
    std::vector<ProbeSet*> m_ProbeSets;
    WorkerProperties m_WorkerProperties;
    std::map<Guid, Light> m_Lights;
    std::map<Guid, Environment> m_Environments;
    // Changes with every light added, updated or removed.
    uint64_t m_LightsVersion = 0;
    uint64_t m_AllChangedCount = 0;
    // The update the threads work on, its step and the next piece to take.
    SolvePass* m_Pass = nullptr;
    int m_Step = 0;
    size_t m_PieceCount = 0;
    std::atomic<size_t> m_NextPiece{0};
};
} // namespace GIKit
