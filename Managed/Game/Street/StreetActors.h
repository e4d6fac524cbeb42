#pragma once

// The street's animated actors: the player, who stands still and hands out
// flyers, and the walkers who pass from right to left. An actor's look is one
// instance per animation prefab, all children of the actor; playing an
// animation shows its instance and hides the one shown before.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/Collections.h"

namespace Game
{
class Walker;

class Actor2D : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kMissingAnimationText = u"Unknown animation: ";

    void _ctor();
    void Awake();
    // A hidden copy of the prefab under the actor, recorded under `name`.
    void AddAnimation(System::String* name, OrvexEngine::GameObject* prefab);
    // Shows the named animation from its current state; the one shown stays as it is.
    void PlayAnimation(System::String* name);
    void PauseAnimation() { SetAnimatorSpeed(0.0f); }
    void SetAnimatorSpeed(float speed);
    void SetAnimationSpeed(System::String* name, float speed);
    void ClearAnimations();
    // True while the shown animation loops or has not reached its end.
    bool IsAnimating();

protected:
    // Adds every animation of GameAssets::ActorAnimations that begins with `prefix`.
    void AddAnimationsWithPrefix(System::String* prefix);

public:
    OrvexEngine::Transform* cachedTransform;
    OrvexEngine::GameObject* currentModel;
    OrvexEngine::Transform* currentModelTransform;
    OrvexEngine::Animator* animator;
    System::String* currentAnimation;
    System::Collections::Generic::Dictionary<System::String*, OrvexEngine::GameObject*>* models;
};

class Player : public Actor2D
{
public:
    static constexpr const char16_t* kObjectName = u"Player";
    // A walker is in reach below this distance along the street.
    static constexpr float kReach = 1.4f;

    enum State : int32_t
    {
        kIdle = 1,
        kOffering = 2,
        kHalted = 3,
        kMissed = 4,
        kInterrupted = 5,
    };

    void _ctor();
    static Player* Create();
    void Init();
    void DestroyActor();
    void Tick();
    // False while offering or interrupted.
    bool TryOffer();
    void Idle(bool force);
    void Miss();
    void Halt();
    void Interrupt();
    // Deals with the walkers that come within reach or pass the player.
    void CheckWalkers(List<Walker*>* walkers);

    int32_t state;
    float interruptDuration;
    float interruptTimer;
    bool handedOut;

private:
    void PlayPlayerAnimation(int32_t entry);
    bool IsAhead(Walker* walker);
    bool InReach(Walker* walker);
    float DistanceTo(Walker* walker);
};

class Walker : public Actor2D
{
public:
    static constexpr const char16_t* kMissingWalkerAnimationText = u": walk or react animation missing";
    // Characters that interrupt the player instead of taking a flyer.
    static constexpr const char16_t* kSpecialNameA = u"Passer-by 9";
    static constexpr const char16_t* kSpecialNameB = u"Passer-by 12";
    // The character whose walker sounds when it starts walking and when it is handed a flyer.
    static constexpr int32_t kSoundingCharacter = 7;
    static constexpr float kStandSeconds = 3.0f;

    enum State : int32_t
    {
        kWalking = 1,
        kReacting = 2,
        kStanding = 3,
    };

    void _ctor();
    static Walker* Create(CharacterRow* row);
    void Init();
    void DestroyActor();
    void Tick();
    void React();
    bool IsSpecial();

    System::String* walkAnimation;
    System::String* reactAnimation;
    CharacterRow* record;
    bool handled;
    bool specialSoundPending;
    int32_t state;
    float standTimer;
};
} // namespace Game
