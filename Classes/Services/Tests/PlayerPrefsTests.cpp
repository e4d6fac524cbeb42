/*
 * Checks the string-keyed preference functions against a user-defaults store that lives in a real
 * text file. The fixture loads the process-wide store from a path in a fresh temporary folder, so
 * each test begins without keys. The tests write through PlayerPrefs, straight into the store or
 * straight into the file, and read back through the typed getters. Loading the same path again
 * plays the part of a new launch, because it replaces what is in memory with what the file holds;
 * values therefore have to be synced before the reload to survive it.
 */
#include "Classes/Services/PlayerPrefs.h"

#include "Platform/Host/Services/UserDefaults.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// The standard store on a file of the test's own.
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart and the test name keeps tests of one run apart.
        // A run that died may have left the same folder behind, hence the removal before the
        // creation.
        m_Folder =
            std::filesystem::temp_directory_path() / ("PlayerPrefsTest-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        // The "Preferences" folder is deliberately not created here: Sync has to make it, and a
        // test that writes the file by hand must create it first.
        m_Path = (m_Folder / "Preferences" / "UserDefaults.txt").string();
        GetStandardUserDefaults().Load(m_Path);
    }
    void TearDown() override
    {
        // The store outlives the test, so it is moved off this file before the folder is deleted.
        GetStandardUserDefaults().Load("");
        std::filesystem::remove_all(m_Folder);
    }

    std::filesystem::path m_Folder;
    std::string m_Path;
};

TEST_F(PlayerPrefsTest, AtSignAndUnderscoreNameTheSameKey)
{
    // The key is rewritten before it reaches the store, so both spellings address one entry. "@a@"
    // becoming "_a_" shows that each at sign is replaced, not just the first.
    EXPECT_TRUE(PlayerPrefs::SetInt("level@best", 5));
    EXPECT_EQ(PlayerPrefs::GetInt("level_best", 0), 5);
    EXPECT_EQ(PlayerPrefs::KeyToNSString("@a@"), "_a_");
    EXPECT_TRUE(PlayerPrefs::HasKey("level@best"));
}

TEST_F(PlayerPrefsTest, GettersAnswerTheirDefaultForAnotherType)
{
    PlayerPrefs::SetFloat("f", 1.5f);
    PlayerPrefs::SetInt("i", 3);
    PlayerPrefs::SetString("s", "text");
    // A stored 1.5 is not cut down to 1 for the integer getter; the type mismatch yields the
    // caller's 7. The reverse holds below, where a stored 3 is not widened to 3.0.
    EXPECT_EQ(PlayerPrefs::GetInt("f", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 0.0f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("i", 0.25f), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetInt("s", 9), 9);
    EXPECT_EQ(PlayerPrefs::GetString("i", "default"), "default");
    EXPECT_EQ(PlayerPrefs::GetString("s", ""), "text");
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));

    // Values written by other code of the application, by their encoding.
    UserDefaults& store = GetStandardUserDefaults();
    // The first argument of Number is the type encoding. The getters accept more encodings than
    // their own setters write: the float getter takes a "d", the integer getter a "c" and a "Q".
    store.SetObject("double", HostValue::Number("d", 2.5));
    store.SetObject("bool", HostValue::Number("c", int64_t(1)));
    store.SetObject("unsignedLong", HostValue::Number("Q", int64_t(12)));
    store.SetObject("data", HostValue::Data({1, 2}));
    EXPECT_EQ(PlayerPrefs::GetFloat("double", 0.0f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("bool", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("unsignedLong", 0), 12);
    // HasKey ignores the type, so a key can exist while the getter still answers its default.
    EXPECT_EQ(PlayerPrefs::GetInt("data", -1), -1);
    EXPECT_TRUE(PlayerPrefs::HasKey("data"));
}

// The engine's own integer preferences (the quality level) read what scripts
// store with PlayerPrefs.SetInt, and nothing of another type.
TEST_F(PlayerPrefsTest, TheEnginesIntegerPreferencesReadTheStoredIntegers)
{
    // GetPrefInt reads through whichever preference store is installed, so this has to come before
    // the reads below.
    InstallPlayerPrefsPreferenceStore();
    PlayerPrefs::SetInt("quality@level", 2);
    PlayerPrefs::SetString("text", "3");
    PlayerPrefs::SetFloat("float", 4.0f);
    EXPECT_EQ(GetPrefInt("quality_level", -1), 2);
    // Neither the text "3" nor the float 4.0 is converted, although both look like integers; the
    // default -1 comes back.
    EXPECT_EQ(GetPrefInt("text", -1), -1);
    EXPECT_EQ(GetPrefInt("float", -1), -1);
    EXPECT_EQ(GetPrefInt("missing", 5), 5);
    // The installed store is global and would otherwise still serve GetPrefInt in later tests.
    SetPreferenceStore(nullptr);
}

TEST_F(PlayerPrefsTest, DeletingAMissingKeyDoesNothing)
{
    // The second key shows that a failed deletion leaves the other entries alone.
    PlayerPrefs::SetInt("kept", 1);
    PlayerPrefs::DeleteKey("missing");
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    EXPECT_TRUE(PlayerPrefs::HasKey("kept"));
    PlayerPrefs::DeleteKey("kept");
    EXPECT_FALSE(PlayerPrefs::HasKey("kept"));
}

TEST_F(PlayerPrefsTest, SyncKeepsValuesAndTypesAcrossLaunches)
{
    PlayerPrefs::SetInt("count", -42);
    PlayerPrefs::SetFloat("volume", 0.1f);
    // Tab separates the fields of a line, newline ends the line and backslash starts an escape, so
    // this key would tear its own record apart if it were written raw.
    PlayerPrefs::SetString("name\twith\\odd\nchars", "line one\nline two");
    GetStandardUserDefaults().Load(m_Path);
    EXPECT_FALSE(PlayerPrefs::HasKey("count")) << "written before Sync";

    // Written once more, because the reload above discarded the first round.
    PlayerPrefs::SetInt("count", -42);
    PlayerPrefs::SetFloat("volume", 0.1f);
    PlayerPrefs::SetString("name\twith\\odd\nchars", "line one\nline two");
    PlayerPrefs::Sync();
    GetStandardUserDefaults().Load(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("count", 0), -42);
    // 0.1 has no exact binary form, so exact equality demands that the file's text carries enough
    // digits to give the same float back.
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.0f), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString("name\twith\\odd\nchars", ""), "line one\nline two");
    // The file keeps the type as well: after the reload "volume" is still a float and the integer
    // getter answers 8.
    EXPECT_EQ(PlayerPrefs::GetInt("volume", 8), 8);
}

TEST_F(PlayerPrefsTest, MalformedLinesOfTheFileAreSkipped)
{
    std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path());
    // A line is kind, tab, key, tab, value. The broken lines stand between two good ones, so a
    // reader that gave up at the first error would lose "text". The last line has no newline and
    // must still count. Binary mode keeps the bytes exactly as given.
    std::ofstream(m_Path, std::ios::binary) << "nq\tgood\t5\n"
                                            << "nq\tbadNumber\t5x\n"
                                            << "nq\toverflow\t99999999999999999999999\n"
                                            << "s\tbadEscape\tx\\q\n"
                                            << "s\ttrailing\tx\\\n"
                                            << "\tnoKind\t1\n"
                                            << "s\ttoo\tmany\tfields\n"
                                            << "garbage\n"
                                            << std::string("\0\xff", 2) << "\n"
                                            << "s\ttext\tfine";
    GetStandardUserDefaults().Load(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("good", 0), 5);
    EXPECT_EQ(PlayerPrefs::GetString("text", ""), "fine");
    // "too" stands for the line with four fields: the surplus makes the whole line invalid instead
    // of being cut off or joined to the value.
    for (const char* key : {"badNumber", "overflow", "badEscape", "trailing", "noKind", "too"})
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
}
} // namespace
