#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Input/KeyNames.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(KeyNamesTest, NamesMapToCodesExactlyAndCaseSensitively)
{
    const struct
    {
        const char* name;
        int code;
    } cases[] = {
        {"space", 32},
        {"Space", 0},
        {"", 0},
        {"backspace", 8},
        {"\"", 34},
        {"a", 97},
        {"A", 0},
        {"[", 91},
        {"world 0", 160},
        {"world 95", 255},
        {"[0]", 256},
        {"[+]", 270},
        {"enter", 271},
        {"page down", 281},
        {"f15", 296},
        {"numlock", 300},
        {"undo", 322},
        {"mouse 0", 323},
        {"mouse 6", 329},
        {"joystick button 19", 349},
        {"left ctrl", 306},
        {"joystick 1 button 0", 350},
        {"joystick 11 button 19", 569},
        {"world 96", 0},
        {"space ", 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(StringToKey(test.name), test.code) << '"' << test.name << '"';
}

TEST(KeyNamesTest, EveryNamedCodeRoundTripsAndNoNameRepeats)
{
    std::set<std::string> seen;
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(StringToKey(name), code) << name;
    }
    // 8 named controls, 63 printable characters, 96 world keys, 15 keypad,
    // 11 navigation, 15 function, 23 modifiers and others, 7 mouse, 240 joystick.
    EXPECT_EQ(named, 8 + 63 + 96 + 15 + 11 + 15 + 23 + 7 + 240);
}

TEST(KeyNamesTest, CodesWithoutNamesAndOutOfRangeGiveEmptyText)
{
    for (int code : {0, 7, 37, 65, 90, 123, 128, 159, 297, 299, 570, 600, -1})
        EXPECT_STREQ(KeyToString(code), "") << code;
}

// The map is made once, under the Resource label, one node per named code,
// by the input manager's class initialisation, and leaves with its class
// clean-up. In a process of its own: the clean-up forgets every class's
// callbacks.
TEST(KeyNamesTest, TheKeyNameMapLivesUnderTheResourceLabelFromClassInitialisationToCleanup)
{
    if (RunTestInFreshProcess())
        return;
    BaseAllocator& allocator = *GetMemoryManager().GetAllocator(kMemResource);
    const uint32_t before = allocator.GetAllocationCount();
    RunClassInitCallbacks();
    uint32_t named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
        named += KeyToString(code)[0] != '\0';
    // The map itself and its nodes.
    EXPECT_EQ(allocator.GetAllocationCount(), before + 1 + named);
    BuildKeyNameMap();
    InitializeKeyNameMap();
    EXPECT_EQ(allocator.GetAllocationCount(), before + 1 + named) << "filled once";
    EXPECT_EQ(StringToKey("left ctrl"), 306);
    RunClassCleanupCallbacks();
    EXPECT_EQ(allocator.GetAllocationCount(), before);
}
