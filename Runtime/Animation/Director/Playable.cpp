/*
 * Implements the playables that make up a graph: their connections, their script callbacks and the
 * recursive walk used to prepare and process them. Each playable keeps its inputs and outputs in a
 * node borrowed from a shared pool sorted by size class. A node moves up a class when its inputs
 * run out of room and returns to the pool when the playable dies. Connect refuses cycles, which
 * VisitPlayableGraph relies on to end. Script playables also report to the manager, which holds
 * their callback table.
 */
#include "Runtime/Animation/Director/Playable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

#include <bit>

namespace
{
PlayableNodePool gPlayableNodePool;

constexpr int kLargestSizeClass = PlayableNode::kSizeClassCount - 1;
constexpr uint64_t kTopologyHashFactor = 0x106689D45497FDB5ull;

PlayableNode* NewPlayableNode(int sizeClass)
{
    PlayableNode* node = NewWithLabel<PlayableNode>(kMemDirector);
    node->sizeClass = sizeClass;
    // Room doubles with each class: 4 connections for class 0, 8 for class 1, 16 for class 2.
    node->inputs.reserve(size_t(4) << sizeClass);
    node->outputs.reserve(size_t(4) << sizeClass);
    return node;
}

// True when `target` is `source` or one of the playables that feed it.
bool FeedsFrom(const Playable& source, const Playable* target)
{
    if (&source == target)
        return true;
    for (int i = 0; i < source.GetInputCount(); ++i)
    {
        const Playable* input = source.GetInput(i).playable;
        if (IsRealPlayable(input) && FeedsFrom(*input, target))
            return true;
    }
    return false;
}
} // namespace

PlayableNodePool& GetPlayableNodePool()
{
    return gPlayableNodePool;
}

PlayableNode* GetPlayableNode(int sizeClass)
{
    PlayableNodePool& pool = gPlayableNodePool;
    pool.inUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    // The stack holds pointers to `link`, so this cast needs `link` to be the first member of
    // PlayableNode.
    auto* node = reinterpret_cast<PlayableNode*>(pool.freeNodes[sizeClass].Pop());
    if (node == nullptr)
    {
        pool.allocated[sizeClass].fetch_add(1, std::memory_order_relaxed);
        int expected = 0;
        // Tells RefillPlayableNodePool that some class ran dry. If the flag is already 1 the
        // exchange changes nothing.
        pool.depleted.compare_exchange_strong(expected, 1);
        node = NewPlayableNode(sizeClass);
    }
    // A recycled node still holds the connections of its former owner.
    node->inputs.clear();
    node->outputs.clear();
    return node;
}

// Returns the node to the free list of its own class without deleting it. Another playable may
// take it at once, so the caller must not touch it again.
void ReleasePlayableNode(PlayableNode* node)
{
    gPlayableNodePool.inUse[node->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    gPlayableNodePool.freeNodes[node->sizeClass].Push(&node->link);
}

// The caller must replace its pointer with the result, because the old node goes back to the pool.
// A node of the largest class has no bigger one to move to, so it doubles its arrays in place and
// is returned itself.
PlayableNode* GrowPlayableNode(PlayableNode* node)
{
    if (node->sizeClass == kLargestSizeClass)
    {
        node->inputs.reserve(node->inputs.capacity() * 2);
        node->outputs.reserve(node->outputs.capacity() * 2);
        return node;
    }
    PlayableNode* grown = GetPlayableNode(node->sizeClass + 1);
    grown->inputs.assign(node->inputs.begin(), node->inputs.end());
    grown->outputs.assign(node->outputs.begin(), node->outputs.end());
    ReleasePlayableNode(node);
    return grown;
}

// Called from the frame advance. For each class that has been used and has no free node left, it
// adds a share of the number allocated so far, so later requests can pop a node instead of
// allocating one.
void RefillPlayableNodePool()
{
    PlayableNodePool& pool = gPlayableNodePool;
    if (pool.depleted.load(std::memory_order_acquire) == 0)
        return;
    for (int sizeClass = 0; sizeClass < PlayableNode::kSizeClassCount; ++sizeClass)
    {
        const int allocated = pool.allocated[sizeClass].load(std::memory_order_relaxed);
        if (allocated < 1)
            continue;
        // The stacks have no emptiness test: a node taken to look is put back.
        if (AtomicNode* top = pool.freeNodes[sizeClass].Pop())
        {
            pool.freeNodes[sizeClass].Push(top);
            continue;
        }
        // Truncates, so a small class may gain nothing: with a ratio of 0.25, 10 allocated nodes
        // add 2 and 3 add none.
        const int count = int(float(allocated) * pool.ratio);
        for (int i = 0; i < count; ++i)
            pool.freeNodes[sizeClass].Push(&NewPlayableNode(sizeClass)->link);
        pool.allocated[sizeClass].fetch_add(count, std::memory_order_relaxed);
    }
    pool.depleted.store(0, std::memory_order_release);
}

// Deletes the free nodes only. Nodes still held by playables are not reached, so playables should
// be destroyed first.
void DestroyPlayableNodePool()
{
    PlayableNodePool& pool = gPlayableNodePool;
    for (int sizeClass = 0; sizeClass < PlayableNode::kSizeClassCount; ++sizeClass)
    {
        AtomicNode* link = pool.freeNodes[sizeClass].PopAll();
        while (link != nullptr)
        {
            // `link` is part of the node being deleted, so the next pointer has to be read first.
            AtomicNode* next = link->Next();
            DeleteWithLabel(reinterpret_cast<PlayableNode*>(link), kMemDirector);
            link = next;
        }
        pool.allocated[sizeClass].store(0, std::memory_order_relaxed);
        pool.inUse[sizeClass].store(0, std::memory_order_relaxed);
    }
    pool.depleted.store(0, std::memory_order_relaxed);
}

Playable::Playable(ScriptClass* scriptClass) : m_Node(GetPlayableNode(0))
{
    // A new playable has one empty output, which is the port that index -1 selects in
    // SetOutputConnection.
    m_Node->outputs.push_back(PlayableConnection{0.0f, nullptr});
    if (scriptClass == nullptr)
        return;
    m_ScriptObject = ScriptObjectNew(scriptClass);
    SetPlayableScriptObjectNativePointer(m_ScriptObject, this);
    m_ScriptHandle = ScriptGCHandleNew(m_ScriptObject);
    DirectorManager& manager = GetDirectorManager();
    // Puts the playable on the manager's list at the next drain, which is how Clear reaches it.
    // Playables without a script class are not listed.
    manager.PushCreatedPlayable(*this);
    m_ScriptCallbacksIndex = manager.GetScriptCallbacksIndex(scriptClass);
}

Playable::~Playable()
{
    ReleasePlayableNode(m_Node);
}

// Clears the script object's pointer back to this playable, so that it does not outlive the native
// side.
void Playable::DetachScriptObject()
{
    if (m_ScriptObject != nullptr)
        SetPlayableScriptObjectNativePointer(m_ScriptObject, nullptr);
}

// Returns null both for a class without callbacks and for a class that lacks this one. Table
// indices start at 1, so anything lower means there is no table entry.
const ScriptMethodRef* Playable::FindScriptCallback(int callback) const
{
    if (m_ScriptCallbacksIndex < 1)
        return nullptr;
    const ScriptMethodRef& method = GetDirectorManager().GetScriptCallbacks(m_ScriptCallbacksIndex).methods[callback];
    return method ? &method : nullptr;
}

void Playable::InvokeFrameCallback(const ScriptMethodRef& method, const DirectorFrameData& frameData,
                                   ScriptObject* playerData)
{
    ScriptFrameData data{frameData.frameCounter, frameData.time, frameData.previousTime, frameData.timeScale};
    ScriptingInvocation invocation(method);
    invocation.m_Object = m_ScriptObject;
    invocation.m_Arguments.AddStruct(&data);
    // The player data is passed only to methods that declare a second parameter.
    if (ScriptMethodParameterCount(method.method) > 1)
        invocation.m_Arguments.AddObject(playerData);
    invocation.InvokeDiscardingException();
}

void Playable::PrepareFrame(const DirectorFrameData& frameData)
{
    if (const ScriptMethodRef* method = FindScriptCallback(kPlayablePrepareFrame))
        InvokeFrameCallback(*method, frameData, nullptr);
}

void Playable::ProcessFrame(int, const DirectorFrameData& frameData, DirectorPlayer*)
{
    // A playable whose index is still unresolved is looked up here from its object's class, and
    // the index is kept for later frames.
    if (m_ScriptCallbacksIndex == kScriptCallbacksUnresolved && m_ScriptObject != nullptr)
        m_ScriptCallbacksIndex = GetDirectorManager().GetScriptCallbacksIndex(ScriptObjectClass(m_ScriptObject));
    if (const ScriptMethodRef* method = FindScriptCallback(kPlayableProcessFrame))
        InvokeFrameCallback(*method, frameData, frameData.playerData);
}

// Calls the script's OnSetTime, if the class has callbacks, and then passes the time on to the
// inputs. A class that has other callbacks but not this one ends the walk here, so its inputs are
// not told. Scripts receive the time as a float.
void Playable::SetTime(double time)
{
    if (m_ScriptCallbacksIndex >= 1)
    {
        const ScriptMethodRef* method = FindScriptCallback(kPlayableOnSetTime);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(*method);
        invocation.m_Object = m_ScriptObject;
        invocation.m_Arguments.AddFloat(float(time));
        invocation.InvokeDiscardingException();
    }
    ForEachInput([time](Playable& input) { input.SetTime(time); });
}

void Playable::SetPlayState(int state)
{
    // Stored before the script call, so GetPlayState already gives the new state inside the
    // callback. The state then travels to the inputs as in SetTime.
    m_PlayState = state;
    if (m_ScriptCallbacksIndex >= 1)
    {
        const ScriptMethodRef* method = FindScriptCallback(kPlayableOnSetPlayState);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(*method);
        invocation.m_Object = m_ScriptObject;
        invocation.m_Arguments.AddInt(state);
        invocation.InvokeDiscardingException();
    }
    ForEachInput([state](Playable& input) { input.SetPlayState(state); });
}

void Playable::Notify(void* first, void* second)
{
    ForEachInput([first, second](Playable& input) { input.Notify(first, second); });
}

void Playable::ReleaseResources()
{
    if (m_ScriptHandle != 0)
        ScriptGCHandleFree(m_ScriptHandle);
    // Zeroed so that a second call does not free the handle again.
    m_ScriptHandle = 0;
}

// Index -1 appends a new input with weight 1. Another index replaces the playable in an existing
// slot and keeps its weight. Fails when the index is out of range or the slot holds the player
// output sentinel.
bool Playable::SetInputConnection(Playable* playable, int index)
{
    dynamic_array<PlayableConnection>& inputs = m_Node->inputs;
    if (index == -1)
    {
        // Grows one step before the array is full: with a capacity of 4, the fourth input (3 + 1
        // >= 4) already moves to a larger node.
        if (inputs.size() + 1 >= inputs.capacity())
            m_Node = GrowPlayableNode(m_Node);
        // Read through m_Node again because `inputs` may refer to the node that was just released.
        m_Node->inputs.push_back(PlayableConnection{1.0f, playable});
        return true;
    }
    if (index < 0 || index >= int(inputs.size()) || inputs[index].playable == PlayerOutputSentinel())
        return false;
    inputs[index].playable = playable;
    return true;
}

bool Playable::SetOutputConnection(Playable* playable, int index)
{
    if (index == -1)
        index = 0;
    if (index < 0)
        return false;
    if (index >= int(m_Node->outputs.size()))
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableConnection& output = m_Node->outputs[index];
    if (IsRealPlayable(output.playable))
    {
        ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                           "Disconnect it first",
                           index)
                        .c_str());
        return false;
    }
    output.playable = playable;
    return true;
}

// Links both ends: the target's input slot first, then the source's output slot. A null source
// only writes null into the target's slot. If A feeds B, connecting B to an input of A is refused,
// since A is found among B's inputs; connecting a playable to itself is refused too.
bool Playable::Connect(Playable* source, Playable* target, int sourceOutputIndex, int targetInputIndex)
{
    // Walks and subtree destruction assume a graph without cycles.
    if (source != nullptr && IsRealPlayable(target) && FeedsFrom(*source, target))
    {
        ErrorString("Cannot connect a playable to the input of a playable that feeds it: the graph would have a "
                    "cycle.");
        return false;
    }
    if (IsRealPlayable(target) && !target->SetInputConnection(source, targetInputIndex))
        return false;
    return source == nullptr || source->SetOutputConnection(target, sourceOutputIndex);
}

void Playable::DisconnectInput(Playable* playable, int index)
{
    if (playable == nullptr)
        return;
    dynamic_array<PlayableConnection>& inputs = playable->m_Node->inputs;
    if (index < 0 || index >= int(inputs.size()))
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    Playable* input = inputs[index].playable;
    if (IsRealPlayable(input) && input->GetOutputCount() > 0)
        input->m_Node->outputs[0].playable = nullptr;
    // The slot stays in place with its weight, so the other inputs keep their indices.
    inputs[index].playable = nullptr;
}

void Playable::SetInputWeight(Playable* playable, int index, float weight)
{
    if (weight < 0.0f || index < 0 || index >= playable->GetInputCount())
        return;
    playable->m_Node->inputs[index].weight = weight;
}

float Playable::GetInputWeight(const Playable* playable, int index)
{
    // Returns -1 for a missing input. SetInputWeight ignores negative weights, so this cannot be
    // mistaken for one set there.
    if (index < 0 || index >= playable->GetInputCount())
        return -1.0f;
    return playable->m_Node->inputs[index].weight;
}

void VisitPlayableGraph(PlayableGraphVisitor& visitor, void* context, Playable* playable, Playable* parent, void* a,
                        intptr_t b, intptr_t c, float weight)
{
    if (playable == nullptr)
        return;
    // Only the root call has no parent, so the results are reset once per walk.
    if (parent == nullptr)
    {
        visitor.topologyHash = 0;
        visitor.parallelSafe = true;
    }
    if (visitor.parallelSafe && !playable->CanPrepareInParallel())
        visitor.parallelSafe = false;
    if (weight > 0.0f)
        visitor.function(context, *playable, parent, a, b, c);
    for (int k = 0; k < playable->GetInputCount(); ++k)
    {
        const PlayableConnection input = playable->GetInput(k);
        const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(input.playable)) * kTopologyHashFactor;
        // The rotation depends on the slot (1 bit for input 0, 2 for input 1), so swapping two
        // inputs changes the hash. An empty slot adds nothing, as its product is 0.
        visitor.topologyHash ^= std::rotl(h, (k + 1) % 64);
        if (!IsRealPlayable(input.playable))
            continue;
        // With the flag set, playing inputs are entered even at weight 0. Other inputs need a
        // positive weight, and those not entered leave their own inputs out of the hash.
        if (visitor.visitPlayingInputs && input.playable->GetPlayState() == Playable::kPlaying)
            VisitPlayableGraph(visitor, context, input.playable, playable, a, b, c, input.weight * weight);
        else if (input.weight > 0.0f)
            VisitPlayableGraph(visitor, context, input.playable, playable, a, b, c, input.weight * weight);
    }
}
