#pragma once

#include <string>

// The last failed kit call that a caller keeps: the kit's text and its code.
struct AudioKitErrorRecord
{
    std::string text;
    int code = 0;
};

// The kit's text for a result code; "Unknown error." above 95 and for codes it does not have.
const char* GetAudioKitErrorText(int result);

// The error convention of kit calls whose result matters: true for success;
// otherwise reports "<source>(<line>) : Error executing <call> (<kit text>)"
// as an error, the source being the calling file's path from its top folder
// without extension ("Runtime/Audio/AudioSource"), and returns false so that
// the caller can go on.
bool CheckAudioKitCall(int result, const char* call, const char* file = __builtin_FILE(), int line = __builtin_LINE());
