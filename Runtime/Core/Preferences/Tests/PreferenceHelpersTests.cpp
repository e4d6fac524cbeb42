#include "Runtime/Core/Preferences/PreferenceHelpers.h"

#include <gtest/gtest.h>

namespace
{
class RecordingStore : public PreferenceStore
{
public:
    EngineString GetString(const char* key, const char* defaultValue) override
    {
        return EngineString(key) == m_Key ? m_Value : EngineString(defaultValue);
    }
    bool SetString(const char* key, const char* value) override
    {
        m_Key = key;
        m_Value = value;
        return true;
    }
    EngineString m_Key, m_Value;
};
} // namespace

TEST(PreferenceHelpers, BoolsAreYesOrNoStrings)
{
    EXPECT_TRUE(GetPrefBool("never set", true));
    EXPECT_FALSE(GetPrefBool("never set", false));
    EXPECT_EQ("", GetPrefString("never set"));

    SetPrefBool("flag", false);
    EXPECT_FALSE(GetPrefBool("flag", true));
    SetPrefBool("flag", true);
    EXPECT_TRUE(GetPrefBool("flag", false));
    SetPrefString("flag", "maybe");
    EXPECT_TRUE(GetPrefBool("flag", true));
    EXPECT_EQ("maybe", GetPrefString("flag"));

    RecordingStore store;
    SetPreferenceStore(&store);
    SetPrefBool("host", true);
    EXPECT_EQ("yes", store.m_Value);
    SetPreferenceStore(nullptr);
    EXPECT_EQ("maybe", GetPrefString("flag"));
}
