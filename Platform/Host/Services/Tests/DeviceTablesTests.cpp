/*
 * Checks a table of model strings against their generation codes and feeds each resulting
 * generation on to the density lookup.
 */
#include "Platform/Host/Services/DeviceTables.h"

#include <gtest/gtest.h>

TEST(DeviceTables, GenerationAndDensityFromTheModelString)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    } cases[] = {
        {"iPhone2,1", 3, 163},  {"iPhone2,10", 10001, 326}, {"iPhone5,2", 13, 326},
        {"iPhone5,3", 17, 326}, {"iPhone7,2", 21, 326},     {"iPhone7,1", 22, 401},
        {"iPhone8,2", 26, 401}, {"iPod4,1", 9, 326},        {"iPod4,2", 10003, 326},
        {"iPad2,4", 10, 132},   {"iPad2,5", 15, 163},       {"iPad3,4", 16, 264},
        {"iPad4,4", 20, 326},   {"iPad4,7", 23, 326},       {"iPad5,1", 10002, 264},
        {"iPad5,3", 24, 264},   {"iPad6,11", 10002, 264},   {"iPad6,7", 27, 264},
        {"iPad6,4", 28, 326},   {"AppleTV5,3", 0, -1},      {"", 0, -1},
    };
    // The number after the comma counts as a whole: "iPhone2,1" gives 3, but "iPhone2,10" gives
    // 10001. An unknown family gives 0, which has no density entry and so yields -1.
    for (const Case& c : cases)
    {
        const int generation = DeviceGenerationFromModel(c.model);
        EXPECT_EQ(generation, c.generation) << c.model;
        EXPECT_EQ(ScreenDpiFromGeneration(generation), c.dpi) << c.model;
    }
    EXPECT_EQ(DeviceGenerationFromModel(nullptr), 0);
}
