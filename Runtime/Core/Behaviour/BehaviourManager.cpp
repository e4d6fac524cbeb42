#include "Runtime/Core/Behaviour/BehaviourManager.h"

#include "Runtime/Core/Behaviour/Behaviour.h"

namespace
{
// How many members ahead a run prefetches: far enough to cover a cache miss.
constexpr size_t kPrefetchDistance = 16;

BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& [order, lists] : m_Lists)
    {
        lists->m_Main.UnlinkAll();
        lists->m_Pending.UnlinkAll();
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    std::unique_ptr<Lists>& lists = m_Lists[executionOrder];
    if (lists == nullptr)
        lists = std::make_unique<Lists>();
    lists->m_Pending.PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& [order, lists] : m_Lists)
        lists->m_Main.Append(lists->m_Pending);
}

template<class Call>
void BaseBehaviourManager::RunBehaviours(Call call)
{
    IntegrateLists();
    for (auto& [order, lists] : m_Lists)
    {
        // Each node goes back to the main list before its call, so a node
        // unlinked meanwhile (the member left) is simply not met. Entries are
        // never removed during a run, so the main list stays where it is.
        ListHead& main = lists->m_Main;
        std::vector<ListElement*>& lastRun = lists->m_LastRun;
        ListHead pending;
        pending.Append(main);
        size_t index = 0;
        while (!pending.IsEmpty())
        {
            if (index + kPrefetchDistance < lastRun.size())
                __builtin_prefetch(lastRun[index + kPrefetchDistance]);
            ListElement& node = pending.MoveFirstTo(main);
            if (index < lastRun.size())
                lastRun[index] = &node;
            else
                lastRun.push_back(&node);
            ++index;
            call(*static_cast<BehaviourListNode&>(node).GetData());
        }
        lastRun.resize(index);
    }
}

void BehaviourManager::Run()
{
    RunBehaviours([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedBehaviourManager::Run()
{
    RunBehaviours([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateBehaviourManager::Run()
{
    RunBehaviours([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

void UpdateManager::Run()
{
    RunBehaviours([](Behaviour& behaviour) { behaviour.Update(); });
}

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

void CreateBehaviourManagers()
{
    gBehaviourManager = new BehaviourManager();
    gFixedBehaviourManager = new FixedBehaviourManager();
    gLateBehaviourManager = new LateBehaviourManager();
    gUpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    delete gBehaviourManager;
    delete gFixedBehaviourManager;
    delete gLateBehaviourManager;
    delete gUpdateManager;
    gBehaviourManager = nullptr;
    gFixedBehaviourManager = nullptr;
    gLateBehaviourManager = nullptr;
    gUpdateManager = nullptr;
}
