/*
 * Builds the model at start-up from two JSON table texts and replaces the fresh progress with the
 * saved one where a save is read. Startup drives the order: the digest key first, then InitTables,
 * which publishes the tables and a new player, then LoadPlayerData, and last the development
 * switches. The small New...Entry makers turn one table row into one player entry and serve both
 * paths: a new game makes an entry for each row, a loaded save gets entries just for rows it
 * lacks. Tables, player and messenger state are shared through static members, which the rule
 * helpers such as Template and LevelCap read, so the tables must be set before those run.
 */
#include "Managed/Game/Data/RuntimeData.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Data/SaveFile.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine/Application.h"
#include "Platform/Moxtar/Format.h"
#include "Platform/Moxtar/Json.h"

namespace Game
{
namespace
{

// The level that the development switch for everything unlocked gives every training.
constexpr int32_t kDevTrainingLevel = 99;

// Takes the switch as a pointer to member, so one test serves several flags; a null component
// counts as off.
bool DevSwitchOn(RuntimeData* component, bool RuntimeData::*devSwitch)
{
    return component != nullptr && component->*devSwitch && OrvexEngine::Application::get_isEditor();
}

// Both first requirements ask for at most one item.
bool StartsReady(JobRow* row)
{
    // Index 1 of the pair is the count needed. New items start with a count of 1, so needs of 1
    // and 1 are met from the start, while 1 and 2 leave the job not ready.
    return (*GenericHelper::FirstPair(row->itemRequirement1))[1] <= 1 &&
           (*GenericHelper::FirstPair(row->itemRequirement2))[1] <= 1;
}

CharacterEntry* NewCharacterEntry(CharacterRow* row)
{
    CharacterEntry* entry = Moxtar::New<CharacterEntry>();
    entry->id = row->id;
    // Only the character with id 1 starts unlocked.
    entry->unlocked = row->id == 1;
    entry->seen = false;
    return entry;
}

LocationEntry* NewLocationEntry(LocationRow* row)
{
    LocationEntry* entry = Moxtar::New<LocationEntry>();
    entry->id = row->id;
    return entry;
}

DormEntry* NewDormEntry(DormRow* row)
{
    DormEntry* entry = Moxtar::New<DormEntry>();
    entry->id = row->id;
    return entry;
}

JobEntry* NewJobEntry(JobRow* row)
{
    JobEntry* entry = Moxtar::New<JobEntry>();
    entry->id = row->id;
    return entry;
}

TrainingEntry* NewTrainingEntry(TrainingRow* row, bool unlockAll)
{
    TrainingEntry* entry = Moxtar::New<TrainingEntry>();
    entry->id = row->id;
    // Without the switch the level stays as the constructor left it.
    if (unlockAll)
        entry->level = kDevTrainingLevel;
    return entry;
}

ItemEntry* NewItemEntry(ItemRow* row, bool unlockAll)
{
    ItemEntry* entry = Moxtar::New<ItemEntry>();
    entry->kind = row->kind;
    // LevelCap reads the shared tables, so with unlockAll this must not run before s_Tables is
    // set.
    entry->count = unlockAll ? LevelCap() : 1;
    return entry;
}

PerkEntry* NewPerkEntry(PerkRow* row)
{
    PerkEntry* entry = Moxtar::New<PerkEntry>();
    entry->id = row->id;
    return entry;
}

CompanyEntry* NewCompanyEntry(CompanyRow* row, int64_t now)
{
    CompanyEntry* entry = Moxtar::New<CompanyEntry>();
    entry->id = row->id;
    entry->level = row->initialLevel;
    entry->state = 1;
    // A row with initialLevel 0 gives a locked company whose collect time is left untouched; with
    // 1 or more it is unlocked and its first income period starts at now.
    entry->unlocked = row->initialLevel >= 1;
    if (entry->unlocked)
        entry->lastCollectTime = now;
    return entry;
}

StockHolding* NewStockHolding(StockRow* row)
{
    StockHolding* holding = Moxtar::New<StockHolding>();
    holding->id = row->id;
    // All three prices start equal, so a new stock shows no change against its previous or base
    // price.
    holding->previousPrice = holding->price = holding->basePrice = row->initialPrice;
    return holding;
}

// A new list with one entry made from each row, in table order.
template<class E, class R, class Make>
List<E*>* EntriesFor(List<R*>* rows, Make make)
{
    List<E*>* entries = List<E*>::New();
    for (R* row : *Moxtar::NotNull(rows))
        entries->Add(make(Moxtar::NotNull(row)));
    return entries;
}

// The list without null elements, with an entry made for every row whose key
// no element has, appended in table order.
template<class E, class R, class Key, class Make>
List<E*>* CompleteEntries(List<E*>* entries, List<R*>* rows, Key key, Make make)
{
    // Saved entries keep their saved order and stay even when no row has their id any more, so a
    // lookup of the row for an entry can find nothing.
    List<E*>* complete = List<E*>::New();
    if (entries != nullptr)
        for (E* entry : *entries)
            if (entry != nullptr)
                complete->Add(entry);
    // The search covers only the entries kept from the save, not those appended below. With 3 kept
    // entries and 5 rows, each row is compared with at most 3 keys.
    const int32_t kept = complete->get_Count();
    for (R* row : *Moxtar::NotNull(rows))
    {
        bool found = false;
        for (int32_t i = 0; i < kept && !found; ++i)
            found = key((*complete)[i]) == row->id;
        if (!found)
            complete->Add(make(Moxtar::NotNull(row)));
    }
    return complete;
}

PlayerStatus* CopyOfTemplate()
{
    // The trip through JSON gives the player a separate object. Sharing the template row would let
    // changes to the player's status overwrite the start values and durations that the rules read
    // from it.
    return Moxtar::FromJson<PlayerStatus>(GameUtil::ToJson(Template()));
}
} // namespace

void RuntimeData::Startup()
{
    s_Instance = this;
    if (!OrvexEngine::Application::get_isEditor())
        devUnlockAll = devRich = devMute = false;
    // The key is this component's setting: one started earlier leaves none behind.
    SaveFile::set_DigestKey(System::String::IsNullOrEmpty(saveDigestKey) ? nullptr : saveDigestKey);
    // InitTables must come first: completing a save needs the tables, and the player it makes
    // stays in use when no save is read.
    InitTables(this);
    LoadPlayerData();
    Moxtar::NotNull(CurrentPlayer()->events)->mainScreenCounter = 0;
    if (DevSwitchOn(this, &RuntimeData::devUnlockAll))
    {
        // Runs after loading so that it acts on the player finally in use, saved or new. The list
        // has no null elements, since both ways of building it leave them out.
        for (PerkEntry* perk : *CurrentPlayer()->perks)
            perk->enabled = true;
        RefreshUnlocks();
    }
    if (DevSwitchOn(this, &RuntimeData::devRich))
    {
        // Stamina is set to the amount, whereas money is added to what the player already has.
        Status()->stamina = kRichAmount;
        AddMoney(kRichAmount);
    }
}

void RuntimeData::InitTables(RuntimeData* component)
{
    const bool unlockAll = DevSwitchOn(component, &RuntimeData::devUnlockAll);
    s_ExtraTables =
        Moxtar::FromJson<MessengerTables>(Moxtar::NotNull(Moxtar::NotNull(component)->extraTablesText)->get_text());
    s_MessengerState = Moxtar::New<ChatState>();
    s_MessengerState->InitFromTables(Moxtar::NotNull(s_ExtraTables)->contacts);
    // Set before the player is built, because Template and LevelCap below go through s_Tables.
    s_Tables = Moxtar::FromJson<GameTables>(Moxtar::NotNull(component->tablesText)->get_text());
    Moxtar::NotNull(s_Tables);

    Game::PlayerData* data = Moxtar::New<Game::PlayerData>();
    s_PlayerData = data;
    const int64_t now = GenericHelper::NowInSeconds();
    data->firstStartTime = now;
    data->status = CopyOfTemplate();
    // The template holds an interval in this field and the live status a point in time: with now
    // at 1000 and an interval of 60, the next price step is due at 1060.
    data->status->nextPriceTime = now + Template()->nextPriceTime;
    data->status->createdTime = now;
    data->events->RenewStaminaOffer();
    data->characters = EntriesFor<CharacterEntry>(s_Tables->characters, NewCharacterEntry);
    data->locations = EntriesFor<LocationEntry>(s_Tables->locations, NewLocationEntry);
    data->dorm = EntriesFor<DormEntry>(s_Tables->dorm, NewDormEntry);
    data->jobs = EntriesFor<JobEntry>(s_Tables->jobs, NewJobEntry);
    data->trainings = EntriesFor<TrainingEntry>(s_Tables->trainings,
                                                [&](TrainingRow* row) { return NewTrainingEntry(row, unlockAll); });
    data->items = EntriesFor<ItemEntry>(s_Tables->items, [&](ItemRow* row) { return NewItemEntry(row, unlockAll); });
    data->perks = EntriesFor<PerkEntry>(s_Tables->perks, NewPerkEntry);
    data->companies =
        EntriesFor<CompanyEntry>(s_Tables->companies, [&](CompanyRow* row) { return NewCompanyEntry(row, now); });
    data->stocks = EntriesFor<StockHolding>(s_Tables->stocks, NewStockHolding);
    // Readiness is set in a second pass, looking each job's row up by id, as NewJobEntry leaves it
    // out.
    for (JobEntry* entry : *data->jobs)
        entry->ready = StartsReady(Moxtar::NotNull(FindById(s_Tables->jobs, entry->id)));
}

void RuntimeData::LoadPlayerData()
{
    Game::PlayerData* saved = SaveFile::Read<Game::PlayerData>(Moxtar::NewString(kPlayerSaveName));
    ChatState* savedMessenger = SaveFile::Read<ChatState>(Moxtar::NewString(kMessengerSaveName));
    if (saved != nullptr)
    {
        // The save is completed before it is published, so CurrentPlayer still returns the new
        // player while entries are being added.
        AddMissingEntries(saved);
        s_PlayerData = saved;
    }
    // The two saves are independent: either can be missing while the other is used.
    if (savedMessenger != nullptr)
    {
        savedMessenger->AddMissingContacts(Moxtar::NotNull(s_ExtraTables)->contacts);
        s_MessengerState = savedMessenger;
    }
}

void RuntimeData::AddMissingEntries(Game::PlayerData* data)
{
    const int64_t now = GenericHelper::NowInSeconds();
    if (data->events == nullptr)
        data->events = Moxtar::New<EventRecord>();
    if (data->settings == nullptr)
        data->settings = Moxtar::New<SoundSettings>();
    if (data->guide == nullptr)
        data->guide = Moxtar::New<GuideProgress>();
    if (data->status == nullptr)
        data->status = CopyOfTemplate();
    GameTables* tables = Tables();
    auto byId = [](auto* entry) { return entry->id; };
    data->characters = CompleteEntries(data->characters, tables->characters, byId, NewCharacterEntry);
    data->locations = CompleteEntries(data->locations, tables->locations, byId, NewLocationEntry);
    data->dorm = CompleteEntries(data->dorm, tables->dorm, byId, NewDormEntry);
    data->jobs = CompleteEntries(data->jobs, tables->jobs, byId, [](JobRow* row) {
        JobEntry* entry = NewJobEntry(row);
        entry->ready = StartsReady(row);
        return entry;
    });
    // The unlock switch has no effect on trainings and items added to a save; they start as in a
    // normal game.
    data->trainings = CompleteEntries(data->trainings, tables->trainings, byId,
                                      [](TrainingRow* row) { return NewTrainingEntry(row, false); });
    // Items are kept by kind; the rows' ids stand in for nothing here.
    List<ItemRow*>* itemKinds = List<ItemRow*>::New();
    for (ItemRow* row : *Moxtar::NotNull(tables->items))
    {
        // CompleteEntries compares the key with a row's id, so these temporary rows carry the kind
        // in both fields. A row with id 7 and kind 2 is then matched by the saved entry of kind 2.
        ItemRow* byKind = Moxtar::New<ItemRow>();
        byKind->id = byKind->kind = Moxtar::NotNull(row)->kind;
        itemKinds->Add(byKind);
    }
    // New kinds go to the end, which keeps the positions of the saved items; TrainingRow::itemKind
    // refers to an item by its position in this list.
    data->items = CompleteEntries(
        data->items, itemKinds, [](ItemEntry* entry) { return entry->kind; },
        [](ItemRow* row) { return NewItemEntry(row, false); });
    data->perks = CompleteEntries(data->perks, tables->perks, byId, NewPerkEntry);
    // A company added to an older save starts its income period at this load, not at the first
    // start of the game.
    data->companies = CompleteEntries(data->companies, tables->companies, byId,
                                      [&](CompanyRow* row) { return NewCompanyEntry(row, now); });
    data->stocks = CompleteEntries(data->stocks, tables->stocks, byId, NewStockHolding);
}

void RuntimeData::SavePlayerData()
{
    SaveFile::Write(Moxtar::NewString(kPlayerSaveName), s_PlayerData);
}

void RuntimeData::SaveMessengerState()
{
    SaveFile::Write(Moxtar::NewString(kMessengerSaveName), s_MessengerState);
}

System::String* RuntimeData::FormatLong(int64_t value)
{
    return Moxtar::Format(u"{0}"_s, value);
}

namespace
{
// The quoted names are independent of the C++ ones: Startup is registered as Start, so renaming
// the function leaves the message binding intact, while changing the string breaks it.
const auto s_RuntimeData = Moxtar::ClassBuilder<RuntimeData>(kGameAssemblyName, "", "RuntimeData")
                               .Parent<OrvexEngine::MoxtarBehaviour>()
                               .Field("tablesText", &RuntimeData::tablesText)
                               .Field("extraTablesText", &RuntimeData::extraTablesText)
                               .Field("devUnlockAll", &RuntimeData::devUnlockAll)
                               .Field("devRich", &RuntimeData::devRich)
                               .Field("devMute", &RuntimeData::devMute)
                               .Field("saveDigestKey", &RuntimeData::saveDigestKey)
                               // The engine's start message runs the start-up.
                               .Method<&RuntimeData::Startup>("Start")
                               .Method<&RuntimeData::SavePlayerData>("SavePlayerData")
                               .Method<&RuntimeData::SaveMessengerState>("SaveMessengerState");
} // namespace
} // namespace Game
