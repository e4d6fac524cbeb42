#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializeMacros.h"

// The common base of the engine's settings and service objects. Each manager
// lives in a slot of the manager context; destroying it empties its slots.
class GameManager : public Object
{
public:
    DECLARE_CLASS_CONSTANTS(GameManager)

    explicit GameManager(MemoryLabel label) : Object(label) {}

    void CleanupBeforeDelete() override;
    int GetClassID() const override { return kClassID; }

    // Called on the networking managers when the player quits and once per frame.
    virtual void OnPlayerQuit() {}
    virtual void NetworkUpdate() {}

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Object::Serialize(transfer);
    }
};

// Managers that exist once per player, loaded from the main data file.
class GlobalGameManager : public GameManager
{
public:
    DECLARE_CLASS_CONSTANTS(GlobalGameManager)

    explicit GlobalGameManager(MemoryLabel label) : GameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    const char* GetName() const override;
    int GetClassID() const override { return kClassID; }
};

// Managers that come with each loaded scene.
class LevelGameManager : public GameManager
{
public:
    DECLARE_CLASS_CONSTANTS(LevelGameManager)

    explicit LevelGameManager(MemoryLabel label) : GameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    const char* GetName() const override;
    int GetClassID() const override { return kClassID; }
};

// The manager in a context slot, or null.
Object* GetGameManagerIfExists(int slot);
