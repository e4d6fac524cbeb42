#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"

#include <functional>
#include <string>
#include <vector>

// The labels of the behaviours updated, in order.
inline std::vector<std::string> gRuns;
// Taken by the next behaviour built: adding to an active object already awakes it.
inline int gNextExecutionOrder = 0;

// Joins the update manager under its execution order and records its updates.
class TestBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 260;
    static constexpr int kBaseClassID = Behaviour::kClassID;
    static constexpr const char* kClassName = "TestBehaviour";
    static constexpr bool kIsAbstract = false;

    explicit TestBehaviour(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }

    void AddToManager() override
    {
        ++m_AddCount;
        GetBehaviourManager().AddBehaviour(m_Node, m_ExecutionOrder);
    }
    void RemoveFromManager() override
    {
        ++m_RemoveCount;
        m_Node.RemoveFromList();
    }
    void Update() override
    {
        gRuns.push_back(m_Label);
        if (m_OnUpdate)
            m_OnUpdate();
    }

    int m_ExecutionOrder = gNextExecutionOrder;
    std::string m_Label;
    std::function<void()> m_OnUpdate;
    int m_AddCount = 0;
    int m_RemoveCount = 0;

private:
    BehaviourListNode m_Node{this};
};
