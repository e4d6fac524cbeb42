#pragma once

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/AtomicContainers.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <map>

// The record of one played graph: the players it serves, their roots, its
// clock and its update stage.
struct alignas(16) DirectorGraph
{
    enum TimeMode
    {
        // 0 and 1 both advance by the frame's delta time; a new graph has 0
        // until its player sets its own.
        kTimeModeDefault = 0,
        kTimeModeDeltaTime = 1,
        kTimeModeUnscaledDeltaTime = 2,
        kTimeModeManual = 3,
    };

    int timeMode = kTimeModeDefault;
    dynamic_array<DirectorPlayer*> players;
    dynamic_array<Playable*> roots;
    dynamic_array<uint64_t> topologyHashes;
    dynamic_array<int> outputIndices;
    DirectorFrameData frameData;
    int stage = DirectorPlayer::kDefaultUpdateStage;
    bool registered = false;
    bool destroyRequested = false;
    ScriptGCHandle playerDataHandle = 0;

    static DirectorGraph* Create();
    static void Bind(DirectorGraph& graph, Playable* root, DirectorPlayer* player, int outputIndex,
                     ScriptObject* playerData);
    static void Register(DirectorGraph& graph);
    static void Unregister(DirectorGraph& graph);
    // Queues the record; the manager frees it at its next stage.
    static void Destroy(DirectorGraph& graph);
    static void Advance(DirectorGraph& graph, float delta);
    // Mode 3 leaves the manager at once.
    static void SetTimeMode(DirectorGraph& graph, int mode);
    // Ignored while registered or when unchanged.
    static void SetStage(DirectorGraph& graph, int stage);
};

enum PlayableScriptCallback
{
    kPlayablePrepareFrame = 0,
    kPlayableProcessFrame,
    kPlayableOnSetTime,
    kPlayableOnSetPlayState,
    kPlayableScriptCallbackCount
};

// The script methods a script playable class answers; null where it has none.
struct PlayableScriptCallbacks
{
    ScriptMethodRef methods[kPlayableScriptCallbackCount];
};

struct StageCallbackGroup
{
    StageCallbackFunction function;
    dynamic_array<DirectorGraphEntry> entries;
};

// Owns every registered graph: advances their clocks and, at seven points of
// the player loop, prepares them and runs the players' stage callbacks.
// Cross-thread requests (unregistering graphs, creating and destroying script
// playables) arrive on lock-free stacks drained at the start of every stage.
class DirectorManager
{
public:
    static constexpr int kStageCount = 7;
    static constexpr int kFixedStage = 0;

    DirectorManager();
    virtual ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    void RegisterGraph(DirectorGraph& graph);
    void UnregisterGraph(DirectorGraph& graph);
    void RunStage(int stage);
    void PrepareEntry(dynamic_array<DirectorGraphEntry>& entries, int index);
    void RemovePlayer(DirectorPlayer& player);
    void Clear();
    int16_t GetScriptCallbacksIndex(ScriptClass* scriptClass);
    const PlayableScriptCallbacks& GetScriptCallbacks(int index) const { return m_CallbackTable[index - 1]; }

    void AdvanceFrameGraphs();
    void AdvanceFixedGraphs();

    // Queues; any thread.
    void PushGraphToUnregister(DirectorGraph& graph);
    void PushCreatedPlayable(Playable& playable);
    void PushPlayableToDestroy(Playable& playable);

    const dynamic_array<DirectorGraph*>& GetFrameTimeGraphs() const { return m_FrameTimeGraphs; }
    const dynamic_array<DirectorGraph*>& GetFixedTimeGraphs() const { return m_FixedTimeGraphs; }
    const dynamic_array<DirectorGraphEntry>& GetParallelEntries(int stage) const { return m_ParallelEntries[stage]; }
    const dynamic_array<DirectorGraphEntry>& GetMainThreadEntries(int stage) const
    {
        return m_MainThreadEntries[stage];
    }
    const dynamic_array<StageCallbackGroup>& GetStageGroups(int stage) const { return m_StageGroups[stage]; }
    const dynamic_array<Playable*>& GetScriptPlayables() const { return m_ScriptPlayables; }

private:
    void DrainUnregisterStack();
    void DrainPlayableStacks();
    static void AdvanceGraphs(dynamic_array<DirectorGraph*>& graphs, float deltaTime, float unscaledDeltaTime,
                              bool byMode);

    dynamic_array<DirectorGraphEntry> m_ParallelEntries[kStageCount];
    dynamic_array<DirectorGraphEntry> m_MainThreadEntries[kStageCount];
    dynamic_array<StageCallbackGroup> m_StageGroups[kStageCount];
    dynamic_array<DirectorGraph*> m_FrameTimeGraphs;
    dynamic_array<DirectorGraph*> m_FixedTimeGraphs;
    std::map<ScriptClass*, int16_t> m_ScriptClassIndices;
    dynamic_array<PlayableScriptCallbacks> m_CallbackTable;
    dynamic_array<Playable*> m_ScriptPlayables;
};

// The one manager, made on first use; null-safe access for callers that must
// not create it.
DirectorManager& GetDirectorManager();
DirectorManager* GetDirectorManagerIfCreated();
void DestroyDirectorManager();
