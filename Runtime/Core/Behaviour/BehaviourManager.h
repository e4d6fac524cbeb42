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
    struct Lists
    {
        ListHead m_Main;
        ListHead m_Pending;
        // The nodes in the order the last run met them. The next run only
        // prefetches through it (a stale address is harmless there), so that
        // walking the list does not wait on every node in turn.
        std::vector<ListElement*> m_LastRun;
    };
    void IntegrateLists();

    // Entries are created on first use and live as long as the manager.
    std::map<int, std::unique_ptr<Lists>> m_Lists;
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
