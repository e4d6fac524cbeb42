/*
 * Maps a model text to a generation number and a generation number to a screen density.
 * DeviceGenerationFromModel returns the first matching rule of a table, so narrow rules must stand
 * above broader ones with the same prefix. ScreenDpiFromGeneration takes such a number; a
 * generation added to the rules needs a case there as well, or its density is -1.
 */
#include "Platform/Host/Services/DeviceTables.h"

#include <cstdlib>
#include <cstring>

namespace
{
enum class Match
{
    kExact,
    kPrefix,
};

// A rule matches the model text and, for families split by model number, a
// range [minimum, maximum] of the number that follows the prefix.
struct GenerationRule
{
    const char* text;
    Match match;
    int minimum;
    int maximum;
    int generation;
};

// Leaves that end of a rule's number range open.
constexpr int kAny = -1;

// First match wins.
constexpr GenerationRule kGenerationRules[] = {
    {"iPhone2,1", Match::kExact, kAny, kAny, 3},   {"iPhone3,", Match::kPrefix, kAny, kAny, 8},
    {"iPhone4,", Match::kPrefix, kAny, kAny, 11},  {"iPhone5,", Match::kPrefix, kAny, 2, 13},
    {"iPhone5,", Match::kPrefix, kAny, kAny, 17},  {"iPhone6,", Match::kPrefix, kAny, kAny, 18},
    {"iPhone7,2", Match::kPrefix, kAny, kAny, 21}, {"iPhone7,1", Match::kPrefix, kAny, kAny, 22},
    {"iPhone8,1", Match::kPrefix, kAny, kAny, 25}, {"iPhone8,2", Match::kPrefix, kAny, kAny, 26},
    {"iPod4,1", Match::kExact, kAny, kAny, 9},     {"iPod5,", Match::kPrefix, kAny, kAny, 14},
    {"iPad2,", Match::kPrefix, kAny, 4, 10},       {"iPad2,", Match::kPrefix, kAny, kAny, 15},
    {"iPad3,", Match::kPrefix, kAny, 3, 12},       {"iPad3,", Match::kPrefix, kAny, kAny, 16},
    {"iPad4,", Match::kPrefix, kAny, 3, 19},       {"iPad4,", Match::kPrefix, kAny, 6, 20},
    {"iPad4,", Match::kPrefix, kAny, kAny, 23},    {"iPad5,", Match::kPrefix, 3, kAny, 24},
    {"iPad6,", Match::kPrefix, 7, 8, 27},          {"iPad6,", Match::kPrefix, 3, 4, 28},
    {"iPhone", Match::kPrefix, kAny, kAny, 10001}, {"iPad", Match::kPrefix, kAny, kAny, 10002},
    {"iPod", Match::kPrefix, kAny, kAny, 10003},
};

bool Matches(const GenerationRule& rule, const char* model)
{
    const size_t length = std::strlen(rule.text);
    // An exact rule refuses longer texts: "iPod4,10" does not match "iPod4,1" and ends at the
    // general "iPod" rule, 10003.
    if (rule.match == Match::kExact)
        return std::strcmp(model, rule.text) == 0;
    if (std::strncmp(model, rule.text, length) != 0)
        return false;
    if (rule.minimum == kAny && rule.maximum == kAny)
        return true;
    // Reads the digits right after the prefix. "iPhone5,2" gives 2, within the first "iPhone5,"
    // rule, so 13; "iPhone5,3" passes on to the next rule, 17. "iPad6,11" fits neither "iPad6,"
    // range and ends at "iPad", 10002.
    const long number = std::strtol(model + length, nullptr, 10);
    return (rule.minimum == kAny || number >= rule.minimum) && (rule.maximum == kAny || number <= rule.maximum);
}
} // namespace

int DeviceGenerationFromModel(const char* model)
{
    // A null model and one that no rule matches both give 0, for which ScreenDpiFromGeneration
    // returns -1.
    if (model == nullptr)
        return 0;
    for (const GenerationRule& rule : kGenerationRules)
    {
        if (Matches(rule, model))
            return rule.generation;
    }
    return 0;
}

float ScreenDpiFromGeneration(int generation)
{
    switch (generation)
    {
    case 3:
    case 15: return 163.0f;
    case 10: return 132.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 10002: return 264.0f;
    case 22:
    case 26: return 401.0f;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 10001:
    case 10003: return 326.0f;
    default: return -1.0f;
    }
}
