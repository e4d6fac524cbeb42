#pragma once

#include <cstdint>

// Converts `length` bytes of UTF-8 into UTF-16 code units. `target` needs room
// for `length` units. Code points above U+FFFF and surrogate code points become
// U+FFFD. A sequence cut off by the end of the input ends the conversion
// without error. An ill-formed sequence (bad lead or continuation byte,
// overlong form, value above U+10FFFF) returns false with `outCount` 0;
// otherwise `outCount` is the number of units written.
bool ConvertUTF8ToUTF16(const char* source, int length, uint16_t* target, int& outCount);

// Converts `count` UTF-16 units into UTF-8. `destination` needs room for
// 4 bytes per unit. Lenient: an unpaired surrogate is written as its own
// three-byte form; a high surrogate at the very end stops the conversion.
// The lenient form accepts every input, so the result is always true and
// `outLength` is the number of bytes written.
bool ConvertUTF16toUTF8(const uint16_t* source, int count, char* destination, int& outLength);
