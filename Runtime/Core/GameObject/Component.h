#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class GameObject;
struct MessageIdentifier;
struct MessageData;

// The base of everything attached to a game object. The game object tells
// its components about message-mask changes, its coming destruction and its
// deactivation through the four virtual operations added here.
class Component : public EditorExtension
{
public:
    DECLARE_CLASS_CONSTANTS(Component)

    DECLARE_OBJECT_SERIALIZE()

    explicit Component(MemoryLabel label) : EditorExtension(label) {}

    void CheckConsistency() override;
    // A detached component answers its class name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    // The bits this component wants in its game object's supported-messages mask.
    virtual uint32_t GetSupportedMessagesMask() const { return 0; }
    virtual void SupportedMessagesChanged(uint32_t /*mask*/) {}
    virtual void WillDestroyGameObject() {}
    // mode 0: plain deactivation; 2: the game object is being destroyed.
    virtual void Deactivate(int /*mode*/) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    // Only the game object's list operations and loading set the back link.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // Reaches every component of the game object, this one included.
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    // The serialized fields in their fixed order; defined in the class's source
    // file, which instantiates it for every transfer back-end.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    GameObject* m_GameObject = nullptr;
};
