#pragma once

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeMacros.h"

class DirectorPlayer;
struct DirectorGraph;

// One work item of a stage: a bound root of a graph and the player it feeds.
struct DirectorGraphEntry
{
    DirectorGraph* graph;
    DirectorPlayer* player;
    int outputIndex;
    Playable* root;
    // Kept only in the stage lists, where it detects topology changes.
    uint64_t topologyHash;
};

typedef void (*StageCallbackFunction)(dynamic_array<DirectorGraphEntry>& entries);

// A player's work at one stage; players with the same function share one group.
struct PlayerLoopCallback
{
    StageCallbackFunction function;
    int stage;
};

// A component that plays one graph of playables. Abstract: the Animator is
// its concrete class.
class DirectorPlayer : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(DirectorPlayer)
    DECLARE_OBJECT_SERIALIZE()

    static constexpr int kDefaultUpdateStage = 2;

    explicit DirectorPlayer(MemoryLabel label) : Behaviour(label) {}

    int GetClassID() const override { return kClassID; }
    // Leaves the manager and frees the graph.
    void CleanupBeforeDelete() override;
    // A player is never in a behaviour manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // By default one ProcessFrame pass at stage 2.
    virtual void GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks);
    virtual void OnGraphTopologyChanged(DirectorFrameData& frameData, Playable* root, int outputIndex);
    // 0 or 1 the frame's delta time, 2 the unscaled one, 3 manual.
    virtual int GetTimeUpdateMode() const { return 1; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Stops, then plays a new graph from root (registered unless manual).
    virtual void Play(Playable* root, ScriptObject* playerData);
    virtual void Stop();
    virtual void ApplyUpdateStage();

    DirectorGraph* GetGraph() const { return m_Graph; }

    // A player stores nothing of its own; the Animator's fields follow these.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Behaviour::Serialize(transfer);
        transfer.Align();
    }

    // The default ProcessFrame pass: walks each entry's graph with ProcessFrame.
    static void ProcessFramePass(dynamic_array<DirectorGraphEntry>& entries);

protected:
    DirectorGraph* m_Graph = nullptr;
};
