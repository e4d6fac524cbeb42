/*
 * Checks the number and digest helpers, and then how the run-time data is created, saved and
 * loaded again. A typical model test starts the model, changes the player data, saves it and
 * starts the model once more to see what the load accepts. A player save is JSON text followed by
 * 32 hexadecimal digest characters, which is why the tests split it at size() - 32. Money tells
 * the outcome: fresh data has 2000, so 2000 after a restart means the save was refused, and a
 * changed amount means it was loaded. Files and settings must be in place before the start-up
 * runs, because that is when the save is read.
 */
#include "Managed/Game/Data/SaveFile.h"
#include "Managed/Game/Misc/DigestHelper.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/GameTestFixture.h"
#include "Platform/Moxtar/Json.h"
#include "Runtime/Files/PersistentDataPath.h"

#include <filesystem>

namespace GameTests
{
namespace
{
using namespace Game;

// An empty list gives an array of length zero, not null; the last BytesEqual check relies on that
// difference.
Moxtar::Array<uint8_t>* Bytes(std::initializer_list<uint8_t> values)
{
    auto* bytes = Moxtar::Array<uint8_t>::New(int32_t(values.size()));
    std::copy(values.begin(), values.end(), bytes->data());
    return bytes;
}

using Helpers = GameTest;

TEST_F(Helpers, GrowthFirstPairAndTicks)
{
    // The base is multiplied by the factor once for each step above 1: 10 * 1.5 * 1.5 = 22.5 for
    // step 3. At step 1 the factor plays no part, so 7.25 comes back unchanged.
    EXPECT_EQ(GenericHelper::GrowthValue(3, 10.0f, 1.5f), 22.5);
    EXPECT_EQ(GenericHelper::GrowthValue(1, 7.25f, 123.0f), 7.25);
    // Rounded to single precision, then widened.
    EXPECT_EQ(GenericHelper::GrowthValue(2, 1.0f, 1.1f), double(1.1f));

    IntMap* map = IntMap::New();
    map->Add(3, 5);
    map->Add(1, 2);
    Moxtar::Array<int32_t>* pair = GenericHelper::FirstPair(map);
    // First means first added, not smallest key: 3 went in before 1.
    EXPECT_EQ((*pair)[0], 3);
    EXPECT_EQ((*pair)[1], 5);
    pair = GenericHelper::FirstPair(IntMap::New());
    EXPECT_EQ((*pair)[0], 0);
    EXPECT_EQ((*pair)[1], 0);
    // An empty map and a null one both give the pair 0, 0, but only the null one is logged.
    EXPECT_TRUE(m_Console.Lines().empty());
    pair = GenericHelper::FirstPair(nullptr);
    EXPECT_EQ((*pair)[0], 0);
    EXPECT_EQ(m_Console.Lines().size(), 1u);

    EXPECT_EQ(GenericHelper::TicksToSeconds(-1), 0);
    // A second has 10,000,000 ticks and the fraction is cut off towards zero: -2.5 s gives -2, and
    // 2.9999999 s gives 2.
    EXPECT_EQ(GenericHelper::TicksToSeconds(-25000000), -2);
    EXPECT_EQ(GenericHelper::TicksToSeconds(29999999), 2);
}

TEST_F(Helpers, DigestsAreLowerCaseHexOfTextAndKey)
{
    // The key is appended to the text before hashing, so this is the MD5 of "message digest".
    // Putting the key first would give another value.
    EXPECT_EQ(Moxtar::ToUTF8(DigestHelper::KeyedHexDigest(u"message "_s, u"digest"_s)),
              "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Moxtar::ToUTF8(DigestHelper::KeyedHexDigest(u""_s, u""_s)), "d41d8cd98f00b204e9800998ecf8427e");
    // The text has a character outside ASCII, so this also checks that joining text and key does
    // not change how it is encoded.
    EXPECT_TRUE(System::String::Equals(DigestHelper::KeyedHexDigest(u"grün"_s, u"key"_s),
                                       DigestHelper::HexMd5OfText(u"grünkey"_s)));
    // "a": its first digest byte, 0x0c, keeps its leading zero.
    EXPECT_EQ(Moxtar::ToUTF8(DigestHelper::HexMd5(Bytes({'a'}))), "0cc175b9c0f1b6a831c399e269772661");

    EXPECT_TRUE(DigestHelper::BytesEqual(Bytes({1, 2}), Bytes({1, 2})));
    EXPECT_FALSE(DigestHelper::BytesEqual(Bytes({1, 2}), Bytes({1, 3})));
    EXPECT_FALSE(DigestHelper::BytesEqual(Bytes({1, 2}), Bytes({1})));
    // Null is not treated as an empty array.
    EXPECT_FALSE(DigestHelper::BytesEqual(nullptr, Bytes({})));
}

using Model = GameTest;

TEST_F(Model, FirstRunBuildsFreshDataFromTheTables)
{
    RuntimeData* component = StartModel();
    EXPECT_EQ(RuntimeData::get_Instance(), component);
    PlayerData* data = RuntimeData::get_PlayerData();
    ASSERT_NE(data, nullptr);
    GameTables* tables = RuntimeData::get_Tables();
    EXPECT_EQ(data->level, 1);
    EXPECT_EQ(data->maxLevel, 16);
    // The expected times come from the fixture's own clock, so they can be compared exactly.
    EXPECT_EQ(data->firstStartTime, m_Clock.Seconds());
    EXPECT_EQ(data->status->money, 2000);
    EXPECT_EQ(data->status->nextPriceTime, m_Clock.Seconds() + 60);
    EXPECT_EQ(data->events->staminaOfferTime, m_Clock.Seconds() + EventRecord::kStaminaOfferDelay);
    ASSERT_EQ(data->characters->get_Count(), tables->characters->get_Count());
    for (CharacterEntry* character : *data->characters)
        EXPECT_EQ(character->unlocked, character->id == 1) << character->id;
    for (CompanyEntry* company : *data->companies)
        EXPECT_EQ(company->unlocked, company->level >= 1) << company->id;
    // Jobs whose two first requirements ask for at most one item start ready.
    EXPECT_TRUE((*data->jobs)[0]->ready);
    EXPECT_FALSE((*data->jobs)[27]->ready);
    EXPECT_EQ((*data->items)[0]->kind, 1);
    EXPECT_EQ(data->stocks->get_Count(), tables->stocks->get_Count());
    EXPECT_EQ((*data->stocks)[0]->basePrice, (*tables->stocks)[0]->initialPrice);
    EXPECT_EQ(RuntimeData::get_MessengerState()->contacts->get_Count(), 18);
    // Nothing is saved by the start-up.
    EXPECT_FALSE(std::filesystem::exists(SavePath("player")));
}

TEST_F(Model, SecondRunLoadsTheSavesWithTheHubCounterReset)
{
    StartModel();
    // This changes memory only. AddMoney below writes the save, so the file carries the counter as
    // 7 and the reset seen later must come from loading.
    RuntimeData::get_PlayerData()->events->mainScreenCounter = 7;
    RuntimeData::AddMoney(1234);
    RuntimeData::get_MessengerState()->contacts->RemoveAt(3);
    // The messenger state has its own save call; AddMoney is not relied on to store the removed
    // contact.
    RuntimeData::SaveMessengerState();
    const std::string save = ReadSave("player");
    // Must stop the test on failure: with a shorter text, size() - 32 would wrap round to a huge
    // position.
    ASSERT_GT(save.size(), 32u);
    EXPECT_EQ(save.find_first_not_of("0123456789abcdef", save.size() - 32), std::string::npos);
    // No temporary file may be left beside the save once it has been written.
    EXPECT_FALSE(std::filesystem::exists(SavePath("player").string() + ".tmp"));

    StartModel();
    PlayerData* data = RuntimeData::get_PlayerData();
    // 2000 from the fresh data plus the 1234 added before the restart.
    EXPECT_EQ(data->status->money, 3234);
    EXPECT_EQ(data->events->mainScreenCounter, 0);
    // The load set the counter to 0. Putting 7 back makes the data equal to what was saved, so its
    // JSON and digest must match the file character for character.
    data->events->mainScreenCounter = 7;
    EXPECT_EQ(Moxtar::ToUTF8(Moxtar::ToJson(data)) + Moxtar::ToUTF8(SaveFile::ComputeDigest(Moxtar::ToJson(data))),
              save);
    // The contact the save lacks comes back from the tables.
    EXPECT_EQ(RuntimeData::get_MessengerState()->contacts->get_Count(), 18);
}

TEST_F(Model, RefusedSavesLeaveTheFreshData)
{
    StartModel();
    RuntimeData::AddMoney(1000);
    const std::string save = ReadSave("player");
    const std::string body = save.substr(0, save.size() - 32);
    // Gives a made-up body a digest that fits it. Without that, the cases about size, nesting,
    // members and shape would be refused for their digest and would prove nothing about those
    // limits.
    const auto signedText = [](const std::string& text) {
        System::String* body = Moxtar::NewString(text.c_str());
        return text + Moxtar::ToUTF8(SaveFile::ComputeDigest(body));
    };
    std::string edited = save;
    // The position found in the body is also valid in the whole save, since the body is its
    // beginning. The digest is left as it was, so it no longer fits the text.
    edited[body.find("3000")] = '9';
    const std::string deep = "{\"x\":" + std::string(70, '[') + std::string(70, ']') + "}";
    // The money member comes first and the loop adds the full permitted number after it, so the
    // object is exactly one member over the bound. Had it been accepted, money would be 9.
    std::string wide = "{\"status\":{\"money\":9";
    for (int member = 0; member < Moxtar::kMaxJsonObjectMembers; ++member)
        wide += ",\"m" + std::to_string(member) + "\":0";
    wide += "}}";
    const std::pair<const char*, std::string> cases[] = {
        {"one character changed", edited},
        {"shorter than a digest", save.substr(0, 31)},
        {"empty", ""},
        {"no body", save.substr(save.size() - 32)},
        {"above the size bound", signedText(body.substr(0, body.size() - 1) + ",\"pad\":\"" +
                                            std::string(SaveFile::kMaxSaveBytes, 'x') + "\"}")},
        {"nested past the bound", signedText(deep)},
        {"an object past the member bound", signedText(wide)},
        {"not a record", signedText("[1,2]")},
        {"not UTF-8", "\xff\xfe" + save},
    };
    for (const auto& [what, content] : cases)
    {
        // The file has to be written before StartModel, which reads it. Each pass replaces the
        // content left by the one before.
        WriteSave("player", content);
        StartModel();
        EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 2000) << what;
    }
    // The same file is taken as long as it is intact.
    WriteSave("player", save);
    StartModel();
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 3000);
}

TEST_F(Model, SavesFromAnotherDeviceOrUnderAnotherKeyAreRefused)
{
    StartModel();
    RuntimeData::AddMoney(1000);
    // The save on disk was signed with the earlier identifier, so its digest no longer matches and
    // the 3000 in it is ignored.
    m_Device.m_Identifier = "6A1F0C2E-DEVICE-TWO";
    StartModel();
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 2000);

    m_Device.m_Identifier = "6A1F0C2E-DEVICE-ONE";
    RuntimeData* keyed = AddRuntimeData(ReadTableText("GameTables.json"), ReadTableText("MessengerTables.json"));
    keyed->saveDigestKey = u"another key"_s;
    // The component starts up during this frame. The key has to be set between adding the
    // component and running the frame, or the save would be checked without it.
    Frame();
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 2000);
    // The digest is the MD5 of the body, then the component's key, then the
    // device's identifier, in that order.
    RuntimeData::AddMoney(7);
    const std::string save = ReadSave("player");
    const std::string body = save.substr(0, save.size() - 32);
    EXPECT_EQ(save.substr(save.size() - 32), Moxtar::ToUTF8(DigestHelper::HexMd5OfText(Moxtar::NewString(
                                                 (body + "another key" + "6A1F0C2E-DEVICE-ONE").c_str()))));
    // A component without a key of its own leaves none behind: the save made
    // under the other key is refused, and its own saves read again.
    StartModel();
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 2000);
    RuntimeData::AddMoney(1000);
    StartModel();
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 3000);
}

// A save of an older table set, or with records missing, gains what the
// tables have now; null entries are dropped.
TEST_F(Model, LoadedSavesGainEntriesForRowsTheyLack)
{
    StartModel();
    PlayerData* data = RuntimeData::get_PlayerData();
    // Takes out the row with id 5 and adds a null entry. After the load the null is gone and the
    // missing row stands at the end, which keeps the count equal to the table's.
    data->jobs->RemoveAt(4);
    data->jobs->Add(nullptr);
    data->perks = nullptr;
    data->items->RemoveAt(0);
    data->events = nullptr;
    (*data->dorm)[1]->level = 9;
    RuntimeData::SavePlayerData();

    StartModel();
    data = RuntimeData::get_PlayerData();
    const int32_t jobRows = RuntimeData::get_Tables()->jobs->get_Count();
    ASSERT_EQ(data->jobs->get_Count(), jobRows);
    EXPECT_EQ((*data->jobs)[jobRows - 1]->id, 5);
    EXPECT_EQ(data->perks->get_Count(), 27);
    // The removed first item also returns at the end, so entries must be found by id and not by
    // their place in the list.
    EXPECT_EQ((*data->items)[data->items->get_Count() - 1]->kind, 1);
    EXPECT_EQ(data->events->jobEventCountdown, 20);
    // Filling the gaps must not touch entries the save does have: the level of 9 survives.
    EXPECT_EQ((*data->dorm)[1]->level, 9);
}

TEST_F(Model, DevelopmentSwitchesDoNothingOutsideTheEditor)
{
    RuntimeData* component = AddRuntimeData(ReadTableText("GameTables.json"), ReadTableText("MessengerTables.json"));
    component->devRich = component->devUnlockAll = component->devMute = true;
    Frame();
    // The switches are turned off by the start-up and not merely ignored, so later code that reads
    // them sees false.
    EXPECT_FALSE(component->devRich || component->devUnlockAll || component->devMute);
    EXPECT_EQ(RuntimeData::get_PlayerData()->status->money, 2000);
    EXPECT_FALSE((*RuntimeData::get_PlayerData()->perks)[0]->enabled);
    EXPECT_EQ((*RuntimeData::get_PlayerData()->trainings)[0]->level, 1);
}

TEST_F(Model, MalformedTablesRaiseOutOfTheStartUp)
{
    // The JSON breaks off after the colon. The error ends up in the console instead of escaping
    // from Frame, and no player data is left behind.
    AddRuntimeData("{\"levelCaps\":", ReadTableText("MessengerTables.json"));
    Frame();
    EXPECT_EQ(RuntimeData::get_PlayerData(), nullptr);
    EXPECT_FALSE(m_Console.Lines().empty());
}

// Saving with no persistent folder raises to the rule instead of writing
// into the process's working folder.
TEST_F(Model, SavingWithoutAPersistentFolderRaises)
{
    StartModel();
    // Removed only after the start-up, so there is player data to save and the missing folder is
    // what makes the save fail.
    SetDocumentsFolderProvider(nullptr);
    EXPECT_THROW(RuntimeData::SavePlayerData(), Moxtar::ManagedException);
    // Reading is more lenient than writing: without a folder it returns null, the same as having
    // no save, and does not throw.
    EXPECT_EQ(SaveFile::Read<PlayerData>(u"player"_s), nullptr);
}
} // namespace
} // namespace GameTests
