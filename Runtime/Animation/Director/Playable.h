#pragma once

#include "Platform/Moxtar/Object.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/AtomicContainers.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class DirectorPlayer;
class Playable;
struct DirectorFrameData;

// One port: its weight and the playable on its other side (null when empty).
struct PlayableConnection
{
    float weight;
    Playable* playable;
};

// The reserved output target that marks an output feeding a player; never
// dereferenced and never counted as a playable.
inline Playable* PlayerOutputSentinel()
{
    return reinterpret_cast<Playable*>(uintptr_t(2));
}

// True for a playable that can be called: neither null nor the sentinel.
inline bool IsRealPlayable(const Playable* playable)
{
    return playable != nullptr && playable != PlayerOutputSentinel();
}

// The port storage of one playable, recycled through the node pool. The
// link heads the record so that the pool's free stacks hold the node itself.
struct alignas(16) PlayableNode
{
    static constexpr int kSizeClassCount = 5;

    AtomicNode link;
    dynamic_array<PlayableConnection> inputs;
    dynamic_array<PlayableConnection> outputs;
    int sizeClass = 0;
};

// Ports of five fixed capacities (4 << size class), kept on lock-free free
// stacks; a class that ran dry is refilled ahead of time at the frame start.
struct PlayableNodePool
{
    float ratio = 1.0f;
    std::atomic<int> depleted{0};
    std::atomic<int> allocated[PlayableNode::kSizeClassCount] = {};
    std::atomic<int> inUse[PlayableNode::kSizeClassCount] = {};
    AtomicStack freeNodes[PlayableNode::kSizeClassCount];
};

PlayableNodePool& GetPlayableNodePool();
PlayableNode* GetPlayableNode(int sizeClass);
void ReleasePlayableNode(PlayableNode* node);
// Replaces the node by one of the next class (or doubles the largest class in place).
PlayableNode* GrowPlayableNode(PlayableNode* node);
// For every depleted class with an empty free stack: allocated × ratio new nodes.
void RefillPlayableNodePool();
// Frees every node on the free stacks and zeroes the counts.
void DestroyPlayableNodePool();

// The frame block every PrepareFrame and ProcessFrame receives.
struct DirectorFrameData
{
    enum ChangeFlags : uint32_t
    {
        kTopologyChanged = 1u << 0,
    };

    uint32_t frameCounter = 0;
    double time = 0.0;
    double previousTime = 0.0;
    // The time manager's, copied at every advance; 0 before the first.
    float timeScale = 0.0f;
    bool parallelSafe = true;
    uint32_t changeFlags = 0;
    ScriptObject* playerData = nullptr;
};

// What the script side's "FrameData" holds, in its field order.
struct ScriptFrameData
{
    uint32_t frameCounter;
    double time;
    double previousTime;
    float timeScale;
};

// The script "Playable" keeps the address of its native playable in its
// first field, right after the object header.
inline void SetPlayableScriptObjectNativePointer(ScriptObject* object, Playable* playable)
{
    *reinterpret_cast<Playable**>(reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize) = playable;
}
inline Playable* PlayableScriptObjectNativePointer(ScriptObject* object)
{
    return *reinterpret_cast<Playable**>(reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize);
}

// A node of a graph evaluated once per frame for a player: input ports with
// weights, one output port, a time and a play state, and optionally a script
// object whose "PrepareFrame", "ProcessFrame", "OnSetTime" and
// "OnSetPlayState" it calls.
class Playable
{
public:
    enum PlayState
    {
        kPaused = 0,
        kPlaying = 1,
    };
    static constexpr int16_t kNoScriptCallbacks = -1;
    static constexpr int16_t kScriptCallbacksUnresolved = 0;

    // With a script class: an instance of it (its constructor not run) kept
    // alive by a GC handle, announced to the director manager; without: none.
    explicit Playable(ScriptClass* scriptClass = nullptr);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool CanPrepareInParallel() const { return m_ScriptCallbacksIndex == kNoScriptCallbacks; }
    virtual void PrepareFrame(const DirectorFrameData& frameData);
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(int state);
    virtual int GetPlayState() const { return m_PlayState; }
    // Forwarded to every input; nothing in the engine sends it.
    virtual void Notify(void* first, void* second);
    virtual void ProcessFrame(int outputIndex, const DirectorFrameData& frameData, DirectorPlayer* player);
    virtual void ReleaseResources();
    virtual bool SetInputConnection(Playable* playable, int index);
    virtual bool SetOutputConnection(Playable* playable, int index);

    // Connects source's output to target's input; -1 appends. Refuses a
    // connection that would close a cycle.
    static bool Connect(Playable* source, Playable* target, int sourceOutputIndex, int targetInputIndex);
    static void DisconnectInput(Playable* playable, int index);
    static void SetInputWeight(Playable* playable, int index, float weight);
    static float GetInputWeight(const Playable* playable, int index);

    int GetInputCount() const { return int(m_Node->inputs.size()); }
    int GetOutputCount() const { return int(m_Node->outputs.size()); }
    const PlayableConnection& GetInput(int index) const { return m_Node->inputs[index]; }
    const PlayableConnection& GetOutput(int index) const { return m_Node->outputs[index]; }
    int GetNodeCapacity() const { return int(m_Node->inputs.capacity()); }
    ScriptObject* GetScriptObject() const { return m_ScriptObject; }
    int16_t GetScriptCallbacksIndex() const { return m_ScriptCallbacksIndex; }
    // The script object's link back to this playable is cut (the director
    // manager's clear) and the object forgotten.
    void DetachScriptObject();

protected:
    // Calls `function` on every input port that holds a playable, in port
    // order. A port may hold the player-output sentinel, which is never
    // called: it is not a playable.
    template<class Function>
    void ForEachInput(Function function) const
    {
        for (const PlayableConnection& input : m_Node->inputs)
        {
            if (IsRealPlayable(input.playable))
                function(*input.playable);
        }
    }

private:
    // The script method of one callback (PlayableScriptCallback), or null
    // when the playable has no script callbacks or its class lacks this one.
    const ScriptMethodRef* FindScriptCallback(int callback) const;
    void InvokeFrameCallback(const ScriptMethodRef& method, const DirectorFrameData& frameData,
                             ScriptObject* playerData);

    ScriptObject* m_ScriptObject = nullptr;
    PlayableNode* m_Node = nullptr;
    int m_PlayState = kPlaying;
    int16_t m_ScriptCallbacksIndex = kNoScriptCallbacks;
    ScriptGCHandle m_ScriptHandle = 0;
};

// The depth-first walk of a graph. `function` is called for every playable
// reached with a positive weight; the topology hash records which playable
// sits at which input port of every visited node, weights apart.
struct PlayableGraphVisitor
{
    typedef void (*Function)(void* context, Playable& playable, Playable* parent, void* a, intptr_t b, intptr_t c);

    Function function = nullptr;
    bool parallelSafe = true;
    uint64_t topologyHash = 0;
    bool visitPlayingInputs = false;
};

void VisitPlayableGraph(PlayableGraphVisitor& visitor, void* context, Playable* playable, Playable* parent, void* a,
                        intptr_t b, intptr_t c, float weight);
