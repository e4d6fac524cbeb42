#pragma once

// The game's fixed resource names and interface texts, the callback type of
// the screens' notifications and the JSON text of any object.

#include "Managed/Game/Data/GameRecords.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
// Resource names of the street actors' animation prefabs and of the sound
// clips, made on first use and never changed.
class GameAssets : public System::Object
{
public:
    static constexpr int32_t kActorAnimationCount = 37;
    static constexpr int32_t kSoundClipCount = 21;
    // The player's animations begin with this prefix; a walker's with the
    // animation prefix of its character row, and it needs one ending with
    // each of the two suffixes.
    static constexpr const char16_t* kPlayerPrefix = u"Player";
    static constexpr const char16_t* kWalkSuffix = u"_Walk";
    static constexpr const char16_t* kReactSuffix = u"_React";
    // Positions of the player's animations in ActorAnimations, by the state it enters.
    enum PlayerAnimation : int32_t
    {
        kPlayerIdle = 22,
        kPlayerMiss = 23,
        kPlayerOffer = 24,
        kPlayerHalt = 25,
        kPlayerInterrupted = 26,
    };
    // Positions in SoundClips.
    enum SoundClip : int32_t
    {
        MusicMain,
        MusicSecond,
        SoundDenied,
        SoundGuideA,
        SoundWalkerSpecial,
        SoundWalkerHit,
        SoundPlayerHitB,
        SoundGuideB,
        SoundTaskDone,
        SoundPlayerHitA,
        SoundSpare1,
        SoundUpgrade,
        SoundSpare2,
        SoundHandOut,
        SoundGuideC,
        SoundSpare3,
        SoundGuideD,
        SoundChatMessage,
        SoundPlayerState3,
        SoundClick,
        SoundHubButton,
    };

    static List<System::String*>* get_ActorAnimations();
    static List<System::String*>* get_SoundClips();
};

// Texts shown in text widgets, as they are or as format strings whose
// numbered placeholders the screens fill.
class GameText : public System::Object
{
public:
    static System::String* MonthCaption();            // {0}: the month
    static System::String* TrainingCaption();         // plain
    static System::String* DormPriceKind1();          // {0}: the value of dorm item 1
    static System::String* DormPriceOther();          // {0}: a dorm item's value
    static System::String* BusyWithName();            // {0}: the running job or dorm item
    static System::String* DormUnlockedWithText();    // {0}: the dorm item's name
    static System::String* DormNameAndCount();        // {0}: a name, {1}: a count
    static System::String* LevelCaption();            // {0}: the player's level
    static System::String* CountOfTotal();            // {0}: a count, {1}: the total
    static System::String* LocationCaption();         // plain
    static System::String* JobRequirementCaption();   // plain
    static System::String* JobNoRequirementCaption(); // plain
    static System::String* IdleNotReady();            // plain
};

// A notification without parameters and without result.
class VoidCallback : public Moxtar::TypedDelegate<VoidCallback, void()>
{
public:
    static Moxtar::Class* BuildClass();
};

class GameUtil : public System::Object
{
public:
    // The JSON text of any object, by its public fields.
    static System::String* ToJson(System::Object* object);
};
} // namespace Game
