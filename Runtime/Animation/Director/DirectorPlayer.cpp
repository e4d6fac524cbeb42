/*
 * Gives a component the means to play one graph at a time and supplies the default ProcessFrame
 * pass. Play builds a new graph record, binds and registers it. Stop and CleanupBeforeDelete hand
 * the record back to be freed later and drop the pointer.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Animation/Director/DirectorManager.h"

void DirectorPlayer::CleanupBeforeDelete()
{
    // Entries hold a raw pointer to this player and Destroy only queues the graph, so RemovePlayer
    // comes first.
    if (DirectorManager* manager = GetDirectorManagerIfCreated())
        manager->RemovePlayer(*this);
    if (m_Graph != nullptr)
        DirectorGraph::Destroy(*m_Graph);
    m_Graph = nullptr;
    Behaviour::CleanupBeforeDelete();
}

void DirectorPlayer::GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks)
{
    callbacks.push_back(PlayerLoopCallback{&DirectorPlayer::ProcessFramePass, kDefaultUpdateStage});
}

void DirectorPlayer::OnGraphTopologyChanged(DirectorFrameData&, Playable*, int) {}

void DirectorPlayer::SetTime(double time)
{
    if (m_Graph != nullptr)
        m_Graph->frameData.time = time;
}

double DirectorPlayer::GetTime() const
{
    return m_Graph != nullptr ? m_Graph->frameData.time : 0.0;
}

void DirectorPlayer::Play(Playable* root, ScriptObject* playerData)
{
    Stop();
    m_Graph = DirectorGraph::Create();
    // Mode and stage are set before Register, which reads both to choose the lists; SetStage would
    // be ignored afterwards.
    DirectorGraph::SetTimeMode(*m_Graph, GetTimeUpdateMode());
    ApplyUpdateStage();
    DirectorGraph::Bind(*m_Graph, root, this, -1, playerData);
    DirectorGraph::Register(*m_Graph);
}

void DirectorPlayer::Stop()
{
    if (m_Graph != nullptr)
        DirectorGraph::Destroy(*m_Graph);
    m_Graph = nullptr;
}

void DirectorPlayer::ApplyUpdateStage()
{
    if (m_Graph != nullptr)
        DirectorGraph::SetStage(*m_Graph, kDefaultUpdateStage);
}

// Handles the entries of all players that share this function. The walk passes the player and
// output index through its spare arguments.
void DirectorPlayer::ProcessFramePass(dynamic_array<DirectorGraphEntry>& entries)
{
    for (DirectorGraphEntry& entry : entries)
    {
        PlayableGraphVisitor visitor;
        visitor.function = [](void* context, Playable& playable, Playable*, void* player, intptr_t outputIndex,
                              intptr_t) {
            playable.ProcessFrame(int(outputIndex), *static_cast<DirectorFrameData*>(context),
                                  static_cast<DirectorPlayer*>(player));
        };
        VisitPlayableGraph(visitor, &entry.graph->frameData, entry.root, nullptr, entry.player, entry.outputIndex, 0,
                           1.0f);
    }
}
