#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"

#include <map>
#include <memory>
#include <vector>

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

// A per-frame list of behaviours grouped by execution order, run in
// ascending order. Members that join during a run wait for the next one;
// members that leave during a run are not called.
class BaseBehaviourManager
{
public:
    // Unlinks the remaining members, whose nodes outlive the list heads.
    virtual ~BaseBehaviourManager();

    // Moves the node from whatever list holds it to the end of the order's pending list.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    virtual void Run() = 0;

protected:
    template<class Call>
    void RunBehaviours(Call call);

private:
    // One member as the last run met it: its node, its behaviour and the
    // behaviour's script object, which its call reads (where it has none, an
    // address in cache, so that the walk prefetches three addresses
    // without a test).
    struct RunMember
    {
        ListElement* node;
        Behaviour* behaviour;
        const void* scriptObject;
    };
    struct Lists
    {
        ListHead m_Main;
        ListHead m_Pending;
        // The members in the order the last run met them. The next run
        // prefetches through it (a stale address is harmless there) and,
        // where the list confirms the next member is the one recorded, takes
        // it from here, so that walking the list does not wait on every node
        // in turn.
        std::vector<RunMember> m_LastRun;
    };
    // A run over one order's main list.
    struct Walk;
    void IntegrateLists();
    template<class Call>
    void RunList(Lists& lists, bool recordOrder, Call call);
    static void RecordMember(std::vector<RunMember>& lastRun, size_t index, ListElement* node);

    // Entries are created on first use and live as long as the manager.
    std::map<int, std::unique_ptr<Lists>> m_Lists;
    // The innermost walk of a run of this manager in progress; null between runs.
    Walk* m_Walk = nullptr;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Run() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Run() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Run() override;
};

class UpdateManager : public BaseBehaviourManager
{
public:
    void Run() override;
};

// Created by the Behaviour class's initialisation, destroyed by its clean-up.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();
