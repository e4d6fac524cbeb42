/*
 * Runs the player and the walkers of the street as small state machines on top of a shared
 * animation holder. Create builds an actor and its Init loads the animation instances that
 * PlayAnimation later switches between. Each Tick ends states whose animation or timer has run
 * out, and walkers also move in theirs. Player::CheckWalkers ties the two together: it compares
 * positions, marks each walker it has dealt with as handled, and triggers reactions, rewards,
 * sounds and interruptions. Interrupting and handing out need the SceneHandbill and SceneMain
 * instances.
 */
#include "Managed/Game/Street/StreetActors.h"

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Input.h"

#include <cmath>

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

namespace
{
// The zero delay makes the shared 2D player sound the clip at once, provided effects are switched
// on.
void PlayStreetSound(GameAssets::SoundClip clip)
{
    SoundPlayer2D::get_Instance()->PlaySound(ResourceCache::Load((*GameAssets::get_SoundClips())[clip]), 0.0f);
}

// Animation names serve three purposes: entries of this list, arguments for loading the prefab and
// keys into Actor2D::models. An entry played by the player must therefore begin with the player
// prefix, or Init will not have added a model for it.
System::String* ActorAnimationName(int32_t entry)
{
    return (*GameAssets::get_ActorAnimations())[entry];
}
} // namespace

void Actor2D::_ctor()
{
    currentAnimation = u""_s;
}

// The Init methods of Player and Walker set the same field again, so adding animations does not
// depend on this having run.
void Actor2D::Awake()
{
    cachedTransform = get_transform();
}

void Actor2D::AddAnimation(System::String* name, GameObject* prefab)
{
    GameObject* copy = Object::Instantiate<GameObject>(prefab);
    // The copy hangs under cachedTransform, which must be set before the first animation is added.
    copy->get_transform()->set_parent(cachedTransform);
    copy->SetActive(false);
    if (models == nullptr)
        models = System::Collections::Generic::Dictionary<System::String*, GameObject*>::New();
    models->set_Item(name, copy);
}

void Actor2D::AddAnimationsWithPrefix(System::String* prefix)
{
    for (System::String* name : *GameAssets::get_ActorAnimations())
        if (name->StartsWith(prefix))
            AddAnimation(name, ResourceCache::LoadPrefab(name));
}

// The name must have been added before: an unknown one hides the old model and leaves none to
// show, and the code below requires one.
void Actor2D::PlayAnimation(System::String* name)
{
    // Asking for the animation already shown does not restart it, even if it has reached its end.
    if (System::String::Equals(currentAnimation, name))
        return;
    if (Object::op_Inequality(currentModel, nullptr))
        currentModel->SetActive(false);
    currentModel = nullptr;
    if (models != nullptr)
        models->TryGetValue(name, currentModel);
    if (Object::op_Inequality(currentModel, nullptr))
        currentModel->SetActive(true);
    currentAnimation = name;
    currentModelTransform = Moxtar::NotNull(currentModel)->get_transform();
    // A model may lack an animator. IsAnimating then reports false, so states that wait for the
    // animation end at the next Tick, but SetAnimatorSpeed cannot be used while that model is
    // shown.
    animator = currentModel->GetComponent<OrvexEngine::Animator>();
    if (Object::op_Inequality(animator, nullptr))
        animator->Play(animator->GetCurrentAnimatorStateInfo(0).get_nameHash());
}

void Actor2D::SetAnimatorSpeed(float speed)
{
    Moxtar::NotNull(animator)->set_speed(speed);
}

// Reaches a model by name, shown or hidden, whereas SetAnimatorSpeed changes only the one on show.
// Walker::Init relies on this to set the reaction's speed before it is ever played. An unknown
// name is logged and otherwise ignored, but a known model must have an animator.
void Actor2D::SetAnimationSpeed(System::String* name, float speed)
{
    GameObject* model = nullptr;
    if (models == nullptr || !models->TryGetValue(name, model))
    {
        OrvexEngine::Debug::LogError(System::String::Concat(Moxtar::NewString(kMissingAnimationText), name));
        return;
    }
    Moxtar::NotNull(Moxtar::NotNull(model)->GetComponent<OrvexEngine::Animator>())->set_speed(speed);
}

void Actor2D::ClearAnimations()
{
    if (models == nullptr)
        return;
    models->ForEach([](System::String*, GameObject* model) {
        if (Object::op_Inequality(model, nullptr))
            Object::Destroy(model);
    });
    models->Clear();
}

bool Actor2D::IsAnimating()
{
    if (Object::op_Equality(animator, nullptr))
        return false;
    const OrvexEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    // Normalised time counts runs of the clip, so 0.5 is halfway and 1.0 is the end of the first
    // run. A looping state counts as animating for good, and a state waiting for its animation
    // would then never end.
    return info.get_loop() || info.get_normalizedTime() < 1.0f;
}

void Player::_ctor()
{
    // Constructors here are ordinary methods, so the base one has to be called by hand.
    Actor2D::_ctor();
    state = kIdle;
    interruptDuration = 3.0f;
    interruptTimer = 3.0f;
}

Player* Player::Create()
{
    auto* gameObject = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName));
    Player* player = gameObject->AddComponent<Player>();
    player->Init();
    return player;
}

void Player::Init()
{
    cachedTransform = get_transform();
    AddAnimationsWithPrefix(Moxtar::NewString(GameAssets::kPlayerPrefix));
    PlayPlayerAnimation(GameAssets::kPlayerIdle);
    // Replaces the default duration with the one from the player's status, so player data must be
    // loaded before a player is created. The timer takes the new value at the next Interrupt.
    interruptDuration = Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_PlayerData())->status)->interruptDuration;
}

void Player::DestroyActor()
{
    ClearAnimations();
    Object::Destroy(get_gameObject());
}

void Player::PlayPlayerAnimation(int32_t entry)
{
    PlayAnimation(ActorAnimationName(entry));
}

void Player::Tick()
{
    // Offering and missing last as long as their animation, an interruption as long as its timer.
    // Idle and halted have no end of their own and wait for another call.
    switch (state)
    {
    case kOffering:
    case kMissed:
        if (!IsAnimating())
            Idle(false);
        break;
    case kInterrupted:
        interruptTimer -= OrvexEngine::Time::get_deltaTime();
        // The timer must fall below zero, not just reach it: with a duration of 3 and frames of
        // 0.5 it stands at 0 after six ticks, and the seventh ends the interruption.
        if (interruptTimer < 0.0f)
        {
            interruptTimer = interruptDuration;
            // Forced, because an ordinary Idle is ignored while interrupted and the player would
            // stay stuck.
            Idle(true);
        }
        break;
    default: break;
    }
}

// An offer may begin from idle, halted or missed.
bool Player::TryOffer()
{
    if (state == kOffering || state == kInterrupted)
        return false;
    PlayPlayerAnimation(GameAssets::kPlayerOffer);
    state = kOffering;
    // Each offer hands out one flyer at most; CheckWalkers sets this again once it has found a
    // taker.
    handedOut = false;
    return true;
}

void Player::Idle(bool force)
{
    if (state == kInterrupted && !force)
        return;
    PlayPlayerAnimation(GameAssets::kPlayerIdle);
    state = kIdle;
}

// Holds until another call changes the state. While halted, CheckWalkers neither lets special
// walkers interrupt nor hands anything out; it only marks walkers that have passed.
void Player::Halt()
{
    if (state == kInterrupted)
        return;
    PlayPlayerAnimation(GameAssets::kPlayerHalt);
    state = kHalted;
    PlayStreetSound(GameAssets::SoundPlayerState3);
}

void Player::Miss()
{
    if (state == kInterrupted)
        return;
    PlayPlayerAnimation(GameAssets::kPlayerMiss);
    state = kMissed;
}

void Player::Interrupt()
{
    // A second special walker during an interruption neither renews the timer nor costs stamina
    // again.
    if (state == kInterrupted)
        return;
    PlayPlayerAnimation(GameAssets::kPlayerInterrupted);
    state = kInterrupted;
    interruptTimer = interruptDuration;
    SceneHandbill* street = SceneHandbill::get_Instance();
    Moxtar::NotNull(street)->ResetCombo();
    RuntimeData::StaminaPenalty();
    // Both screens are refreshed after the combo and the stamina have changed, so that they can
    // pick up the new values.
    street->Refresh();
    Moxtar::NotNull(SceneMain::get_Instance())->Refresh();
}

float Player::DistanceTo(Walker* walker)
{
    return std::fabs(walker->get_transform()->get_position().x - cachedTransform->get_position().x);
}

bool Player::IsAhead(Walker* walker)
{
    // A walker level with the player still counts as ahead. The loop over passed walkers uses the
    // strict opposite, so no walker falls into both groups.
    return walker->get_transform()->get_position().x >= cachedTransform->get_position().x;
}

bool Player::InReach(Walker* walker)
{
    // With the player at 0, a walker at 1.3 is in reach and one at exactly 1.4 is not. Distance
    // alone ignores the side, so callers also ask IsAhead.
    return DistanceTo(walker) < kReach;
}

// Works in three steps whose order matters: special walkers first, then the current offer, then
// those who have passed. The handled flag ensures that a walker is dealt with once over all calls.
void Player::CheckWalkers(List<Walker*>* walkers)
{
    if (state != kHalted)
    {
        for (Walker* walker : *walkers)
        {
            if (Object::op_Equality(walker, nullptr) || walker->handled || !IsAhead(walker) || !InReach(walker) ||
                !walker->IsSpecial())
                continue;
            // This changes the state to interrupted, so an offer in progress is lost and the block
            // below is skipped for this call. Several special walkers in reach all react and give
            // their reward, but only the first interrupts.
            Interrupt();
            walker->handled = true;
            walker->React();
            RuntimeData::StreetReward(walker->record);
            PlayStreetSound(GameAssets::SoundPlayerHitA);
            PlayStreetSound(GameAssets::SoundPlayerHitB);
        }
        if (state == kOffering && !handedOut)
        {
            Walker* nearest = nullptr;
            float nearestDistance = 0.0f;
            for (Walker* walker : *walkers)
            {
                if (Object::op_Equality(walker, nullptr) || walker->handled || !IsAhead(walker) || !InReach(walker))
                    continue;
                const float distance = DistanceTo(walker);
                // The nearest walker takes the flyer. With walkers at 0.5 and 1.2 ahead, the one
                // at 0.5 gets it and the other stays unhandled, since handedOut closes this offer.
                if (nearest == nullptr || distance < nearestDistance)
                {
                    nearest = walker;
                    nearestDistance = distance;
                }
            }
            // Walkers that passed are looked at once the offer has found one or ended.
            if (nearest == nullptr)
                return;
            nearest->handled = true;
            nearest->React();
            if (!nearest->IsSpecial())
                Moxtar::NotNull(SceneHandbill::get_Instance())->AddCombo();
            RuntimeData::StreetReward(nearest->record);
            Moxtar::NotNull(SceneMain::get_Instance())->Refresh();
            PlayStreetSound(GameAssets::SoundHandOut);
            handedOut = true;
            return;
        }
    }
    for (Walker* walker : *walkers)
    {
        if (Object::op_Equality(walker, nullptr) || walker->handled ||
            !(walker->get_transform()->get_position().x < cachedTransform->get_position().x))
            continue;
        walker->handled = true;
        // Passing counts as a miss only while the player is idle. Miss changes the state, so
        // several walkers passing in the same call cause a single miss, and none is counted during
        // an offer that already found a taker.
        if (!walker->IsSpecial() && state == kIdle)
            Miss();
    }
}

void Walker::_ctor()
{
    Actor2D::_ctor();
    walkAnimation = u""_s;
    reactAnimation = u""_s;
    // Tick plays the sound while this flag is false, so true means that no sound is due.
    specialSoundPending = true;
    state = kWalking;
    standTimer = kStandSeconds;
}

Walker* Walker::Create(CharacterRow* row)
{
    auto* gameObject = Moxtar::New<GameObject>(Moxtar::NotNull(row)->name);
    Walker* walker = gameObject->AddComponent<Walker>();
    // The record must be in place before Init, which reads the animation prefix, the reaction
    // speed and the id from it.
    walker->record = row;
    walker->Init();
    return walker;
}

void Walker::Init()
{
    cachedTransform = get_transform();
    System::String* walkSuffix = Moxtar::NewString(GameAssets::kWalkSuffix);
    System::String* reactSuffix = Moxtar::NewString(GameAssets::kReactSuffix);
    // Every animation with the record's prefix becomes a model, but only names with one of the two
    // suffixes are chosen for use. If several share a suffix, the last in the list wins.
    for (System::String* name : *GameAssets::get_ActorAnimations())
    {
        if (!name->StartsWith(record->animationPrefix))
            continue;
        AddAnimation(name, ResourceCache::LoadPrefab(name));
        if (name->EndsWith(walkSuffix))
            walkAnimation = name;
        else if (name->EndsWith(reactSuffix))
            reactAnimation = name;
    }
    if (System::String::IsNullOrEmpty(walkAnimation) || System::String::IsNullOrEmpty(reactAnimation))
        OrvexEngine::Debug::LogError(
            System::String::Concat(get_name(), Moxtar::NewString(kMissingWalkerAnimationText)));
    // The speed can be set only now that the loop has added the models and found the reaction's
    // name.
    SetAnimationSpeed(reactAnimation, record->reactSpeed);
    PlayAnimation(walkAnimation);
    // Makes the sound due; the first Tick spent walking plays it and sets the flag back, so it is
    // heard once.
    if (record->id == kSoundingCharacter)
        specialSoundPending = false;
}

void Walker::DestroyActor()
{
    ClearAnimations();
    Object::Destroy(get_gameObject());
}

void Walker::Tick()
{
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    // A finished reaction turns into walking before the movement below, so the walker moves again
    // in the same frame. The reaction must not loop, or the walker would stay where it is.
    if (state == kReacting && !IsAnimating())
    {
        PlayAnimation(walkAnimation);
        state = kWalking;
    }
    if (state == kWalking)
    {
        // Moves towards smaller x: a walk speed of 2 and a frame of 0.1 seconds shift the walker
        // by -0.2. The player's IsAhead turns false once this has carried the walker past.
        cachedTransform->Translate(-(deltaTime * record->walkSpeed), 0.0f, 0.0f);
        if (record->id == kSoundingCharacter && !specialSoundPending)
        {
            PlayStreetSound(GameAssets::SoundWalkerSpecial);
            specialSoundPending = true;
        }
    }
    else if (state == kStanding)
    {
        // Standing ends by time and not with the animation, and movement resumes on the following
        // Tick. The timer is filled only in _ctor, which is enough because CheckWalkers lets a
        // walker react once.
        standTimer -= deltaTime;
        if (standTimer < 0.0f)
        {
            PlayAnimation(walkAnimation);
            state = kWalking;
        }
    }
}

void Walker::React()
{
    // Special walkers stand for kStandSeconds; others pause only until their reaction animation
    // ends. Either way the walker stops moving, as Tick translates it only while walking.
    state = IsSpecial() ? kStanding : kReacting;
    RuntimeData::MeetCharacter(record->id);
    PlayAnimation(reactAnimation);
    if (record->id == kSoundingCharacter)
        PlayStreetSound(GameAssets::SoundWalkerHit);
}

// Decided by the exact name in the character record, so renaming either character in the data
// changes who interrupts the player.
bool Walker::IsSpecial()
{
    System::String* name = Moxtar::NotNull(record)->name;
    return System::String::Equals(name, Moxtar::NewString(kSpecialNameA)) ||
           System::String::Equals(name, Moxtar::NewString(kSpecialNameB));
}

namespace
{
const auto s_Actor2D = Moxtar::ClassBuilder<Actor2D>(kGameAssemblyName, "", "Actor2D")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Field("cachedTransform", &Actor2D::cachedTransform, Moxtar::kFieldPrivate)
                           .Field("currentModel", &Actor2D::currentModel, Moxtar::kFieldPrivate)
                           .Field("currentModelTransform", &Actor2D::currentModelTransform, Moxtar::kFieldPrivate)
                           .Field("animator", &Actor2D::animator, Moxtar::kFieldPrivate)
                           .Field("currentAnimation", &Actor2D::currentAnimation, Moxtar::kFieldPrivate)
                           .Field("models", &Actor2D::models, Moxtar::kFieldPrivate)
                           .Constructor<&Actor2D::_ctor>()
                           .Method<&Actor2D::Awake>("Awake");
// Neither Player nor Walker registers its Tick here, unlike Awake in the base class, so the actors
// advance only when other code calls them.
const auto s_Player = Moxtar::ClassBuilder<Player>(kGameAssemblyName, "", "Player")
                          .Parent<Actor2D>()
                          .Field("state", &Player::state, Moxtar::kFieldPrivate)
                          .Field("interruptDuration", &Player::interruptDuration, Moxtar::kFieldPrivate)
                          .Field("interruptTimer", &Player::interruptTimer, Moxtar::kFieldPrivate)
                          .Field("handedOut", &Player::handedOut, Moxtar::kFieldPrivate)
                          .Constructor<&Player::_ctor>();
const auto s_Walker = Moxtar::ClassBuilder<Walker>(kGameAssemblyName, "", "Walker")
                          .Parent<Actor2D>()
                          .Field("walkAnimation", &Walker::walkAnimation, Moxtar::kFieldPrivate)
                          .Field("reactAnimation", &Walker::reactAnimation, Moxtar::kFieldPrivate)
                          .Field("record", &Walker::record, Moxtar::kFieldPrivate)
                          .Field("handled", &Walker::handled, Moxtar::kFieldPrivate)
                          .Field("specialSoundPending", &Walker::specialSoundPending, Moxtar::kFieldPrivate)
                          .Field("state", &Walker::state, Moxtar::kFieldPrivate)
                          .Field("standTimer", &Walker::standTimer, Moxtar::kFieldPrivate)
                          .Constructor<&Walker::_ctor>();
} // namespace
} // namespace Game
