/*
 * Translates between key codes and the names that stored axes use. The table, indexed by code, is
 * the single source of both directions: code to name is a bounds-checked index into it, while name
 * to code goes through an ordered map filled from the same table. The map lives on the heap from
 * class initialisation, or from the first name lookup if that comes sooner, until the class
 * clean-up. A named code survives the trip to text and back, for example 282 to "f1" to 282, but a
 * nameless code becomes "" and returns as 0.
 */
#include "Runtime/Player/Input/KeyNames.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <iterator>
#include <map>

namespace
{
// Indexed by key code; "" where a code has no name. No two codes share a name.
// clang-format off
constexpr const char* kKeyNames[] = {
    /*   0 */ "", "", "", "", "", "", "", "", "backspace", "tab",
    /*  10 */ "", "", "clear", "return", "", "", "", "", "", "pause",
    /*  20 */ "", "", "", "", "", "", "", "escape", "", "",
    /*  30 */ "", "", "space", "!", "\"", "#", "$", "", "&", "'",
    /*  40 */ "(", ")", "*", "+", ",", "-", ".", "/", "0", "1",
    /*  50 */ "2", "3", "4", "5", "6", "7", "8", "9", ":", ";",
    /*  60 */ "<", "=", ">", "?", "@", "", "", "", "", "",
    /*  70 */ "", "", "", "", "", "", "", "", "", "",
    /*  80 */ "", "", "", "", "", "", "", "", "", "",
    /*  90 */ "", "[", "\\", "]", "^", "_", "`", "a", "b", "c",
    /* 100 */ "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    /* 110 */ "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
    /* 120 */ "x", "y", "z", "", "", "", "", "delete", "", "",
    /* 130 */ "", "", "", "", "", "", "", "", "", "",
    /* 140 */ "", "", "", "", "", "", "", "", "", "",
    /* 150 */ "", "", "", "", "", "", "", "", "", "",
    /* 160 */ "world 0", "world 1", "world 2", "world 3", "world 4", "world 5", "world 6", "world 7", "world 8", "world 9",
    /* 170 */ "world 10", "world 11", "world 12", "world 13", "world 14", "world 15", "world 16", "world 17", "world 18", "world 19",
    /* 180 */ "world 20", "world 21", "world 22", "world 23", "world 24", "world 25", "world 26", "world 27", "world 28", "world 29",
    /* 190 */ "world 30", "world 31", "world 32", "world 33", "world 34", "world 35", "world 36", "world 37", "world 38", "world 39",
    /* 200 */ "world 40", "world 41", "world 42", "world 43", "world 44", "world 45", "world 46", "world 47", "world 48", "world 49",
    /* 210 */ "world 50", "world 51", "world 52", "world 53", "world 54", "world 55", "world 56", "world 57", "world 58", "world 59",
    /* 220 */ "world 60", "world 61", "world 62", "world 63", "world 64", "world 65", "world 66", "world 67", "world 68", "world 69",
    /* 230 */ "world 70", "world 71", "world 72", "world 73", "world 74", "world 75", "world 76", "world 77", "world 78", "world 79",
    /* 240 */ "world 80", "world 81", "world 82", "world 83", "world 84", "world 85", "world 86", "world 87", "world 88", "world 89",
    /* 250 */ "world 90", "world 91", "world 92", "world 93", "world 94", "world 95", "[0]", "[1]", "[2]", "[3]",
    /* 260 */ "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[.]", "[/]", "[*]", "[-]",
    /* 270 */ "[+]", "enter", "equals", "up", "down", "right", "left", "insert", "home", "end",
    /* 280 */ "page up", "page down", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8",
    /* 290 */ "f9", "f10", "f11", "f12", "f13", "f14", "f15", "", "", "",
    /* 300 */ "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl", "right alt", "left alt", "right cmd",
    /* 310 */ "left cmd", "left super", "right super", "alt gr", "compose", "help", "print screen", "sys req", "break", "menu",
    /* 320 */ "power", "euro", "undo", "mouse 0", "mouse 1", "mouse 2", "mouse 3", "mouse 4", "mouse 5", "mouse 6",
    /* 330 */ "joystick button 0", "joystick button 1", "joystick button 2", "joystick button 3", "joystick button 4", "joystick button 5", "joystick button 6", "joystick button 7", "joystick button 8", "joystick button 9",
    /* 340 */ "joystick button 10", "joystick button 11", "joystick button 12", "joystick button 13", "joystick button 14", "joystick button 15", "joystick button 16", "joystick button 17", "joystick button 18", "joystick button 19",
    /* 350 */ "joystick 1 button 0", "joystick 1 button 1", "joystick 1 button 2", "joystick 1 button 3", "joystick 1 button 4", "joystick 1 button 5", "joystick 1 button 6", "joystick 1 button 7", "joystick 1 button 8", "joystick 1 button 9",
    /* 360 */ "joystick 1 button 10", "joystick 1 button 11", "joystick 1 button 12", "joystick 1 button 13", "joystick 1 button 14", "joystick 1 button 15", "joystick 1 button 16", "joystick 1 button 17", "joystick 1 button 18", "joystick 1 button 19",
    /* 370 */ "joystick 2 button 0", "joystick 2 button 1", "joystick 2 button 2", "joystick 2 button 3", "joystick 2 button 4", "joystick 2 button 5", "joystick 2 button 6", "joystick 2 button 7", "joystick 2 button 8", "joystick 2 button 9",
    /* 380 */ "joystick 2 button 10", "joystick 2 button 11", "joystick 2 button 12", "joystick 2 button 13", "joystick 2 button 14", "joystick 2 button 15", "joystick 2 button 16", "joystick 2 button 17", "joystick 2 button 18", "joystick 2 button 19",
    /* 390 */ "joystick 3 button 0", "joystick 3 button 1", "joystick 3 button 2", "joystick 3 button 3", "joystick 3 button 4", "joystick 3 button 5", "joystick 3 button 6", "joystick 3 button 7", "joystick 3 button 8", "joystick 3 button 9",
    /* 400 */ "joystick 3 button 10", "joystick 3 button 11", "joystick 3 button 12", "joystick 3 button 13", "joystick 3 button 14", "joystick 3 button 15", "joystick 3 button 16", "joystick 3 button 17", "joystick 3 button 18", "joystick 3 button 19",
    /* 410 */ "joystick 4 button 0", "joystick 4 button 1", "joystick 4 button 2", "joystick 4 button 3", "joystick 4 button 4", "joystick 4 button 5", "joystick 4 button 6", "joystick 4 button 7", "joystick 4 button 8", "joystick 4 button 9",
    /* 420 */ "joystick 4 button 10", "joystick 4 button 11", "joystick 4 button 12", "joystick 4 button 13", "joystick 4 button 14", "joystick 4 button 15", "joystick 4 button 16", "joystick 4 button 17", "joystick 4 button 18", "joystick 4 button 19",
    /* 430 */ "joystick 5 button 0", "joystick 5 button 1", "joystick 5 button 2", "joystick 5 button 3", "joystick 5 button 4", "joystick 5 button 5", "joystick 5 button 6", "joystick 5 button 7", "joystick 5 button 8", "joystick 5 button 9",
    /* 440 */ "joystick 5 button 10", "joystick 5 button 11", "joystick 5 button 12", "joystick 5 button 13", "joystick 5 button 14", "joystick 5 button 15", "joystick 5 button 16", "joystick 5 button 17", "joystick 5 button 18", "joystick 5 button 19",
    /* 450 */ "joystick 6 button 0", "joystick 6 button 1", "joystick 6 button 2", "joystick 6 button 3", "joystick 6 button 4", "joystick 6 button 5", "joystick 6 button 6", "joystick 6 button 7", "joystick 6 button 8", "joystick 6 button 9",
    /* 460 */ "joystick 6 button 10", "joystick 6 button 11", "joystick 6 button 12", "joystick 6 button 13", "joystick 6 button 14", "joystick 6 button 15", "joystick 6 button 16", "joystick 6 button 17", "joystick 6 button 18", "joystick 6 button 19",
    /* 470 */ "joystick 7 button 0", "joystick 7 button 1", "joystick 7 button 2", "joystick 7 button 3", "joystick 7 button 4", "joystick 7 button 5", "joystick 7 button 6", "joystick 7 button 7", "joystick 7 button 8", "joystick 7 button 9",
    /* 480 */ "joystick 7 button 10", "joystick 7 button 11", "joystick 7 button 12", "joystick 7 button 13", "joystick 7 button 14", "joystick 7 button 15", "joystick 7 button 16", "joystick 7 button 17", "joystick 7 button 18", "joystick 7 button 19",
    /* 490 */ "joystick 8 button 0", "joystick 8 button 1", "joystick 8 button 2", "joystick 8 button 3", "joystick 8 button 4", "joystick 8 button 5", "joystick 8 button 6", "joystick 8 button 7", "joystick 8 button 8", "joystick 8 button 9",
    /* 500 */ "joystick 8 button 10", "joystick 8 button 11", "joystick 8 button 12", "joystick 8 button 13", "joystick 8 button 14", "joystick 8 button 15", "joystick 8 button 16", "joystick 8 button 17", "joystick 8 button 18", "joystick 8 button 19",
    /* 510 */ "joystick 9 button 0", "joystick 9 button 1", "joystick 9 button 2", "joystick 9 button 3", "joystick 9 button 4", "joystick 9 button 5", "joystick 9 button 6", "joystick 9 button 7", "joystick 9 button 8", "joystick 9 button 9",
    /* 520 */ "joystick 9 button 10", "joystick 9 button 11", "joystick 9 button 12", "joystick 9 button 13", "joystick 9 button 14", "joystick 9 button 15", "joystick 9 button 16", "joystick 9 button 17", "joystick 9 button 18", "joystick 9 button 19",
    /* 530 */ "joystick 10 button 0", "joystick 10 button 1", "joystick 10 button 2", "joystick 10 button 3", "joystick 10 button 4", "joystick 10 button 5", "joystick 10 button 6", "joystick 10 button 7", "joystick 10 button 8", "joystick 10 button 9",
    /* 540 */ "joystick 10 button 10", "joystick 10 button 11", "joystick 10 button 12", "joystick 10 button 13", "joystick 10 button 14", "joystick 10 button 15", "joystick 10 button 16", "joystick 10 button 17", "joystick 10 button 18", "joystick 10 button 19",
    /* 550 */ "joystick 11 button 0", "joystick 11 button 1", "joystick 11 button 2", "joystick 11 button 3", "joystick 11 button 4", "joystick 11 button 5", "joystick 11 button 6", "joystick 11 button 7", "joystick 11 button 8", "joystick 11 button 9",
    /* 560 */ "joystick 11 button 10", "joystick 11 button 11", "joystick 11 button 12", "joystick 11 button 13", "joystick 11 button 14", "joystick 11 button 15", "joystick 11 button 16", "joystick 11 button 17", "joystick 11 button 18", "joystick 11 button 19",
};
// clang-format on
static_assert(std::size(kKeyNames) == kKeyCodeCount);

// Name text to key code, labelled Resource; the names point into kKeyNames.
typedef std::map<std::string_view, int, std::less<>,
                 LabelledStringAllocator<std::pair<const std::string_view, int>, kMemResource>>
    KeyNameMap;
// Null means that no map exists, which is the state before initialisation and again after
// clean-up. StringToKey and InitializeKeyNameMap both test for it. The map owns its nodes but not
// the name text, which is static, so destroying the map leaves every name from KeyToString valid.
KeyNameMap* gKeyNameMap = nullptr;
} // namespace

// Can be called repeatedly: a second call finds the map present and filled and changes nothing.
// That matters because a lookup may have made the map before the class callback runs.
void InitializeKeyNameMap()
{
    // Without this test a second call would replace the pointer and leak the first map.
    if (gKeyNameMap == nullptr)
        gKeyNameMap = NewWithLabel<KeyNameMap>(kMemResource);
    // Must follow the allocation, because the fill dereferences the pointer.
    BuildKeyNameMap();
}

// Requires an existing map, since the pointer is used without a null test. InitializeKeyNameMap
// meets this by allocating first.
void BuildKeyNameMap()
{
    // A filled map is never empty, as the table has named codes, so emptiness is enough to tell
    // whether the fill has been done.
    if (!gKeyNameMap->empty())
        return;
    // The index is the key code itself, so moving an entry in the table changes the code that its
    // name yields. The static_assert keeps this bound equal to the table's length but can't notice
    // two entries that were swapped.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        // Nameless codes are left out. If they were added, the first of them, code 0, would claim
        // the "" key. Since emplace keeps an existing entry, a name used twice would resolve to
        // its lowest code, and the higher code would no longer survive a round trip.
        if (kKeyNames[code][0] != '\0')
            gKeyNameMap->emplace(kKeyNames[code], code);
    }
}

// Works whether or not the map was ever made. A later name lookup builds a new map, which then
// needs another clean-up.
void CleanupKeyNameMap()
{
    // The label has to be the one given to NewWithLabel when the map was allocated.
    if (gKeyNameMap != nullptr)
        DeleteWithLabel(gKeyNameMap, kMemResource);
    // Resetting the pointer lets a later initialisation or lookup start afresh instead of using
    // the destroyed map, and makes a second clean-up harmless.
    gKeyNameMap = nullptr;
}

// Searches the ordered map, so the cost grows with the logarithm of the number of names. A result
// of 0 does not tell an empty name from an unknown one. The text must match a table entry in full:
// "space" gives 32, while "Space" and "space " both give 0.
int StringToKey(std::string_view name)
{
    // An empty name is the usual form of an unassigned key, and answering here avoids both the
    // search and making the map just for that.
    if (name.empty())
        return 0;
    // Code that runs before the input manager's class is initialised (tools,
    // tests that do not start the player) makes the map on first use.
    if (gKeyNameMap == nullptr)
        InitializeKeyNameMap();
    // The map's keys are views as well, so the search compares characters without building a
    // string, and the caller's text need not be null-terminated.
    const KeyNameMap::const_iterator found = gKeyNameMap->find(name);
    // Code 0 has no name in the table, so a found entry can't be mistaken for the no-key answer.
    return found != gKeyNameMap->end() ? found->second : 0;
}

// Reads the table directly and so works before the map exists and after its clean-up. The result
// points to static text, is never null and must not be freed.
const char* KeyToString(int keyCode)
{
    // Both bounds are needed because the code is signed and may come from any caller: -1 and 570
    // give "", while 569 gives the last name, "joystick 11 button 19".
    return keyCode >= 0 && keyCode < kKeyCodeCount ? kKeyNames[keyCode] : "";
}
