/*
 * Runs the script-side preferences against an in-memory store that remembers the type of each
 * value. The tests follow keys and text from managed strings to UTF-8 and back, and check the
 * defaults given for missing or differently typed values. They also separate a store that refuses
 * writes, which raises, from having no store, which does not.
 */
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

#include <map>
#include <variant>

namespace
{
using OrvexEngine::PlayerPrefs;

// Typed values as the host keeps them; a getter of another type answers its default.
class TypedPrefsStore final : public PlayerPrefsStore
{
public:
    // The store is installed while this object lives. Clearing it in the destructor also keeps it
    // from leaking into the test that expects no store.
    TypedPrefsStore() { SetPlayerPrefsStore(this); }
    ~TypedPrefsStore() override { SetPlayerPrefsStore(nullptr); }

    bool SetInt(const std::string& key, int32_t value) override { return Set(key, value); }
    bool SetFloat(const std::string& key, float value) override { return Set(key, value); }
    bool SetString(const std::string& key, const std::string& value) override { return Set(key, value); }
    // The type of the default selects which alternative Get looks for.
    int32_t GetInt(const std::string& key, int32_t defaultValue) override { return Get(key, defaultValue); }
    float GetFloat(const std::string& key, float defaultValue) override { return Get(key, defaultValue); }
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        return Get(key, defaultValue);
    }
    bool HasKey(const std::string& key) override { return m_Values.count(key) != 0; }
    void DeleteKey(const std::string& key) override { m_Values.erase(key); }

    // While set, writes return false and leave the stored values as they were. Reads and deletes
    // still work.
    bool m_Refuse = false;

private:
    using Value = std::variant<int32_t, float, std::string>;

    // The argument's type picks the variant alternative. Writing a key again with another type
    // replaces both the old value and its type.
    bool Set(const std::string& key, Value value)
    {
        if (m_Refuse)
            return false;
        m_Values[key] = std::move(value);
        return true;
    }
    template<class T>
    T Get(const std::string& key, T defaultValue)
    {
        const auto found = m_Values.find(key);
        // The type must match exactly, with no conversion between numbers: a stored 1.5f read as
        // an integer gives the caller's default, not 1.
        if (found == m_Values.end() || !std::holds_alternative<T>(found->second))
            return defaultValue;
        return std::get<T>(found->second);
    }

    std::map<std::string, Value> m_Values;
};

using PlayerPrefsTest = ScriptValuesTest;

TEST_F(PlayerPrefsTest, ValuesReadBackByTheirType)
{
    TypedPrefsStore store;
    PlayerPrefs::SetFloat(u"volume"_s, 1.5f);
    EXPECT_EQ(PlayerPrefs::GetInt(u"volume"_s, 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat(u"volume"_s), 1.5f);
    PlayerPrefs::SetInt(u"level"_s, 12);
    EXPECT_EQ(PlayerPrefs::GetFloat(u"level"_s, 2.0f), 2.0f);
    EXPECT_EQ(PlayerPrefs::GetInt(u"level"_s), 12);

    PlayerPrefs::SetString(u"name \u00e9"_s, u"Zo\u00eb"_s);
    // The character U+00EB is two bytes in UTF-8, C3 AB, so this shows the text was encoded and
    // decoded rather than cut to single bytes.
    EXPECT_EQ(Moxtar::ToUTF8(PlayerPrefs::GetString(u"name \u00e9"_s)), "Zo\xC3\xAB");
    EXPECT_EQ(Moxtar::ToUTF8(PlayerPrefs::GetString(u"missing"_s)), "");
    // The key exists but holds the integer 12, so reading it as a string still gives the default.
    EXPECT_EQ(Moxtar::ToUTF8(PlayerPrefs::GetString(u"level"_s, u"none"_s)), "none");

    EXPECT_TRUE(PlayerPrefs::HasKey(u"level"_s));
    PlayerPrefs::DeleteKey(u"level"_s);
    EXPECT_FALSE(PlayerPrefs::HasKey(u"level"_s));

    // A null key is the empty key.
    PlayerPrefs::SetInt(nullptr, 3);
    EXPECT_EQ(PlayerPrefs::GetInt(u""_s), 3);
}

TEST_F(PlayerPrefsTest, RefusedWritesRaise)
{
    TypedPrefsStore store;
    store.m_Refuse = true;
    // The Try form reports a refusal as false, while the plain setters below turn it into an
    // exception.
    EXPECT_FALSE(PlayerPrefs::TrySetInt(u"a"_s, 1));
    RaisedMessage<OrvexEngine::PlayerPrefsException>([] { PlayerPrefs::SetInt(u"a"_s, 1); });
    RaisedMessage<OrvexEngine::PlayerPrefsException>([] { PlayerPrefs::SetFloat(u"a"_s, 1.0f); });
    RaisedMessage<OrvexEngine::PlayerPrefsException>([] { PlayerPrefs::SetString(u"a"_s, u"b"_s); });
}

TEST_F(PlayerPrefsTest, WithoutAHostStoreReadsGiveDefaults)
{
    // With no store installed the write is dropped without raising, so the read below gives its
    // default 5 and not 1.
    PlayerPrefs::SetInt(u"a"_s, 1);
    EXPECT_EQ(PlayerPrefs::GetInt(u"a"_s, 5), 5);
    EXPECT_FALSE(PlayerPrefs::HasKey(u"a"_s));
}
} // namespace
