#pragma once

#include <string_view>

// Key codes run from 0 to kKeyCodeCount - 1; 0 is no key. Files store keys by
// name, memory holds their codes.
constexpr int kKeyCodeCount = 570;
// The code of mouse button b is kMouseButton0 + b.
constexpr int kMouseButton0 = 323;

// The ordered map from key name to key code: made and filled when the input
// manager's class is initialised, destroyed by its class clean-up.
void InitializeKeyNameMap();
// Fills the map from the key-name table; does nothing once it is filled.
void BuildKeyNameMap();
void CleanupKeyNameMap();

// 0 for an empty or unknown name; names match exactly, case included.
int StringToKey(std::string_view name);
// "" for a code without a name and for one outside the table.
const char* KeyToString(int keyCode);
