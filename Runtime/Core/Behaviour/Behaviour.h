#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// A component that can be switched on and off and takes part in the frame.
// It is registered with its managers exactly while it is enabled and its
// game object is active; AddToManager and RemoveFromManager alternate.
class Behaviour : public Component
{
public:
    DECLARE_CLASS_CONSTANTS(Behaviour)

    DECLARE_OBJECT_SERIALIZE()

    explicit Behaviour(MemoryLabel label) : Component(label) {}

    void AwakeAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    void Deactivate(int mode) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool value);
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }
    void UpdateManagerMembership(bool active);

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Component::Serialize(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
    }

private:
    static constexpr uint32_t kEnabledMetaFlags = 0x101;

    bool IsGameObjectActive() const;

    uint8_t m_Enabled = 1;
    uint8_t m_IsAddedToManager = 0;
};
