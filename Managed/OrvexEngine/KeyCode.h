#pragma once

#include <cstdint>
#include <string_view>

namespace OrvexEngine
{
// The keys, mouse buttons and joystick buttons by the codes the input
// manager and the GUI events carry. The enumeration's names are the table
// of KeyCode.cpp (Backspace 8, Return 13, A 97, Numpad0 256, Up 273, F1 282,
// LeftShift 304, Mouse0 323, JoystickButton0 330, Joystick1Button0 350...).
enum class KeyCode : int32_t
{
    None = 0,
};

// The code of an enumeration name, compared without regard to case; false
// for a name of no code (the empty one too).
bool TryParseKeyCode(std::u16string_view name, int32_t& code);
} // namespace OrvexEngine
