#pragma once

#include <string_view>

// Key codes run from 0 to kKeyCodeCount - 1; 0 is no key. Files store keys by
// name, memory holds their codes.
constexpr int kKeyCodeCount = 570;
// The code of mouse button b is kMouseButton0 + b.
constexpr int kMouseButton0 = 323;

// 0 for an empty or unknown name; names match exactly, case included.
int StringToKey(std::string_view name);
// "" for a code without a name and for one outside the table.
const char* KeyToString(int keyCode);
