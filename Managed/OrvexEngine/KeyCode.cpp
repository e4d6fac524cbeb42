/*
 * Holds the names and codes of the key enumeration and looks up a code by name. The table is built
 * once, on the first lookup, from a literal list plus loops for the regular runs of names. A
 * lookup then walks it from the start and compares names without regard to ASCII case.
 */
#include "Managed/OrvexEngine/KeyCode.h"

#include "Platform/Moxtar/Metadata.h"

#include <string>
#include <vector>

namespace OrvexEngine
{
namespace
{
struct KeyCodeName
{
    std::string name;
    int32_t code;
};

// Also the size of each joystick's block of codes. The blocks start at 350, directly after
// JoystickButton19 at 349, so a larger count would make the codes overlap.
constexpr int kJoystickButtonCount = 20;
constexpr int kJoystickCount = 11;

// Every name of the enumeration with its code.
const std::vector<KeyCodeName>& KeyCodeNames()
{
    // A function-local static is initialised once, even if several threads make the first call,
    // and the reference returned stays valid afterwards.
    static const std::vector<KeyCodeName> names = [] {
        std::vector<KeyCodeName> table = {
            {"None", 0},
            {"Backspace", 8},
            {"Tab", 9},
            {"Clear", 12},
            {"Return", 13},
            {"Pause", 19},
            {"Escape", 27},
            {"Space", 32},
            {"Exclaim", 33},
            {"DoubleQuote", 34},
            {"Hash", 35},
            {"Dollar", 36},
            {"Ampersand", 38},
            {"Quote", 39},
            {"LeftParen", 40},
            {"RightParen", 41},
            {"Asterisk", 42},
            {"Plus", 43},
            {"Comma", 44},
            {"Minus", 45},
            {"Period", 46},
            {"Slash", 47},
            {"Colon", 58},
            {"Semicolon", 59},
            {"Less", 60},
            {"Equals", 61},
            {"Greater", 62},
            {"Question", 63},
            {"At", 64},
            {"LeftBracket", 91},
            {"Backslash", 92},
            {"RightBracket", 93},
            {"Caret", 94},
            {"Underscore", 95},
            {"BackQuote", 96},
            {"Delete", 127},
            {"NumpadPeriod", 266},
            {"NumpadDivide", 267},
            {"NumpadMultiply", 268},
            {"NumpadMinus", 269},
            {"NumpadPlus", 270},
            {"NumpadEnter", 271},
            {"NumpadEquals", 272},
            {"Up", 273},
            {"Down", 274},
            {"Right", 275},
            {"Left", 276},
            {"Insert", 277},
            {"Home", 278},
            {"End", 279},
            {"PageUp", 280},
            {"PageDown", 281},
            {"Numlock", 300},
            {"CapsLock", 301},
            {"ScrollLock", 302},
            {"RightShift", 303},
            {"LeftShift", 304},
            {"RightControl", 305},
            {"LeftControl", 306},
            {"RightAlt", 307},
            {"LeftAlt", 308},
            {"RightCommand", 309},
            {"LeftCommand", 310},
            {"LeftSuper", 311},
            {"RightSuper", 312},
            {"AltGr", 313},
            {"Compose", 314},
            {"Help", 315},
            {"PrintScreen", 316},
            {"SysReq", 317},
            {"Break", 318},
            {"Menu", 319},
            {"Power", 320},
            {"Euro", 321},
            {"Undo", 322},
        };
        // Digits take 48 to 57 and the number pad 256 to 265, just below NumpadPeriod at 266.
        for (int i = 0; i < 10; ++i)
        {
            table.push_back({"Digit" + std::to_string(i), 48 + i});
            table.push_back({"Numpad" + std::to_string(i), 256 + i});
        }
        // The names are capitals but the codes are those of the small letters: A is 97 and Z is
        // 122.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            table.push_back({std::string(1, letter), 97 + (letter - 'A')});
        // Counting starts at 1, hence the base of 281: F1 is 282 and F15 is 296.
        for (int i = 1; i <= 15; ++i)
            table.push_back({"F" + std::to_string(i), 281 + i});
        // Mouse0 to Mouse6 fill 323 to 329, right up to the first joystick button.
        for (int i = 0; i < 7; ++i)
            table.push_back({"Mouse" + std::to_string(i), 323 + i});
        for (int button = 0; button < kJoystickButtonCount; ++button)
            table.push_back({"JoystickButton" + std::to_string(button), 330 + button});
        // Joysticks count from 1 and buttons from 0, so Joystick2Button3 is 350 + 20 + 3 = 373 and
        // the last, Joystick11Button19, is 569.
        for (int joystick = 1; joystick <= kJoystickCount; ++joystick)
        {
            for (int button = 0; button < kJoystickButtonCount; ++button)
                table.push_back({"Joystick" + std::to_string(joystick) + "Button" + std::to_string(button),
                                 350 + (joystick - 1) * kJoystickButtonCount + button});
        }
        return table;
    }();
    return names;
}

// Changes only A to Z and returns other characters as they are, independent of the locale.
char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view text, const std::string& name)
{
    // Equal lengths let one index serve both strings below, and rule out an empty text, as no name
    // in the table is empty.
    if (text.size() != name.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Widening each char to char16_t is exact because the table's names are plain ASCII.
        if (LowerAscii(text[i]) != LowerAscii(char16_t(name[i])))
            return false;
    }
    return true;
}

const auto s_KeyCode = Moxtar::ClassBuilder<KeyCode>("OrvexEngine.dll", "OrvexEngine", "KeyCode");
} // namespace

// Both "return" and "RETURN" give 13. Spaces are not trimmed, and code is left untouched when the
// result is false.
bool TryParseKeyCode(std::u16string_view name, int32_t& code)
{
    for (const KeyCodeName& entry : KeyCodeNames())
    {
        if (EqualsIgnoringCase(name, entry.name))
        {
            code = entry.code;
            return true;
        }
    }
    return false;
}
} // namespace OrvexEngine
