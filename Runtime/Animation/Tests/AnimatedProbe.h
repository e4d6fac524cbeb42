#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <vector>

// A behaviour with animatable fields of each kind, which records the
// AwakeAfterLoad modes it receives.
class AnimatedProbe : public Behaviour
{
public:
    static constexpr int kClassID = 280;
    static constexpr int kBaseClassID = Behaviour::kClassID;
    static constexpr const char* kClassName = "AnimatedProbe";
    static constexpr bool kIsAbstract = false;

    explicit AnimatedProbe(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override { m_AwakeModes.push_back(mode); }
    // It joins no manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    float m_Weight = 0.0f;
    float m_Speed = 0.0f;
    // Flagged not animatable.
    float m_Locked = 0.0f;
    int32_t m_Count = 0;
    std::vector<int> m_AwakeModes;
};
