/*
 * Gives the game's data records their starting values and describes each record class to the
 * Moxtar runtime. The records fall into two groups: the player's own state, gathered under
 * PlayerData, and table rows, gathered under GameTables and MessengerTables. Constructors write
 * only the defaults that matter and leave the other fields alone; PlayerData also creates some of
 * the records it refers to. The constants in the second half pair field names with members and
 * name the constructor, and they are initialized from top to bottom during static initialization.
 * A new field therefore needs a Field line there, and a default in the constructor if it must
 * start at a particular value.
 */
#include "Managed/Game/Data/GameRecords.h"

#include "Platform/Moxtar/Metadata.h"

namespace Game
{
// Static, so one value serves all JobEntry objects, and it is not const, so a write to it affects
// them all. It is not among the fields registered for JobEntry below. The constant initializer
// puts the 2 in place before the class builders run.
int32_t JobEntry::baseMaxJobs = 2;

// Both switches start on. Without these two lines, new settings would not be marked as having
// sound enabled, and PlayerData relies on this constructor rather than setting the switches
// itself.
void SoundSettings::_ctor()
{
    musicOn = true;
    effectsOn = true;
}

// Empty, yet it has to exist: the class builder below takes its address as a template argument.
// The same holds for the other empty constructors here. An empty body also means that no field
// gets a particular starting value from it.
void GuideProgress::_ctor() {}

// Writes no starting name, stamina, money or handbills. Those values have to come from the code
// that creates the status, and PlayerData's constructor does not create one either.
void PlayerStatus::_ctor() {}

// Sets five of the eleven registered fields. The offer and ad times, the counters and eventCount
// are not written here, so a new field that needs a nonzero start must be added to this list.
void EventRecord::_ctor()
{
    // The three countdowns start at different values, 150, 20 and 5, so they must not be folded
    // into one shared default.
    streetEventCountdown = 150;
    jobEventCountdown = 20;
    trainingEventCountdown = 5;
    // Float literals: both parameters hold fractions, and arithmetic on them is not cut to whole
    // numbers.
    paramA = 18.0f;
    paramB = 12.0f;
}

// Neither id nor progress is written, so the creator has to give the entry its id before it can be
// told apart from others.
void LocationEntry::_ctor() {}

// Level and state start at 1, not 0. Code that multiplies by the level or compares the state can
// count on 1 for an entry fresh from here. The id and startTime are left to the creator.
void DormEntry::_ctor()
{
    level = 1;
    state = 1;
}

// Starts like a dorm entry, at level 1 and state 1. The ready flag is not written here, so nothing
// in this constructor marks a new job as ready, and startTime gets no value of its own.
void JobEntry::_ctor()
{
    level = 1;
    state = 1;
}

// Level 1 and state 1 again, but no caption: the entry has a caption field of its own, and this
// constructor takes nothing from the TrainingRow that also has one.
void TrainingEntry::_ctor()
{
    level = 1;
    state = 1;
}

// Neither kind nor count is set. An entry needs its kind from the creator, since it has no id
// field by which it could be found instead.
void ItemEntry::_ctor() {}

// A perk starts with value 1, while enabled is not touched. Creating the entry therefore does not
// switch the perk on; that takes a separate write.
void PerkEntry::_ctor()
{
    value = 1;
}

// Besides level 1 and state 1 this sets unlocked, which the dorm, job and training entries do not
// have. Code that wants a locked company must clear the flag after construction.
void CompanyEntry::_ctor()
{
    // A fixed 1, not the initialLevel of a CompanyRow: the constructor receives no row. An entry
    // meant to start at the row's level needs it assigned afterwards.
    level = 1;
    state = 1;
    unlocked = true;
}

// Takes no price from a StockRow, so price, previousPrice and basePrice are meaningful only after
// the creator has assigned them. The same goes for averageCost, which says nothing until shares
// are recorded with it.
void StockHolding::_ctor() {}

// Marks the character neither unlocked nor seen, in contrast to CompanyEntry, whose constructor
// sets its unlocked flag to true.
void CharacterEntry::_ctor() {}

// From here down to ChatReplyRow the row constructors write nothing, so a row's content comes from
// the code that fills it. A default added to one of them would remain in place wherever that code
// skips the field.
void DormRow::_ctor() {}

void JobRow::_ctor() {}

void LocationRow::_ctor() {}

void CharacterRow::_ctor() {}

void TrainingRow::_ctor() {}

void ItemRow::_ctor() {}

void PerkRow::_ctor() {}

void CompanyRow::_ctor() {}

void CompanyUpgradeRow::_ctor() {}

void StockRow::_ctor() {}

void LevelRow::_ctor() {}

void LevelCapRow::_ctor() {}

void StreetRow::_ctor() {}

void NewsRow::_ctor() {}

void ShareRow::_ctor() {}

void GuideText::_ctor() {}

void ChatContactDef::_ctor() {}

void ChatMessageRow::_ctor() {}

void ChatReplyRow::_ctor() {}

// Creates none of the seventeen tables. They must be assigned before they are read, and a partly
// filled GameTables is not recognizable from anything done here.
void GameTables::_ctor() {}

// As with GameTables, the four tables are not created here and have to be assigned before use.
void MessengerTables::_ctor() {}

// Prepares a player at level 1 with fresh event, settings and guide records and a character list.
// The status and the other eight lists, from locations to stocks, are not created here, so code
// that starts a new player must supply them before anything reads them.
void PlayerData::_ctor()
{
    // A fixed starting cap of 16, written without looking at the LevelCapRow table, so a change in
    // the table does not change this number. It has to stay at or above the starting level of 1.
    maxLevel = 16;
    level = 1;
    // These three are new objects for each player, so two PlayerData objects made here do not
    // share switches, countdowns or guide steps. Their own constructors supply the defaults, such
    // as the 150 of streetEventCountdown.
    events = Moxtar::New<EventRecord>();
    settings = Moxtar::New<SoundSettings>();
    guide = Moxtar::New<GuideProgress>();
    // Made here so that characters can be added straight away. It is the only one of the nine
    // lists with this guarantee.
    characters = List<CharacterEntry*>::New();
}

namespace
{
// Each Field call joins a name string to a member pointer. The compiler checks the pointer but not
// the string, so after renaming a member the string must be compared by hand; a stale name still
// builds. The same pattern repeats for the classes below.
const auto s_SoundSettingsClass = Moxtar::ClassBuilder<SoundSettings>(kGameAssemblyName, "", "SoundSettings")
                                      .Field("musicOn", &SoundSettings::musicOn)
                                      .Field("effectsOn", &SoundSettings::effectsOn)
                                      .Constructor<&SoundSettings::_ctor>();
// The five tip flags are separate fields, not an array, so a sixth tip needs its own member and
// its own line here. The same is true of the shown flags for works, training, stock and company.
const auto s_GuideProgressClass = Moxtar::ClassBuilder<GuideProgress>(kGameAssemblyName, "", "GuideProgress")
                                      .Field("stage", &GuideProgress::stage)
                                      .Field("step", &GuideProgress::step)
                                      .Field("tipShown1", &GuideProgress::tipShown1)
                                      .Field("tipShown2", &GuideProgress::tipShown2)
                                      .Field("tipShown3", &GuideProgress::tipShown3)
                                      .Field("tipShown4", &GuideProgress::tipShown4)
                                      .Field("tipShown5", &GuideProgress::tipShown5)
                                      .Field("worksShown", &GuideProgress::worksShown)
                                      .Field("trainingShown", &GuideProgress::trainingShown)
                                      .Field("stockShown", &GuideProgress::stockShown)
                                      .Field("companyShown", &GuideProgress::companyShown)
                                      .Constructor<&GuideProgress::_ctor>();
// PlayerData refers to this record through its status field. handbillRefill and
// handbillRefillDelay are here, while handbillRefillTime belongs to PlayerData, so code that
// handles the refill needs both objects.
const auto s_PlayerStatusClass = Moxtar::ClassBuilder<PlayerStatus>(kGameAssemblyName, "", "PlayerStatus")
                                     .Field("playerName", &PlayerStatus::playerName)
                                     .Field("stamina", &PlayerStatus::stamina)
                                     .Field("money", &PlayerStatus::money)
                                     .Field("handbills", &PlayerStatus::handbills)
                                     .Field("handbillRefill", &PlayerStatus::handbillRefill)
                                     .Field("handbillRefillDelay", &PlayerStatus::handbillRefillDelay)
                                     .Field("currentLocation", &PlayerStatus::currentLocation)
                                     .Field("interruptDuration", &PlayerStatus::interruptDuration)
                                     .Field("nextPriceTime", &PlayerStatus::nextPriceTime)
                                     .Field("createdTime", &PlayerStatus::createdTime)
                                     .Field("tipDuration", &PlayerStatus::tipDuration)
                                     .Constructor<&PlayerStatus::_ctor>();
// paramA and paramB are registered like the rest, so the 18 and 12 from the constructor are only
// starting values and can differ from one record to another.
const auto s_EventRecordClass = Moxtar::ClassBuilder<EventRecord>(kGameAssemblyName, "", "EventRecord")
                                    .Field("moneyOfferTime", &EventRecord::moneyOfferTime)
                                    .Field("staminaAdTime", &EventRecord::staminaAdTime)
                                    .Field("tipAdCounter", &EventRecord::tipAdCounter)
                                    .Field("streetEventCountdown", &EventRecord::streetEventCountdown)
                                    .Field("jobEventCountdown", &EventRecord::jobEventCountdown)
                                    .Field("trainingEventCountdown", &EventRecord::trainingEventCountdown)
                                    .Field("staminaOfferTime", &EventRecord::staminaOfferTime)
                                    .Field("eventCount", &EventRecord::eventCount)
                                    .Field("paramA", &EventRecord::paramA)
                                    .Field("paramB", &EventRecord::paramB)
                                    .Field("mainScreenCounter", &EventRecord::mainScreenCounter)
                                    .Constructor<&EventRecord::_ctor>();
// Carries only an id and the progress; names, pictures and walker limits are in LocationRow, so
// showing a location takes both records.
const auto s_LocationEntryClass = Moxtar::ClassBuilder<LocationEntry>(kGameAssemblyName, "", "LocationEntry")
                                      .Field("id", &LocationEntry::id)
                                      .Field("progress", &LocationEntry::progress)
                                      .Constructor<&LocationEntry::_ctor>();
// Has the same first four fields as JobEntry, but they are separate classes with no common base
// named here. A field meant for both must be added to both.
const auto s_DormEntryClass = Moxtar::ClassBuilder<DormEntry>(kGameAssemblyName, "", "DormEntry")
                                  .Field("id", &DormEntry::id)
                                  .Field("level", &DormEntry::level)
                                  .Field("state", &DormEntry::state)
                                  .Field("startTime", &DormEntry::startTime)
                                  .Constructor<&DormEntry::_ctor>();
// baseMaxJobs is missing from this list because it is a static int, not a member of each entry;
// its address is a plain pointer, not a member pointer like the others.
const auto s_JobEntryClass = Moxtar::ClassBuilder<JobEntry>(kGameAssemblyName, "", "JobEntry")
                                 .Field("id", &JobEntry::id)
                                 .Field("level", &JobEntry::level)
                                 .Field("state", &JobEntry::state)
                                 .Field("startTime", &JobEntry::startTime)
                                 .Field("ready", &JobEntry::ready)
                                 .Constructor<&JobEntry::_ctor>();
// Unlike the dorm, job and company entries, this one has no startTime, so code that measures
// elapsed time over entries cannot treat training the same way.
const auto s_TrainingEntryClass = Moxtar::ClassBuilder<TrainingEntry>(kGameAssemblyName, "", "TrainingEntry")
                                      .Field("id", &TrainingEntry::id)
                                      .Field("level", &TrainingEntry::level)
                                      .Field("state", &TrainingEntry::state)
                                      .Field("caption", &TrainingEntry::caption)
                                      .Constructor<&TrainingEntry::_ctor>();
// The key is kind, not id. ItemRow has both, so a lookup from an entry to its row must compare the
// two kind fields and not the row's id.
const auto s_ItemEntryClass = Moxtar::ClassBuilder<ItemEntry>(kGameAssemblyName, "", "ItemEntry")
                                  .Field("kind", &ItemEntry::kind)
                                  .Field("count", &ItemEntry::count)
                                  .Constructor<&ItemEntry::_ctor>();
// value and enabled are independent: a perk can hold a value while it is off, which is how the
// constructor's value of 1 leaves it.
const auto s_PerkEntryClass = Moxtar::ClassBuilder<PerkEntry>(kGameAssemblyName, "", "PerkEntry")
                                  .Field("id", &PerkEntry::id)
                                  .Field("value", &PerkEntry::value)
                                  .Field("enabled", &PerkEntry::enabled)
                                  .Constructor<&PerkEntry::_ctor>();
// Holds two times, startTime and lastCollectTime. The constructor writes neither, so code that
// computes a span from one of them must make sure it was set first.
const auto s_CompanyEntryClass = Moxtar::ClassBuilder<CompanyEntry>(kGameAssemblyName, "", "CompanyEntry")
                                     .Field("id", &CompanyEntry::id)
                                     .Field("level", &CompanyEntry::level)
                                     .Field("state", &CompanyEntry::state)
                                     .Field("startTime", &CompanyEntry::startTime)
                                     .Field("unlocked", &CompanyEntry::unlocked)
                                     .Field("lastCollectTime", &CompanyEntry::lastCollectTime)
                                     .Constructor<&CompanyEntry::_ctor>();
// Keeps the current and the previous price side by side. An update has to move price into
// previousPrice before it overwrites price, or the earlier value is lost: going from 10 to 12 must
// leave 10 in previousPrice.
const auto s_StockHoldingClass = Moxtar::ClassBuilder<StockHolding>(kGameAssemblyName, "", "StockHolding")
                                     .Field("id", &StockHolding::id)
                                     .Field("averageCost", &StockHolding::averageCost)
                                     .Field("shares", &StockHolding::shares)
                                     .Field("previousPrice", &StockHolding::previousPrice)
                                     .Field("price", &StockHolding::price)
                                     .Field("basePrice", &StockHolding::basePrice)
                                     .Field("tipEndTime", &StockHolding::tipEndTime)
                                     .Constructor<&StockHolding::_ctor>();
// unlocked and seen are two flags, so a character can be unlocked while still not seen; setting
// one does not set the other.
const auto s_CharacterEntryClass = Moxtar::ClassBuilder<CharacterEntry>(kGameAssemblyName, "", "CharacterEntry")
                                       .Field("id", &CharacterEntry::id)
                                       .Field("unlocked", &CharacterEntry::unlocked)
                                       .Field("seen", &CharacterEntry::seen)
                                       .Constructor<&CharacterEntry::_ctor>();
// The value and the duration each come as a base and a growth. Both parts belong to the row and
// are the same for all entries with that id, while the level they are combined with is kept in
// DormEntry.
const auto s_DormRowClass = Moxtar::ClassBuilder<DormRow>(kGameAssemblyName, "", "DormRow")
                                .Field("id", &DormRow::id)
                                .Field("name", &DormRow::name)
                                .Field("description", &DormRow::description)
                                .Field("iconPath", &DormRow::iconPath)
                                .Field("valueBase", &DormRow::valueBase)
                                .Field("valueGrowth", &DormRow::valueGrowth)
                                .Field("durationBase", &DormRow::durationBase)
                                .Field("durationGrowth", &DormRow::durationGrowth)
                                .Field("requirement", &DormRow::requirement)
                                .Constructor<&DormRow::_ctor>();
// Two numbered item requirements are fixed in the class, so a job with a third would need a new
// member, a new line here and a change in the code that checks them. CompanyRow has the same pair.
const auto s_JobRowClass = Moxtar::ClassBuilder<JobRow>(kGameAssemblyName, "", "JobRow")
                               .Field("id", &JobRow::id)
                               .Field("category", &JobRow::category)
                               .Field("name", &JobRow::name)
                               .Field("iconPath", &JobRow::iconPath)
                               .Field("durationBase", &JobRow::durationBase)
                               .Field("durationGrowth", &JobRow::durationGrowth)
                               .Field("incomeBase", &JobRow::incomeBase)
                               .Field("incomeGrowth", &JobRow::incomeGrowth)
                               .Field("itemRequirement1", &JobRow::itemRequirement1)
                               .Field("itemRequirement2", &JobRow::itemRequirement2)
                               .Field("staminaCost", &JobRow::staminaCost)
                               .Constructor<&JobRow::_ctor>();
// The minimum and maximum of walkers are separate fields and nothing here compares them, so the
// table data must keep the minimum from exceeding the maximum.
const auto s_LocationRowClass = Moxtar::ClassBuilder<LocationRow>(kGameAssemblyName, "", "LocationRow")
                                    .Field("id", &LocationRow::id)
                                    .Field("name", &LocationRow::name)
                                    .Field("description", &LocationRow::description)
                                    .Field("imagePath", &LocationRow::imagePath)
                                    .Field("musicPath", &LocationRow::musicPath)
                                    .Field("walkerMinimum", &LocationRow::walkerMinimum)
                                    .Field("walkerMaximum", &LocationRow::walkerMaximum)
                                    .Field("spawnInterval", &LocationRow::spawnInterval)
                                    .Field("unlockLevel", &LocationRow::unlockLevel)
                                    .Field("walkerTypes", &LocationRow::walkerTypes)
                                    .Constructor<&LocationRow::_ctor>();
// animationPrefix must match names in GameAssets: a row with "Walker05" needs "Walker05_Walk" and
// "Walker05_React" there. A prefix beyond Walker16 finds no animation until that list is extended.
const auto s_CharacterRowClass = Moxtar::ClassBuilder<CharacterRow>(kGameAssemblyName, "", "CharacterRow")
                                     .Field("id", &CharacterRow::id)
                                     .Field("name", &CharacterRow::name)
                                     .Field("title", &CharacterRow::title)
                                     .Field("description", &CharacterRow::description)
                                     .Field("animationPrefix", &CharacterRow::animationPrefix)
                                     .Field("spawnWeight", &CharacterRow::spawnWeight)
                                     .Field("walkSpeed", &CharacterRow::walkSpeed)
                                     .Field("staminaFactor", &CharacterRow::staminaFactor)
                                     .Field("locationCredit", &CharacterRow::locationCredit)
                                     .Field("experience", &CharacterRow::experience)
                                     .Field("reactSpeed", &CharacterRow::reactSpeed)
                                     .Constructor<&CharacterRow::_ctor>();
// perkIds and perkLevels are two fields rather than one list of pairs. If code reads them by a
// common index, they must keep equal length and order.
const auto s_TrainingRowClass = Moxtar::ClassBuilder<TrainingRow>(kGameAssemblyName, "", "TrainingRow")
                                    .Field("id", &TrainingRow::id)
                                    .Field("name", &TrainingRow::name)
                                    .Field("description", &TrainingRow::description)
                                    .Field("caption", &TrainingRow::caption)
                                    .Field("iconPath", &TrainingRow::iconPath)
                                    .Field("costBase", &TrainingRow::costBase)
                                    .Field("costGrowth", &TrainingRow::costGrowth)
                                    .Field("itemKind", &TrainingRow::itemKind)
                                    .Field("perkIds", &TrainingRow::perkIds)
                                    .Field("perkLevels", &TrainingRow::perkLevels)
                                    .Constructor<&TrainingRow::_ctor>();
// id and kind are both registered and may differ; ItemEntry carries only kind, so that is the
// value the two classes have in common.
const auto s_ItemRowClass = Moxtar::ClassBuilder<ItemRow>(kGameAssemblyName, "", "ItemRow")
                                .Field("id", &ItemRow::id)
                                .Field("kind", &ItemRow::kind)
                                .Field("iconName", &ItemRow::iconName)
                                .Field("name", &ItemRow::name)
                                .Field("description", &ItemRow::description)
                                .Constructor<&ItemRow::_ctor>();
// Holds only what is shown of a perk. Its value and whether it is on belong to PerkEntry.
const auto s_PerkRowClass = Moxtar::ClassBuilder<PerkRow>(kGameAssemblyName, "", "PerkRow")
                                .Field("id", &PerkRow::id)
                                .Field("name", &PerkRow::name)
                                .Field("description", &PerkRow::description)
                                .Field("iconPath", &PerkRow::iconPath)
                                .Constructor<&PerkRow::_ctor>();
// Income, cycle and upgrade cost each have a base and a growth, six numbers that must be set
// together for a company to make sense. unlockLevel lives here, but the unlocked flag is in
// CompanyEntry, where the constructor sets it without consulting this row.
const auto s_CompanyRowClass = Moxtar::ClassBuilder<CompanyRow>(kGameAssemblyName, "", "CompanyRow")
                                   .Field("id", &CompanyRow::id)
                                   .Field("name", &CompanyRow::name)
                                   .Field("description", &CompanyRow::description)
                                   .Field("iconPath", &CompanyRow::iconPath)
                                   .Field("initialLevel", &CompanyRow::initialLevel)
                                   .Field("upgradeCostBase", &CompanyRow::upgradeCostBase)
                                   .Field("upgradeCostGrowth", &CompanyRow::upgradeCostGrowth)
                                   .Field("unlockLevel", &CompanyRow::unlockLevel)
                                   .Field("sortOrder", &CompanyRow::sortOrder)
                                   .Field("incomeBase", &CompanyRow::incomeBase)
                                   .Field("incomeGrowth", &CompanyRow::incomeGrowth)
                                   .Field("cycleBase", &CompanyRow::cycleBase)
                                   .Field("cycleGrowth", &CompanyRow::cycleGrowth)
                                   .Field("itemRequirement1", &CompanyRow::itemRequirement1)
                                   .Field("itemRequirement2", &CompanyRow::itemRequirement2)
                                   .Field("caption", &CompanyRow::caption)
                                   .Field("upgradeIds", &CompanyRow::upgradeIds)
                                   .Field("scorePerLevel", &CompanyRow::scorePerLevel)
                                   .Constructor<&CompanyRow::_ctor>();
// Has no level or cost of its own. CompanyRow names the upgrades of a company through upgradeIds,
// so an id changed here has to be changed there too.
const auto s_CompanyUpgradeRowClass =
    Moxtar::ClassBuilder<CompanyUpgradeRow>(kGameAssemblyName, "", "CompanyUpgradeRow")
        .Field("id", &CompanyUpgradeRow::id)
        .Field("name", &CompanyUpgradeRow::name)
        .Field("description", &CompanyUpgradeRow::description)
        .Field("requirement", &CompanyUpgradeRow::requirement)
        .Field("iconPath", &CompanyUpgradeRow::iconPath)
        .Constructor<&CompanyUpgradeRow::_ctor>();
// Nothing here orders the three prices. For a usable range the data must keep initialPrice between
// minPrice and maxPrice, for example 5, 10 and 20 for minimum, initial and maximum.
const auto s_StockRowClass = Moxtar::ClassBuilder<StockRow>(kGameAssemblyName, "", "StockRow")
                                 .Field("id", &StockRow::id)
                                 .Field("name", &StockRow::name)
                                 .Field("initialPrice", &StockRow::initialPrice)
                                 .Field("minPrice", &StockRow::minPrice)
                                 .Field("maxPrice", &StockRow::maxPrice)
                                 .Constructor<&StockRow::_ctor>();
// Has both an id and a level, so a search by the player's level must compare the level field and
// not assume that the two are equal.
const auto s_LevelRowClass = Moxtar::ClassBuilder<LevelRow>(kGameAssemblyName, "", "LevelRow")
                                 .Field("id", &LevelRow::id)
                                 .Field("level", &LevelRow::level)
                                 .Field("experienceNeeded", &LevelRow::experienceNeeded)
                                 .Field("contactKey", &LevelRow::contactKey)
                                 .Field("badge", &LevelRow::badge)
                                 .Field("moneyReward", &LevelRow::moneyReward)
                                 .Field("staminaReward", &LevelRow::staminaReward)
                                 .Constructor<&LevelRow::_ctor>();
// Shares the name maxLevel with PlayerData, but PlayerData's constructor writes 16 without reading
// this table. Raising the player's cap takes an explicit assignment.
const auto s_LevelCapRowClass = Moxtar::ClassBuilder<LevelCapRow>(kGameAssemblyName, "", "LevelCapRow")
                                    .Field("id", &LevelCapRow::id)
                                    .Field("maxLevel", &LevelCapRow::maxLevel)
                                    .Constructor<&LevelCapRow::_ctor>();
const auto s_StreetRowClass = Moxtar::ClassBuilder<StreetRow>(kGameAssemblyName, "", "StreetRow")
                                  .Field("id", &StreetRow::id)
                                  .Field("speedFactor", &StreetRow::speedFactor)
                                  .Field("interval", &StreetRow::interval)
                                  .Field("duration", &StreetRow::duration)
                                  .Constructor<&StreetRow::_ctor>();
// News and share rows have no id field, so unlike the other table rows they can be told apart only
// by position or content. Inserting one in the middle moves those after it.
const auto s_NewsRowClass = Moxtar::ClassBuilder<NewsRow>(kGameAssemblyName, "", "NewsRow")
                                .Field("title", &NewsRow::title)
                                .Field("text", &NewsRow::text)
                                .Constructor<&NewsRow::_ctor>();
const auto s_ShareRowClass = Moxtar::ClassBuilder<ShareRow>(kGameAssemblyName, "", "ShareRow")
                                 .Field("required", &ShareRow::required)
                                 .Field("reward", &ShareRow::reward)
                                 .Field("daysFormat", &ShareRow::daysFormat)
                                 .Field("title", &ShareRow::title)
                                 .Constructor<&ShareRow::_ctor>();
// id and stage are separate, so several texts can belong to one stage; a search by stage alone may
// match more than one row.
const auto s_GuideTextClass = Moxtar::ClassBuilder<GuideText>(kGameAssemblyName, "", "GuideText")
                                  .Field("id", &GuideText::id)
                                  .Field("stage", &GuideText::stage)
                                  .Field("text", &GuideText::text)
                                  .Constructor<&GuideText::_ctor>();
// initialState describes how a contact begins and belongs to the shared definition. Writing a
// contact's present state into it would lose that starting value.
const auto s_ChatContactDefClass = Moxtar::ClassBuilder<ChatContactDef>(kGameAssemblyName, "", "ChatContactDef")
                                       .Field("id", &ChatContactDef::id)
                                       .Field("avatarPath", &ChatContactDef::avatarPath)
                                       .Field("contactNumber", &ChatContactDef::contactNumber)
                                       .Field("name", &ChatContactDef::name)
                                       .Field("listKind", &ChatContactDef::listKind)
                                       .Field("messageIds", &ChatContactDef::messageIds)
                                       .Field("initialState", &ChatContactDef::initialState)
                                       .Field("requirementKey", &ChatContactDef::requirementKey)
                                       .Constructor<&ChatContactDef::_ctor>();
// Both id and threadId are kept, so a message can be found by itself or together with the others
// of its thread.
const auto s_ChatMessageRowClass = Moxtar::ClassBuilder<ChatMessageRow>(kGameAssemblyName, "", "ChatMessageRow")
                                       .Field("id", &ChatMessageRow::id)
                                       .Field("threadId", &ChatMessageRow::threadId)
                                       .Field("speaker", &ChatMessageRow::speaker)
                                       .Field("text", &ChatMessageRow::text)
                                       .Constructor<&ChatMessageRow::_ctor>();
const auto s_ChatReplyRowClass = Moxtar::ClassBuilder<ChatReplyRow>(kGameAssemblyName, "", "ChatReplyRow")
                                     .Field("id", &ChatReplyRow::id)
                                     .Field("text", &ChatReplyRow::text)
                                     .Constructor<&ChatReplyRow::_ctor>();
// Nine of these names, dorm, jobs, locations, characters, trainings, items, perks, companies and
// stocks, also occur in PlayerData. Check which object a line reads from: here they are the
// tables, there the player's state.
const auto s_GameTablesClass = Moxtar::ClassBuilder<GameTables>(kGameAssemblyName, "", "GameTables")
                                   .Field("statusTemplates", &GameTables::statusTemplates)
                                   .Field("levelCaps", &GameTables::levelCaps)
                                   .Field("dorm", &GameTables::dorm)
                                   .Field("jobs", &GameTables::jobs)
                                   .Field("locations", &GameTables::locations)
                                   .Field("characters", &GameTables::characters)
                                   .Field("trainings", &GameTables::trainings)
                                   .Field("items", &GameTables::items)
                                   .Field("perks", &GameTables::perks)
                                   .Field("companies", &GameTables::companies)
                                   .Field("companyUpgrades", &GameTables::companyUpgrades)
                                   .Field("stocks", &GameTables::stocks)
                                   .Field("streetRows", &GameTables::streetRows)
                                   .Field("newsRows", &GameTables::newsRows)
                                   .Field("levels", &GameTables::levels)
                                   .Field("shareRows", &GameTables::shareRows)
                                   .Field("guideTexts", &GameTables::guideTexts)
                                   .Constructor<&GameTables::_ctor>();
// messages and sideMessages are two tables, so code that looks up a message must know which one to
// search; an id found in one says nothing about the other.
const auto s_MessengerTablesClass = Moxtar::ClassBuilder<MessengerTables>(kGameAssemblyName, "", "MessengerTables")
                                        .Field("contacts", &MessengerTables::contacts)
                                        .Field("sideMessages", &MessengerTables::sideMessages)
                                        .Field("replies", &MessengerTables::replies)
                                        .Field("messages", &MessengerTables::messages)
                                        .Constructor<&MessengerTables::_ctor>();
// Registered last, after the classes of the objects its constructor creates. level and maxLevel
// are plain independent fields: nothing here stops level from passing maxLevel, so code that
// raises the level has to compare them itself.
const auto s_PlayerDataClass = Moxtar::ClassBuilder<PlayerData>(kGameAssemblyName, "", "PlayerData")
                                   .Field("handbillRefillTime", &PlayerData::handbillRefillTime)
                                   .Field("maxLevel", &PlayerData::maxLevel)
                                   .Field("level", &PlayerData::level)
                                   .Field("experience", &PlayerData::experience)
                                   .Field("events", &PlayerData::events)
                                   .Field("score", &PlayerData::score)
                                   .Field("firstStartTime", &PlayerData::firstStartTime)
                                   .Field("status", &PlayerData::status)
                                   .Field("settings", &PlayerData::settings)
                                   .Field("guide", &PlayerData::guide)
                                   .Field("locations", &PlayerData::locations)
                                   .Field("dorm", &PlayerData::dorm)
                                   .Field("jobs", &PlayerData::jobs)
                                   .Field("trainings", &PlayerData::trainings)
                                   .Field("items", &PlayerData::items)
                                   .Field("perks", &PlayerData::perks)
                                   .Field("companies", &PlayerData::companies)
                                   .Field("stocks", &PlayerData::stocks)
                                   .Field("characters", &PlayerData::characters)
                                   .Constructor<&PlayerData::_ctor>();
} // namespace
} // namespace Game
