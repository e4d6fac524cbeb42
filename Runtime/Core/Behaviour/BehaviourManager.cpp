#include "Runtime/Core/Behaviour/BehaviourManager.h"

#include "Runtime/Core/Behaviour/Behaviour.h"

namespace
{
// How many members ahead a run prefetches: far enough to cover a cache miss.
constexpr size_t kPrefetchDistance = 16;

// The pointer, which the compiler can no longer tell equal to any other, so
// that a node read through it is used as read, not replaced by an equal node
// read elsewhere.
template<class T>
T HideValue(T value)
{
    asm("" : "+r"(value));
    return value;
}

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

// The run walks the main list in place: the members before its cursor are
// the ones called, those after it the ones still to call. A member that
// leaves moves the cursor back past itself (ListElement::RemoveFromList) and
// members that join wait in the pending lists, so the list after the cursor
// is always what is left to call, in order. A run of the same manager
// started from a member's call first takes what is left of this walk aside
// into `rest` and points the cursor at `end`, which leads back to the head:
// it neither calls those members nor hands this walk the members it
// integrates, and this walk then calls the rest one by one, each going back
// to the main list before its call.
struct BaseBehaviourManager::Walk
{
    Walk(BaseBehaviourManager& manager, ListHead& main)
        : manager(manager), main(main), cursor{&main, t_ListWalkCursors}, outer(manager.m_Walk)
    {
        end.m_Next = &main;
        t_ListWalkCursors = &cursor;
        manager.m_Walk = this;
    }
    void TakeRestAside()
    {
        main.MoveTailTo(*cursor.at, rest);
        cursor.at = &end;
    }
    // A walk left by an exception leaves its rest where it came from.
    ~Walk()
    {
        main.Append(rest);
        manager.m_Walk = outer;
        t_ListWalkCursors = cursor.outer;
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    BaseBehaviourManager& manager;
    ListHead& main;
    ListWalkCursor cursor;
    ListHead rest;
    ListElement end;
    Walk* outer;
};

// The walk calls each member's frame function through its table as written:
// a guess at the target (the empty Behaviour::Update) would cost every
// member a comparison and two jumps, and is never right for the members
// that matter.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-devirtualize-speculatively")
#endif
template<class Call>
void BaseBehaviourManager::RunBehaviours(Call call)
{
    // Only the outermost run records the order in which it met the members:
    // a run started from a member's call leaves the arrays to it.
    const bool outermost = m_Walk == nullptr;
    if (!outermost)
        m_Walk->TakeRestAside();
    IntegrateLists();
    for (auto& [order, lists] : m_Lists)
        RunList(*lists, outermost, call);
}

template<class Call>
void BaseBehaviourManager::RunList(Lists& lists, bool recordOrder, Call call)
{
    ListHead& main = lists.m_Main;
    std::vector<RunMember>& lastRun = lists.m_LastRun;
    Walk walk(*this, main);
    const RunMember* recorded = lastRun.data();
    size_t known = lastRun.size();
    size_t index = 0;
    for (;;)
    {
        ListElement* node = walk.cursor.at->m_Next;
        if (node == &main)
            break;
        if (index + kPrefetchDistance < known)
        {
            const RunMember& ahead = recorded[index + kPrefetchDistance];
            __builtin_prefetch(ahead.node);
            __builtin_prefetch(ahead.behaviour);
            __builtin_prefetch(ahead.scriptObject);
        }
        // Confirmed by the list, the node and its behaviour (which a node
        // never changes) are used as the array gave them, so the call does
        // not wait on the link just read.
        Behaviour* behaviour;
        if (index < known && __builtin_expect(recorded[index].node == node, 1))
        {
            const RunMember* member = HideValue(recorded + index);
            node = member->node;
            behaviour = member->behaviour;
        }
        else
        {
            behaviour = static_cast<BehaviourListNode*>(node)->GetData();
            if (recordOrder)
            {
                RecordMember(lastRun, index, node);
                recorded = lastRun.data();
                known = lastRun.size();
            }
        }
        walk.cursor.at = node;
        ++index;
        call(*behaviour);
    }
    while (!walk.rest.IsEmpty())
    {
        ListElement& node = walk.rest.MoveFirstTo(main);
        if (recordOrder)
            RecordMember(lastRun, index, &node);
        walk.cursor.at = &node;
        ++index;
        call(*static_cast<BehaviourListNode&>(node).GetData());
    }
    if (recordOrder)
        lastRun.resize(index);
}

void BaseBehaviourManager::RecordMember(std::vector<RunMember>& lastRun, size_t index, ListElement* node)
{
    Behaviour* behaviour = static_cast<BehaviourListNode*>(node)->GetData();
    // A behaviour without a script object prefetches the array's own
    // record, which is in cache: a prefetch of null costs a page walk, and
    // one of the behaviour again a second request for a line on its way.
    const void* scriptObject = behaviour->GetCachedScriptingObject();
    const RunMember member{node, behaviour, scriptObject != nullptr ? scriptObject : &lastRun};
    if (index < lastRun.size())
        lastRun[index] = member;
    else
        lastRun.push_back(member);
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

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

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
