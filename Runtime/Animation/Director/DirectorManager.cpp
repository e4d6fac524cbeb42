/*
 * Keeps the played graphs in per-stage lists and drives them from the player-loop hooks.
 * Registering a graph copies its players and roots into entries. Two hooks advance the clocks, and
 * seven more call RunStage, which drains the queues, runs the PrepareFrame walks and then calls
 * the players' stage callbacks. The three stacks below live outside the manager, and what is
 * pushed there takes effect only at the next drain, so a destroyed graph or playable stays
 * allocated until then. The manager also caches which callbacks each script class has.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <algorithm>
#include <iterator>

namespace
{
DirectorManager* gDirectorManager;

// Requests that may come from any thread; their nodes carry one pointer.
AtomicStack gGraphsToUnregister;
AtomicStack gCreatedPlayables;
AtomicStack gPlayablesToDestroy;

// Wraps the pointer in a node of its own, which DrainStack deletes. The stack does not own the
// payload, so the object must stay alive until it is drained.
void PushPointer(AtomicStack& stack, void* pointer)
{
    AtomicNode* node = NewWithLabel<AtomicNode>(kMemDirector);
    node->SetData(0, reinterpret_cast<uintptr_t>(pointer));
    stack.Push(node);
}

// Pops every node (newest first), handing each payload to `function`.
template<class T, class Function>
void DrainStack(AtomicStack& stack, Function function)
{
    // Taking the whole chain at once means that anything `function` pushes onto the same stack
    // waits for the next drain.
    AtomicNode* node = stack.PopAll();
    while (node != nullptr)
    {
        // The link and the payload are read first because the node is deleted before `function`
        // runs.
        AtomicNode* next = node->Next();
        T* payload = reinterpret_cast<T*>(node->GetData(0));
        DeleteWithLabel(node, kMemDirector);
        function(*payload);
        node = next;
    }
}

// Removes the first match only and does not keep the order: taking A out of [A, B, C] leaves [C,
// B].
template<class T>
bool RemoveSwapLast(dynamic_array<T>& array, const T& value)
{
    for (size_t i = 0; i < array.size(); ++i)
    {
        if (array[i] != value)
            continue;
        array[i] = array.back();
        array.pop_back();
        return true;
    }
    return false;
}

void RemoveGraphEntries(dynamic_array<DirectorGraphEntry>& entries, const DirectorGraph* graph)
{
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i].graph != graph)
        {
            ++i;
            continue;
        }
        // The index stays put because the entry swapped in from the end has not been checked yet.
        // Removing G from [G, H, G] first gives [G, H], then [H].
        entries[i] = entries.back();
        entries.pop_back();
    }
}

void CallPrepareFrame(void* context, Playable& playable, Playable*, void*, intptr_t, intptr_t)
{
    playable.PrepareFrame(*static_cast<DirectorFrameData*>(context));
}

// The PrepareFrame walk of one root over its graph's frame data; visits
// playing inputs whatever their weight.
PlayableGraphVisitor PrepareGraph(DirectorGraph& graph, Playable* root)
{
    PlayableGraphVisitor visitor;
    visitor.function = &CallPrepareFrame;
    visitor.visitPlayingInputs = true;
    VisitPlayableGraph(visitor, &graph.frameData, root, nullptr, nullptr, 0, 0, 1.0f);
    return visitor;
}

void FreeGraph(DirectorGraph* graph)
{
    DeleteWithLabel(graph, kMemDirector);
}

// Job entry point: `userData` is one stage's parallel list and `index` the entry to prepare, so
// each job works on its own entry.
void PrepareParallelEntry(void* userData, unsigned index)
{
    GetDirectorManager().PrepareEntry(*static_cast<dynamic_array<DirectorGraphEntry>*>(userData), int(index));
}

// Read by all jobs of one AdvanceGraphs call. When `byMode` is false each graph gets `deltaTime`
// whatever its time mode, and `unscaledDeltaTime` is not used.
struct AdvanceJobData
{
    DirectorGraph** graphs;
    float deltaTime;
    float unscaledDeltaTime;
    bool byMode;
};

void AdvanceGraphJob(void* userData, unsigned index)
{
    const AdvanceJobData& data = *static_cast<AdvanceJobData*>(userData);
    DirectorGraph& graph = *data.graphs[index];
    float delta = data.deltaTime;
    if (data.byMode)
    {
        // Mode 2 takes the unscaled delta, modes 0 and 1 the scaled one, and any higher mode gets
        // 0, which leaves the time still while the frame counter goes on.
        delta = graph.timeMode == DirectorGraph::kTimeModeUnscaledDeltaTime ? data.unscaledDeltaTime
                : graph.timeMode <= DirectorGraph::kTimeModeDeltaTime       ? data.deltaTime
                                                                            : 0.0f;
    }
    DirectorGraph::Advance(graph, delta);
}

void DirectorAdvanceFrameGraphs()
{
    GetDirectorManager().AdvanceFrameGraphs();
}

void DirectorAdvanceFixedGraphs()
{
    GetDirectorManager().AdvanceFixedGraphs();
}

// The hooks are called without arguments, so each stage number is baked into a function of its
// own.
template<int Stage>
void DirectorRunStage()
{
    GetDirectorManager().RunStage(Stage);
}

// Looks the manager up without creating it, so a scene change does not build one just to clear it.
void ClearDirectorManager()
{
    if (DirectorManager* manager = GetDirectorManagerIfCreated())
        manager->Clear();
}

void CreateDirectorManagerAtStartup(void*)
{
    GetDirectorManager();
}

void DestroyDirectorManagerAtCleanup(void*)
{
    DestroyDirectorManager();
}

const StartupCleanupRegistration gDirectorManagerStartup(&CreateDirectorManagerAtStartup,
                                                         &DestroyDirectorManagerAtCleanup);

// The nine player-loop slots the manager fills while it exists.
constexpr PlayerLoopHooks::Hook PlayerLoopHooks::*kDirectorHooks[] = {
    &PlayerLoopHooks::DirectorPrepareFrameHook, &PlayerLoopHooks::DirectorFixedStepHook,
    &PlayerLoopHooks::DirectorPhase0Hook,       &PlayerLoopHooks::DirectorPhase1Hook,
    &PlayerLoopHooks::DirectorPhase2Hook,       &PlayerLoopHooks::DirectorPhase3Hook,
    &PlayerLoopHooks::DirectorPhase4Hook,       &PlayerLoopHooks::DirectorPhase5Hook,
    &PlayerLoopHooks::DirectorPhase6Hook};
// Paired by index with kDirectorHooks, so both arrays must keep the same order. The assertion
// below checks only that their lengths match.
constexpr PlayerLoopHooks::Hook kDirectorHookFunctions[] = {
    &DirectorAdvanceFrameGraphs, &DirectorAdvanceFixedGraphs, &DirectorRunStage<0>,
    &DirectorRunStage<1>,        &DirectorRunStage<2>,        &DirectorRunStage<3>,
    &DirectorRunStage<4>,        &DirectorRunStage<5>,        &DirectorRunStage<6>};
static_assert(std::size(kDirectorHooks) == std::size(kDirectorHookFunctions));
} // namespace

DirectorGraph* DirectorGraph::Create()
{
    return NewWithLabel<DirectorGraph>(kMemDirector);
}

// Adds one root and player pair to the graph. The four arrays `players`, `outputIndices`, `roots`
// and `topologyHashes` grow together, and RegisterGraph reads them by the same index. Binding has
// to come before Register, which copies the pairs into the manager's lists.
void DirectorGraph::Bind(DirectorGraph& graph, Playable* root, DirectorPlayer* player, int outputIndex,
                         ScriptObject* playerData)
{
    if (root == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    Playable::Connect(root, PlayerOutputSentinel(), -1, -1);
    graph.players.push_back(player);
    // A negative index picks the root's last output: a root with one output gives 1 - 1 = 0.
    graph.outputIndices.push_back(outputIndex < 0 ? root->GetOutputCount() - 1 : outputIndex);
    graph.roots.push_back(root);
    graph.frameData.frameCounter = 0;
    graph.playerDataHandle = playerData != nullptr ? ScriptGCHandleNew(playerData) : 0;
    // This first walk already calls PrepareFrame, with frame counter 0. Its hash is the baseline
    // that PrepareEntry compares against, and its parallelSafe result decides which stage list the
    // entries join.
    const PlayableGraphVisitor visitor = PrepareGraph(graph, root);
    graph.frameData.parallelSafe = visitor.parallelSafe;
    graph.topologyHashes.push_back(visitor.topologyHash);
}

void DirectorGraph::Register(DirectorGraph& graph)
{
    if (graph.registered)
        return;
    graph.frameData.playerData = graph.playerDataHandle != 0 ? ScriptGCHandleTarget(graph.playerDataHandle) : nullptr;
    // A manual graph stays out of the manager's lists but still counts as registered, so that
    // Destroy will queue its record to be freed.
    if (graph.timeMode != kTimeModeManual)
        GetDirectorManager().RegisterGraph(graph);
    graph.registered = true;
}

// Only queues the removal: the manager's lists hold the graph until the next drain, although
// `registered` turns false at once.
void DirectorGraph::Unregister(DirectorGraph& graph)
{
    if (!graph.registered)
        return;
    GetDirectorManager().PushGraphToUnregister(graph);
    graph.registered = false;
}

void DirectorGraph::Destroy(DirectorGraph& graph)
{
    // Must be set before the graph is queued, because the drain reads it to decide whether to free
    // the record. The caller must not use the graph after this call.
    graph.destroyRequested = true;
    if (graph.playerDataHandle != 0)
        ScriptGCHandleFree(graph.playerDataHandle);
    graph.playerDataHandle = 0;
    Unregister(graph);
}

// Moves the clock by one step and clears the change flags of the step before. With time 2.0 and
// delta 0.5, previousTime becomes 2.0 and time 2.5.
void DirectorGraph::Advance(DirectorGraph& graph, float delta)
{
    DirectorFrameData& frame = graph.frameData;
    frame.changeFlags = 0;
    frame.timeScale = GetTimeManager().GetTimeScale();
    ++frame.frameCounter;
    frame.previousTime = frame.time;
    frame.time += delta;
}

void DirectorGraph::SetTimeMode(DirectorGraph& graph, int mode)
{
    // Leaves `registered` as it is, so a later Destroy still queues the record. For a graph the
    // manager does not hold, the call returns without doing anything.
    if (mode == kTimeModeManual)
        GetDirectorManager().UnregisterGraph(graph);
    graph.timeMode = mode;
}

// The stage must not change while registered, because UnregisterGraph uses it to find the lists
// that hold the graph's entries.
void DirectorGraph::SetStage(DirectorGraph& graph, int stage)
{
    if (graph.registered || graph.stage == stage)
        return;
    graph.stage = stage;
}

DirectorManager::DirectorManager()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (size_t i = 0; i < std::size(kDirectorHooks); ++i)
        hooks.*kDirectorHooks[i] = kDirectorHookFunctions[i];
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.oldSceneObjectsGone.Register(&ClearDirectorManager);
    callbacks.exitPlayMode.Register(&ClearDirectorManager);
}

DirectorManager::~DirectorManager()
{
    // Graph records waiting to be freed go first. Clear then deletes the script playables, whose
    // nodes return to the pool, so the pool has to be destroyed after it.
    DrainUnregisterStack();
    Clear();
    DestroyPlayableNodePool();
    // A hook or callback left behind would build a new manager in the next
    // frame or scene change.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (size_t i = 0; i < std::size(kDirectorHooks); ++i)
    {
        // Clears a slot only if it still holds this manager's function, so a hook installed by
        // other code stays.
        if (hooks.*kDirectorHooks[i] == kDirectorHookFunctions[i])
            hooks.*kDirectorHooks[i] = nullptr;
    }
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.oldSceneObjectsGone.Unregister(&ClearDirectorManager);
    callbacks.exitPlayMode.Unregister(&ClearDirectorManager);
}

void DirectorManager::PushGraphToUnregister(DirectorGraph& graph)
{
    PushPointer(gGraphsToUnregister, &graph);
}

void DirectorManager::PushCreatedPlayable(Playable& playable)
{
    PushPointer(gCreatedPlayables, &playable);
}

void DirectorManager::PushPlayableToDestroy(Playable& playable)
{
    PushPointer(gPlayablesToDestroy, &playable);
}

// Files the graph under one clock list and each of its players under a preparation list and the
// callback groups. Preparation uses the graph's own stage, while callbacks use the stage the
// player asks for, so the two can differ. Both stages index arrays of kStageCount and must lie in
// 0 to 6.
void DirectorManager::RegisterGraph(DirectorGraph& graph)
{
    (graph.stage == kFixedStage ? m_FixedTimeGraphs : m_FrameTimeGraphs).push_back(&graph);
    dynamic_array<PlayerLoopCallback> callbacks;
    for (size_t j = 0; j < graph.players.size(); ++j)
    {
        const DirectorGraphEntry entry{&graph, graph.players[j], graph.outputIndices[j], graph.roots[j],
                                       graph.topologyHashes[j]};
        (graph.frameData.parallelSafe ? m_ParallelEntries : m_MainThreadEntries)[graph.stage].push_back(entry);
        callbacks.clear();
        graph.players[j]->GetPlayerLoopCallbacks(callbacks);
        for (const PlayerLoopCallback& callback : callbacks)
        {
            dynamic_array<StageCallbackGroup>& groups = m_StageGroups[callback.stage];
            StageCallbackGroup* group = nullptr;
            for (StageCallbackGroup& candidate : groups)
            {
                if (candidate.function == callback.function)
                    group = &candidate;
            }
            if (group == nullptr)
            {
                groups.push_back(StageCallbackGroup{callback.function, dynamic_array<DirectorGraphEntry>()});
                // Taken after the push, since growing the array may move the groups.
                group = &groups.back();
            }
            group->entries.push_back(entry);
        }
    }
}

// Takes the graph out of the lists at once. A graph that is in neither clock list has no entries,
// so a second call for it returns early. Groups left empty are kept, and their function is still
// called with an empty list.
void DirectorManager::UnregisterGraph(DirectorGraph& graph)
{
    const bool inFrameTime = RemoveSwapLast(m_FrameTimeGraphs, &graph);
    const bool inFixedTime = RemoveSwapLast(m_FixedTimeGraphs, &graph);
    if (!inFrameTime && !inFixedTime)
        return;
    RemoveGraphEntries(m_MainThreadEntries[graph.stage], &graph);
    RemoveGraphEntries(m_ParallelEntries[graph.stage], &graph);
    for (dynamic_array<StageCallbackGroup>& groups : m_StageGroups)
    {
        for (StageCallbackGroup& group : groups)
            RemoveGraphEntries(group.entries, &graph);
    }
}

void DirectorManager::DrainUnregisterStack()
{
    DrainStack<DirectorGraph>(gGraphsToUnregister, [this](DirectorGraph& graph) {
        UnregisterGraph(graph);
        if (graph.destroyRequested)
            FreeGraph(&graph);
    });
}

// Created playables are added before destroyed ones are removed. One that was created and
// destroyed between two drains would otherwise stay in m_ScriptPlayables as a dangling pointer.
void DirectorManager::DrainPlayableStacks()
{
    DrainStack<Playable>(gCreatedPlayables, [this](Playable& playable) { m_ScriptPlayables.push_back(&playable); });
    DrainStack<Playable>(gPlayablesToDestroy, [this](Playable& playable) {
        RemoveSwapLast(m_ScriptPlayables, &playable);
        // Frees the script handle, which the destructor does not do.
        playable.ReleaseResources();
        DeleteWithLabel(&playable, kMemDirector);
    });
}

// Graphs are drained before playables, so a graph queued along with its root loses its entries
// before the root is deleted. Preparation follows, and the callbacks come last.
void DirectorManager::RunStage(int stage)
{
    DrainUnregisterStack();
    DrainPlayableStacks();
    dynamic_array<DirectorGraphEntry>& parallel = m_ParallelEntries[stage];
    JobFence fence;
    if (!parallel.empty())
        ScheduleJobForEach(fence, &PrepareParallelEntry, &parallel, int(parallel.size()), nullptr);
    dynamic_array<DirectorGraphEntry>& mainThread = m_MainThreadEntries[stage];
    // Runs on the calling thread while the parallel entries are prepared in jobs.
    for (size_t i = 0; i < mainThread.size(); ++i)
        PrepareEntry(mainThread, int(i));
    // The stage callbacks read what preparation wrote, so all jobs must have finished by here.
    SyncJobFence(fence);
    for (StageCallbackGroup& group : m_StageGroups[stage])
        group.function(group.entries);
}

// Runs the PrepareFrame walk and compares its hash with the stored one. On a difference the player
// is told once, because the new hash is then stored. For parallel entries this happens inside a
// job, so OnGraphTopologyChanged must be able to run there.
void DirectorManager::PrepareEntry(dynamic_array<DirectorGraphEntry>& entries, int index)
{
    DirectorGraphEntry& entry = entries[index];
    DirectorFrameData& frameData = entry.graph->frameData;
    const PlayableGraphVisitor visitor = PrepareGraph(*entry.graph, entry.root);
    if (visitor.topologyHash == entry.topologyHash)
        return;
    frameData.changeFlags |= DirectorFrameData::kTopologyChanged;
    entry.player->OnGraphTopologyChanged(frameData, entry.root, entry.outputIndex);
    entry.topologyHash = visitor.topologyHash;
}

void DirectorManager::AdvanceGraphs(dynamic_array<DirectorGraph*>& graphs, float deltaTime, float unscaledDeltaTime,
                                    bool byMode)
{
    if (graphs.empty())
        return;
    AdvanceJobData data{graphs.data(), deltaTime, unscaledDeltaTime, byMode};
    JobFence fence;
    ScheduleJobForEach(fence, &AdvanceGraphJob, &data, int(graphs.size()), nullptr);
    // `data` lives on this stack frame and the jobs point to it, so the function must wait before
    // it returns.
    SyncJobFence(fence);
}

void DirectorManager::AdvanceFrameGraphs()
{
    // Comes before the early return, so the node pool is refilled even when no graph runs on frame
    // time.
    RefillPlayableNodePool();
    if (m_FrameTimeGraphs.empty())
        return;
    const TimeManager& time = GetTimeManager();
    AdvanceGraphs(m_FrameTimeGraphs, time.GetDeltaTime(), float(time.GetUnscaledDeltaTime()), true);
}

void DirectorManager::AdvanceFixedGraphs()
{
    AdvanceGraphs(m_FixedTimeGraphs, GetTimeManager().GetFixedDeltaTime(), 0.0f, false);
}

// Unregisters at once the frame-time graphs that serve only this player. A graph with two or more
// players stays.
void DirectorManager::RemovePlayer(DirectorPlayer& player)
{
    for (size_t i = 0; i < m_FrameTimeGraphs.size();)
    {
        DirectorGraph& graph = *m_FrameTimeGraphs[i];
        const bool bound = std::find(graph.players.begin(), graph.players.end(), &player) != graph.players.end();
        if (bound && graph.players.size() < 2)
            UnregisterGraph(graph); // swaps the last graph into slot i
        else
            ++i;
    }
}

void DirectorManager::Clear()
{
    // The stored indices point into the callback table, so both are emptied together.
    m_ScriptClassIndices.clear();
    m_CallbackTable.clear();
    for (Playable* playable : m_ScriptPlayables)
    {
        playable->DetachScriptObject();
        // Queued instead of deleted here because the drain removes entries from m_ScriptPlayables,
        // which this loop is still walking.
        PushPlayableToDestroy(*playable);
    }
    DrainPlayableStacks();
}

// Returns a 1-based index into the callback table, or kNoScriptCallbacks for a class with none of
// the four methods. Both results are cached, so the method search is not repeated for a class
// already seen.
int16_t DirectorManager::GetScriptCallbacksIndex(ScriptClass* scriptClass)
{
    if (auto found = m_ScriptClassIndices.find(scriptClass); found != m_ScriptClassIndices.end())
        return found->second;
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    ScriptClass* playableClass = common != nullptr ? common->playable : nullptr;
    ScriptClass* normalised = ScriptClassFirstNonGeneric(scriptClass, playableClass);
    if (auto found = m_ScriptClassIndices.find(normalised); found != m_ScriptClassIndices.end())
        return found->second;
    // The order must match PlayableScriptCallback, whose values index `methods`.
    static const char* const kCallbackNames[kPlayableScriptCallbackCount] = {"PrepareFrame", "ProcessFrame",
                                                                             "OnSetTime", "OnSetPlayState"};
    PlayableScriptCallbacks callbacks;
    bool any = false;
    for (int i = 0; i < kPlayableScriptCallbackCount; ++i)
    {
        callbacks.methods[i] = ScriptClassFindMethodBelow(kCallbackNames[i], scriptClass, playableClass);
        any = any || bool(callbacks.methods[i]);
    }
    if (!any)
    {
        m_ScriptClassIndices[scriptClass] = Playable::kNoScriptCallbacks;
        return Playable::kNoScriptCallbacks;
    }
    m_CallbackTable.push_back(callbacks);
    // The size after the push is the 1-based index: the first class gets 1, and GetScriptCallbacks
    // subtracts 1 to read slot 0.
    const int16_t index = int16_t(m_CallbackTable.size());
    m_ScriptClassIndices[scriptClass] = index;
    return index;
}

// Creation takes no lock, so the first call must not race with another. The startup registration
// above makes that call early.
DirectorManager& GetDirectorManager()
{
    if (gDirectorManager == nullptr)
        gDirectorManager = NewWithLabel<DirectorManager>(kMemDirector);
    return *gDirectorManager;
}

DirectorManager* GetDirectorManagerIfCreated()
{
    return gDirectorManager;
}

void DestroyDirectorManager()
{
    DirectorManager* manager = gDirectorManager;
    // Cleared before the delete, so GetDirectorManagerIfCreated returns null while the destructor
    // runs.
    gDirectorManager = nullptr;
    DeleteWithLabel(manager, kMemDirector);
}
