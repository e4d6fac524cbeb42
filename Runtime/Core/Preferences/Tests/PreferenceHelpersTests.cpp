#include "Runtime/Core/Preferences/PreferenceHelpers.h"
#include "TestSupport/RecordingPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>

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
    // A string is no integer, even one of digits.
    SetPrefString("count", "12");
    EXPECT_EQ(GetPrefInt("count", 4), 4);

    // An installed store takes the writes; removing it brings the in-memory store back with what it held.
    std::optional<RecordingPreferenceStore> store(std::in_place);
    SetPrefBool("host", true);
    EXPECT_EQ("yes", store->values["host"]);
    EXPECT_EQ("", GetPrefString("flag"));
    store->ints["count"] = 12;
    EXPECT_EQ(GetPrefInt("count", 4), 12);
    store.reset();
    EXPECT_EQ("maybe", GetPrefString("flag"));
    EXPECT_EQ("", GetPrefString("host"));
}
