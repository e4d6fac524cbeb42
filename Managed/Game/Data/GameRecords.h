#pragma once

// The records of the game's model: the rows of the game tables, the tables,
// and the player data with its entries. All are mapped to JSON by their
// public fields, the key of a field being its name; fields marked (screens)
// are carried for the screens and not read by the model's rules.

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace Game
{
using System::Collections::Generic::List;
// A requirement map of the tables: only its first pair counts (GenericHelper::FirstPair).
using IntMap = System::Collections::Generic::Dictionary<int32_t, int32_t>;

// The assembly of the game's script classes.
inline constexpr const char* kGameAssemblyName = "Game.dll";

// The sound switches of the settings screen.
class SoundSettings : public System::Object
{
public:
    void _ctor();

    bool musicOn;   // while off, the 2D sound player does no per-frame work
    bool effectsOn; // sound effects play only while on
};

// The tutorial's progress, read and written by the tutorial guide.
class GuideProgress : public System::Object
{
public:
    void _ctor();
    bool IsFinished();

    int32_t stage; // the tutorial counts as finished above 1
    int32_t step;
    // The level tips the chat window has shown.
    bool tipShown1;
    bool tipShown2;
    bool tipShown3;
    bool tipShown4;
    bool tipShown5;
    // The hub's tabs the player has visited.
    bool worksShown;
    bool trainingShown;
    bool stockShown;
    bool companyShown;
};

// Currencies, handbills, location and clocks of the player; the template rows of
// the tables have the same layout and hold durations in the time fields.
class PlayerStatus : public System::Object
{
public:
    void _ctor();

    System::String* playerName; // (screens)
    int64_t stamina;            // paid to start a job; never below 0 after a change
    int64_t money;              // the main currency; never below 0 after an addition
    int32_t handbills;
    int32_t handbillRefill;      // template: handbills added by one refill
    int32_t handbillRefillDelay; // template: seconds from running out to the refill
    int32_t currentLocation;
    float interruptDuration; // seconds the street player stays interrupted
    int64_t nextPriceTime;   // live: next stock-price step; template: the interval
    int64_t createdTime;
    int64_t tipDuration; // template: how long a stock tip lasts
};

// Counters and offer times of the random events and the daily offers.
class EventRecord : public System::Object
{
public:
    void _ctor();
    static constexpr int32_t kMaxEvents = 5;
    // Seconds the low-stamina offer waits after it is renewed.
    static constexpr int64_t kStaminaOfferDelay = 10800;
    static constexpr int64_t kOneDay = 86400;

    void RenewStaminaOffer();
    bool TryMoneyOffer();
    bool TryStaminaAd();
    int32_t AdvanceTipCounter();
    void CountEvent();
    bool StreetEventTick();
    bool JobEventTick();
    bool TrainingEventTick();
    bool MainScreenTick();

    int64_t moneyOfferTime;
    int64_t staminaAdTime;
    int32_t tipAdCounter;
    int32_t streetEventCountdown;
    int32_t jobEventCountdown;
    int32_t trainingEventCountdown;
    int64_t staminaOfferTime;
    int32_t eventCount;        // at most kMaxEvents
    float paramA;              // (screens)
    float paramB;              // (screens)
    int32_t mainScreenCounter; // hub-screen visits modulo 11; 0 at every start
};

class LocationEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t progress; // visits credited here
};

class DormEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t level;
    int32_t state; // 1 idle, 2 upgrading
    int64_t startTime;
};

class JobEntry : public System::Object
{
public:
    void _ctor();
    // Jobs that may run at once before perks.
    static int32_t baseMaxJobs;

    int32_t id;
    int32_t level;
    int32_t state; // 1 idle, 2 running
    int64_t startTime;
    bool ready; // the job may be started
};

class TrainingEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t level;
    int32_t state;
    System::String* caption; // (screens)
};

// The player's count of one item kind.
class ItemEntry : public System::Object
{
public:
    void _ctor();

    int32_t kind; // the item kind of the row, not its id
    int32_t count;
};

class PerkEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t value; // not read by the rules
    bool enabled;
};

class CompanyEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t level;     // 0 = not bought yet
    int32_t state;     // read by nothing
    int64_t startTime; // read by nothing
    bool unlocked;
    int64_t lastCollectTime; // start of the running income period
};

class StockHolding : public System::Object
{
public:
    void _ctor();

    int32_t id;
    float averageCost;
    int32_t shares;
    float previousPrice;
    float price;
    float basePrice;
    int64_t tipEndTime; // while it lies ahead, the price does not fall
};

class CharacterEntry : public System::Object
{
public:
    void _ctor();

    int32_t id;
    bool unlocked;
    bool seen;
};

// A dorm furniture item.
class DormRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    System::String* description;
    System::String* iconPath;
    int32_t valueBase;
    float valueGrowth;
    int32_t durationBase; // seconds
    float durationGrowth;
    IntMap* requirement; // dorm item id -> level it needs before this item counts
};

class JobRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* category; // (screens)
    System::String* name;
    System::String* iconPath;
    int32_t durationBase; // seconds
    float durationGrowth;
    int32_t incomeBase;
    float incomeGrowth;
    IntMap* itemRequirement1; // item kind -> count needed
    IntMap* itemRequirement2;
    int32_t staminaCost;
};

class LocationRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;        // (screens)
    System::String* description; // (screens)
    System::String* imagePath;
    System::String* musicPath;  // (screens)
    int32_t walkerMinimum;      // (screens)
    int32_t walkerMaximum;      // (screens)
    float spawnInterval;        // the street's longest wait between walkers, in seconds
    int32_t unlockLevel;        // (screens)
    List<int32_t>* walkerTypes; // the characters met here, by id
};

// A character met on the street, collected in the gallery.
class CharacterRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    System::String* title;       // (screens)
    System::String* description; // (screens)
    System::String* animationPrefix;
    float spawnWeight;   // how often it walks the street, truncated toward zero
    float walkSpeed;     // units per second
    float staminaFactor; // multiplies the street reward
    int32_t locationCredit;
    int32_t experience; // given when this character takes a handbill
    float reactSpeed;
};

class TrainingRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    System::String* description;
    System::String* caption; // (screens)
    System::String* iconPath;
    int32_t costBase;
    float costGrowth;
    int32_t itemKind; // 1-based position in the player's item list
    List<int32_t>* perkIds;
    List<int32_t>* perkLevels; // training level that switches on the perk at the same position
};

class ItemRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t kind;
    System::String* iconName;
    System::String* name;
    System::String* description; // (screens)
};

// A perk: a switch that changes rules.
class PerkRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    System::String* description; // (screens)
    System::String* iconPath;    // (screens)
};

class CompanyRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    System::String* description; // (screens)
    System::String* iconPath;
    int32_t initialLevel; // 0 = locked at start
    int64_t upgradeCostBase;
    float upgradeCostGrowth;
    int32_t unlockLevel; // (screens)
    int32_t sortOrder;   // (screens)
    int32_t incomeBase;
    float incomeGrowth;
    int32_t cycleBase; // seconds
    float cycleGrowth;
    IntMap* itemRequirement1;
    IntMap* itemRequirement2;
    System::String* caption;   // (screens)
    List<int32_t>* upgradeIds; // (screens) the company upgrades the effect window lists, at most three
    int32_t scorePerLevel;
};

// An upgrade that multiplies incomes; its id selects its effect.
class CompanyUpgradeRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;        // (screens)
    System::String* description; // (screens)
    IntMap* requirement;         // company id -> company level needed
    System::String* iconPath;    // (screens)
};

class StockRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* name;
    float initialPrice;
    float minPrice;
    float maxPrice;
};

class LevelRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t level;
    int32_t experienceNeeded; // experience needed to reach `level`
    int32_t contactKey;       // the messenger contact whose conversation opens at this level
    int32_t badge;            // (screens)
    int32_t moneyReward;
    int32_t staminaReward;
};

class LevelCapRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t maxLevel; // caps dorm, job and training levels and item counts
};

// A rush hour of the street: walkers come faster for a while, then again
// after a pause.
class StreetRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    float speedFactor; // divides the wait between walkers
    float interval;    // seconds from the end of one rush to the next
    float duration;    // seconds a rush lasts
};

// A news text of the hub screen's ticker.
class NewsRow : public System::Object
{
public:
    void _ctor();

    System::String* title;
    System::String* text;
};

// A share level of the share window: the first row, in table order, whose
// requirement the player's score reaches is the current level.
class ShareRow : public System::Object
{
public:
    void _ctor();

    int32_t required;
    int32_t reward;             // money paid by a share at this level
    System::String* daysFormat; // {0}: the days since the first start
    System::String* title;
};

// A text of the tutorial guide.
class GuideText : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t stage;
    System::String* text;
};

// A messenger contact.
class ChatContactDef : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* avatarPath;
    int32_t contactNumber; // -1: conversation 1; 0: none of its own; above 0: keys its unlock and speaks its messages
    System::String* name;
    int32_t listKind;          // 0: the main message list previews the row
    List<int32_t>* messageIds; // the first is the contact's conversation
    int32_t initialState;
    // The photo (character) id and the levels row's contactKey that open the
    // contact; the tables give a contact with a conversation of its own the
    // same number here and in contactNumber, so that either finds that row.
    int32_t requirementKey;
};

// A scripted message of a conversation.
class ChatMessageRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t threadId; // the conversation
    int32_t speaker;  // 0: the player, else a contact number
    System::String* text;
};

// A row of the messenger tables that nothing reads.
class ChatReplyRow : public System::Object
{
public:
    void _ctor();

    int32_t id;
    System::String* text;
};

// The game tables, read from JSON once at start-up.
class GameTables : public System::Object
{
public:
    void _ctor();

    List<PlayerStatus*>* statusTemplates; // the first row is the template of the status
    List<LevelCapRow*>* levelCaps;
    List<DormRow*>* dorm;
    List<JobRow*>* jobs;
    List<LocationRow*>* locations;
    List<CharacterRow*>* characters;
    List<TrainingRow*>* trainings;
    List<ItemRow*>* items;
    List<PerkRow*>* perks;
    List<CompanyRow*>* companies;
    List<CompanyUpgradeRow*>* companyUpgrades;
    List<StockRow*>* stocks;
    List<StreetRow*>* streetRows;
    List<NewsRow*>* newsRows;
    List<LevelRow*>* levels;
    List<ShareRow*>* shareRows;
    List<GuideText*>* guideTexts;
};

// The messenger tables; the model reads none of them.
class MessengerTables : public System::Object
{
public:
    void _ctor();

    List<ChatContactDef*>* contacts;
    List<ChatMessageRow*>* sideMessages; // same layout as the main message list
    List<ChatReplyRow*>* replies;
    List<ChatMessageRow*>* messages; // the main message list
};

// The player's progress, saved as JSON.
class PlayerData : public System::Object
{
public:
    void _ctor();
    int32_t GetNextLevel();
    bool AddExperience(int32_t amount, int32_t needed);

    int64_t handbillRefillTime; // when the handbill stock is refilled after it ran out
    int32_t maxLevel;
    int32_t level;
    int32_t experience; // toward the next level
    EventRecord* events;
    int32_t score;
    int64_t firstStartTime;
    PlayerStatus* status;
    SoundSettings* settings;
    GuideProgress* guide;
    List<LocationEntry*>* locations;
    List<DormEntry*>* dorm;
    List<JobEntry*>* jobs;
    List<TrainingEntry*>* trainings;
    List<ItemEntry*>* items;
    List<PerkEntry*>* perks;
    List<CompanyEntry*>* companies;
    List<StockHolding*>* stocks;
    List<CharacterEntry*>* characters;
};
} // namespace Game
