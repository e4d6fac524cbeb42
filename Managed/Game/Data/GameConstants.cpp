/*
 * Builds the fixed lists of animation and clip names, supplies the interface texts and passes
 * objects to Moxtar for their JSON text. Both lists are built on first request and the same object
 * is handed out from then on. Callers pick names by position, so the order of the lists must agree
 * with the enums in GameAssets. The constants at the end describe the classes to the runtime
 * during static initialization.
 */
#include "Managed/Game/Data/GameConstants.h"

#include "Platform/Moxtar/Json.h"

#include <cstdio>

namespace Game
{
namespace
{
// Walkers whose animations come before the player's, and after them.
constexpr int kWalkersBeforePlayer = 11;
constexpr int kWalkersAfterPlayer = 5;

List<System::String*>* NewNameList()
{
    return List<System::String*>::New();
}

// Adds the walk name and then the react name, so a walker takes two positions. Walker 3 gives
// "Walker03_Walk" and "Walker03_React".
void AddWalker(List<System::String*>* names, int walker)
{
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "Walker%02d", walker);
    System::String* name = Moxtar::NewString(prefix);
    names->Add(System::String::Concat(name, Moxtar::NewString(GameAssets::kWalkSuffix)));
    names->Add(System::String::Concat(name, Moxtar::NewString(GameAssets::kReactSuffix)));
}

// Eleven walkers fill positions 0 to 21, so the player's five states land on 22 to 26, the values
// of PlayerAnimation. Walkers 12 to 16 take 27 to 36, which gives the 37 names of
// kActorAnimationCount. A change to kWalkersBeforePlayer shifts the player's names, and the enum
// must follow.
List<System::String*>* MakeActorAnimations()
{
    List<System::String*>* names = NewNameList();
    int walker = 1;
    for (int i = 0; i < kWalkersBeforePlayer; ++i)
        AddWalker(names, walker++);
    // The states stand in the order of PlayerAnimation; swapping two would make an enum value pick
    // the other state's name.
    for (const char* state : {"_Idle", "_Miss", "_Offer", "_Halt", "_Interrupted"})
        names->Add(System::String::Concat(Moxtar::NewString(GameAssets::kPlayerPrefix), Moxtar::NewString(state)));
    for (int i = 0; i < kWalkersAfterPlayer; ++i)
        AddWalker(names, walker++);
    return names;
}

List<System::String*>* MakeSoundClips()
{
    // The order is that of SoundClip: SoundDenied is 2 and "Sounds/Denied" is the third entry. An
    // entry too many fails to compile, but one too few compiles and leaves a null pointer at the
    // end.
    static constexpr const char* kClips[GameAssets::kSoundClipCount] = {
        "Sounds/MusicMain", "Sounds/MusicSecond", "Sounds/Denied",      "Sounds/GuideA",       "Sounds/WalkerSpecial",
        "Sounds/WalkerHit", "Sounds/PlayerHitB",  "Sounds/GuideB",      "Sounds/TaskDone",     "Sounds/PlayerHitA",
        "Sounds/Spare1",    "Sounds/Upgrade",     "Sounds/Spare2",      "Sounds/HandOut",      "Sounds/GuideC",
        "Sounds/Spare3",    "Sounds/GuideD",      "Sounds/ChatMessage", "Sounds/PlayerState3", "Sounds/Click",
        "Sounds/HubButton"};
    List<System::String*>* names = NewNameList();
    for (const char* clip : kClips)
        names->Add(Moxtar::NewString(clip));
    return names;
}
} // namespace

List<System::String*>* GameAssets::get_ActorAnimations()
{
    // Initialized once, on the first call, even if several threads arrive together. Callers share
    // this one list, so a change made through the returned pointer shows everywhere.
    static List<System::String*>* s_Names = MakeActorAnimations();
    return s_Names;
}

List<System::String*>* GameAssets::get_SoundClips()
{
    static List<System::String*>* s_Names = MakeSoundClips();
    return s_Names;
}

System::String* GameText::MonthCaption()
{
    return u"Month {0}"_s;
}
System::String* GameText::TrainingCaption()
{
    return u"Train to earn items and switch on perks."_s;
}
System::String* GameText::DormPriceKind1()
{
    return u"Street reward x{0}"_s;
}
System::String* GameText::DormPriceOther()
{
    return u"+{0} stamina"_s;
}
System::String* GameText::BusyWithName()
{
    return u"Busy: {0}"_s;
}
System::String* GameText::DormUnlockedWithText()
{
    return u"{0} is ready"_s;
}
System::String* GameText::DormNameAndCount()
{
    return u"Needs {0} at level {1}"_s;
}
System::String* GameText::LevelCaption()
{
    return u"Lv.{0}"_s;
}
System::String* GameText::CountOfTotal()
{
    return u"{0}/{1}"_s;
}
System::String* GameText::LocationCaption()
{
    return u"Locations"_s;
}
System::String* GameText::JobRequirementCaption()
{
    return u"Needs"_s;
}
System::String* GameText::JobNoRequirementCaption()
{
    return u"No items needed"_s;
}
System::String* GameText::IdleNotReady()
{
    return u"Not ready"_s;
}

Moxtar::Class* VoidCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<VoidCallback>(
        Moxtar::BuildDelegateClass(kGameAssemblyName, "", "VoidCallback", 0));
}

System::String* GameUtil::ToJson(System::Object* object)
{
    return Moxtar::ToJson(object);
}

namespace
{
const auto s_GameAssets = Moxtar::ClassBuilder<GameAssets>(kGameAssemblyName, "", "GameAssets")
                              .Method<&GameAssets::get_ActorAnimations>("get_ActorAnimations")
                              .Method<&GameAssets::get_SoundClips>("get_SoundClips");
const auto s_GameText = Moxtar::ClassBuilder<GameText>(kGameAssemblyName, "", "GameText");
const auto s_GameUtil =
    Moxtar::ClassBuilder<GameUtil>(kGameAssemblyName, "", "GameUtil").Method<&GameUtil::ToJson>("ToJson");
} // namespace
} // namespace Game
