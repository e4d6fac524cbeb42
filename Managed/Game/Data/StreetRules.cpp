// The rules of the currencies, the street, the player's level, perks and
// rewards, and the event record's offers and countdowns.

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
namespace
{

// Characters whose experience perks 11 and 12 multiply.
bool IsSpecialCharacter(int32_t id)
{
    return id == 9 || id == 12;
}

// One step of a countdown that fires at most EventRecord::kMaxEvents times:
// re-armed to a random count in [minimum, minimum + range] when it runs out.
bool CountdownTick(int32_t& counter, int32_t eventCount, float minimum, float range)
{
    counter -= 1;
    // A counter that starts at 0 drops to -1 and so runs out on its very first tick.
    if (counter > 0)
        return false;
    counter = TruncateToInt(OrvexEngine::Random::get_value() * range + minimum);
    // The counter has been re-armed even when the limit of events is reached; the countdown then
    // goes on but reports nothing.
    return eventCount < EventRecord::kMaxEvents;
}

// Takes the offer when its time has come and sets it a day ahead.
bool TryDailyOffer(int64_t& offerTime)
{
    const int64_t now = GenericHelper::NowInSeconds();
    if (now < offerTime)
        return false;
    // The day counts from the moment the offer is taken, not from when it fell due, so missed days
    // do not pile up.
    offerTime = now + EventRecord::kOneDay;
    return true;
}
} // namespace

void RuntimeData::AddMoney(int64_t amount)
{
    Status()->money = ClampedSum(Status()->money, amount);
    SavePlayerData();
}

void RuntimeData::AddStamina(int64_t amount)
{
    Status()->stamina = ClampedSum(Status()->stamina, amount);
    SavePlayerData();
}

void RuntimeData::StaminaPenalty()
{
    PlayerStatus* status = Status();
    // A tenth is lost with its fraction cut off: 105 loses 10 and becomes 95, and 9 loses nothing.
    // This rule does not save by itself.
    status->stamina = ClampedSum(status->stamina, -int64_t(TruncateToInt(float(status->stamina) * 0.1f)));
}

void RuntimeData::UseHandbill()
{
    PlayerStatus* status = Status();
    if (status->handbills < 1)
        return;
    status->handbills -= 1;
    // Only using up the last handbill starts the refill delay and saves; the earlier ones change
    // just the count in memory.
    if (status->handbills == 0)
    {
        CurrentPlayer()->handbillRefillTime = GenericHelper::NowInSeconds() + Template()->handbillRefillDelay;
        SavePlayerData();
    }
}

void RuntimeData::RefillHandbills()
{
    // The refill is added to what is left instead of replacing it.
    Status()->handbills += Template()->handbillRefill;
    SavePlayerData();
}

void RuntimeData::StreetReward(CharacterRow* character)
{
    Moxtar::NotNull(character);
    int64_t reward = TruncateToLong(GetFirstDormValue() * character->staminaFactor);
    // The perks apply in the order of the player's list, each to the reward reached so far: 100
    // with perks 22, 23 and 24 in that order becomes 110, then 132, then 264.
    for (PerkEntry* perk : *Moxtar::NotNull(CurrentPlayer()->perks))
    {
        if (!perk->enabled)
            continue;
        if (perk->id == 22)
            reward = WrappingAdd(reward, TruncateToLong(float(reward) * 0.1f));
        else if (perk->id == 23)
            reward = WrappingAdd(reward, TruncateToLong(float(reward) * 0.2f));
        else if (perk->id == 24)
            reward <<= 1;
    }
    PlayerStatus* status = Status();
    status->stamina = ClampedSum(status->stamina, reward);
    // The player data must hold an entry for the current location.
    Moxtar::NotNull(FindById(CurrentPlayer()->locations, status->currentLocation))->progress +=
        character->locationCredit;
    SavePlayerData();
}

void RuntimeData::MeetCharacter(int32_t id)
{
    Game::PlayerData* player = CurrentPlayer();
    Moxtar::NotNull(FindById(player->characters, id))->seen = true;
    LevelRow* levelRow = Moxtar::NotNull(LevelRowOf(player->GetNextLevel()));
    int32_t gain = Moxtar::NotNull(FindById(Tables()->characters, id))->experience;
    // The multipliers stack: with perks 11 and 26 enabled, an experience of 10 becomes 40 for
    // character 9 or 12 and 20 for the others.
    for (PerkEntry* perk : *Moxtar::NotNull(player->perks))
    {
        if (!perk->enabled)
            continue;
        if (perk->id == 11 && IsSpecialCharacter(id))
            gain *= 2;
        else if (perk->id == 12 && IsSpecialCharacter(id))
            gain *= 5;
        else if (perk->id == 26 || perk->id == 27)
            gain *= 2;
    }
    // Only a level-up saves; otherwise the seen mark and the added experience wait in memory for
    // the next save.
    if (player->AddExperience(gain, levelRow->experienceNeeded))
    {
        // This needs no null check, since the first lookup of the method has already found the
        // entry.
        FindById(player->characters, id)->unlocked = true;
        // The street spawns only unlocked characters, so a level-up also
        // brings the character of the new level's number to it; else no
        // character but the first would ever walk there.
        if (CharacterEntry* newcomer = FindById(player->characters, player->level))
            newcomer->unlocked = true;
        SavePlayerData();
    }
}

bool RuntimeData::HasPerk(int32_t id)
{
    PerkEntry* perk = FindById(CurrentPlayer()->perks, id);
    return perk != nullptr && perk->enabled;
}

int32_t RuntimeData::GetMoneyReward()
{
    return Moxtar::NotNull(LevelRowOf(CurrentPlayer()->level))->moneyReward;
}

int32_t RuntimeData::GetStaminaReward()
{
    return Moxtar::NotNull(LevelRowOf(CurrentPlayer()->level))->staminaReward;
}

LocationRow* RuntimeData::GetCurrentLocationRow()
{
    return FindById(Tables()->locations, Status()->currentLocation);
}

int32_t PlayerData::GetNextLevel()
{
    // At the cap the level itself comes back, so MeetCharacter does not ask for a row beyond the
    // last level.
    return level < maxLevel ? level + 1 : level;
}

bool PlayerData::AddExperience(int32_t amount, int32_t needed)
{
    // At the cap experience no longer grows.
    if (level < maxLevel)
        experience += amount;
    if (experience < needed)
        return false;
    const int32_t before = level;
    level += 1;
    // The level has gone one past the cap here, so it is set back and no level-up is reported.
    if (before >= maxLevel)
    {
        level = maxLevel;
        return false;
    }
    // The surplus is dropped, not carried over: 90 plus 30 with 100 needed starts the next level
    // at 0. On reaching the cap the experience is kept.
    if (level < maxLevel)
        experience = 0;
    return true;
}

bool GuideProgress::IsFinished()
{
    return stage > 1;
}

void EventRecord::RenewStaminaOffer()
{
    const int64_t now = GenericHelper::NowInSeconds();
    // A time still ahead stays as it is; only one that has passed is moved on.
    if (now > staminaOfferTime)
        staminaOfferTime = now + kStaminaOfferDelay;
}

bool EventRecord::TryMoneyOffer()
{
    return TryDailyOffer(moneyOfferTime);
}

bool EventRecord::TryStaminaAd()
{
    return TryDailyOffer(staminaAdTime);
}

int32_t EventRecord::AdvanceTipCounter()
{
    const int32_t next = tipAdCounter + 1;
    // Starting from 0, successive calls return 1, 2, 1, 2, because the call that returns 2 also
    // clears the counter.
    if (next >= 2)
    {
        tipAdCounter = 0;
        return 2;
    }
    tipAdCounter = next;
    return next;
}

void EventRecord::CountEvent()
{
    // The three event ticks only read eventCount. It rises here, and once it reaches kMaxEvents
    // none of them fires, though each has its own countdown.
    eventCount = std::min(eventCount + 1, kMaxEvents);
}

bool EventRecord::StreetEventTick()
{
    return CountdownTick(streetEventCountdown, eventCount, 150.0f, 150.0f);
}

bool EventRecord::JobEventTick()
{
    return CountdownTick(jobEventCountdown, eventCount, 20.0f, 20.0f);
}

bool EventRecord::TrainingEventTick()
{
    return CountdownTick(trainingEventCountdown, eventCount, 5.0f, 10.0f);
}

bool EventRecord::MainScreenTick()
{
    // Starting from 0, ten calls return false; the eleventh returns true and sets the counter back
    // to 0.
    const int32_t next = mainScreenCounter + 1;
    mainScreenCounter = next >= 11 ? 0 : next;
    return next > 10;
}
} // namespace Game
