/*
 * Turns the kit's result codes into text and error reports; CheckAudioKitCall lets success through
 * without a report and otherwise logs the call, its source and the kit's text.
 */
#include "Runtime/Audio/AudioKitErrors.h"

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <cstring>

namespace
{
constexpr int kLastKitResultWithText = 95;

// "../../Runtime/Audio/AudioSource.cpp" becomes "Runtime/Audio/AudioSource".
std::string SourceUnit(const char* file)
{
    std::string path = file;
    // The first name of the list that occurs decides, not the one furthest left in the path; a
    // path with none of them keeps its folders.
    for (const char* top : {"Runtime/", "Platform/", "Classes/", "Tools/"})
    {
        const size_t at = path.find(top);
        if (at != std::string::npos)
        {
            path.erase(0, at);
            break;
        }
    }
    const size_t dot = path.rfind('.');
    // A dot followed by a slash belongs to a folder, so it is no extension.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.erase(dot);
    return path;
}
} // namespace

const char* GetAudioKitErrorText(int result)
{
    return result >= 0 && result <= kLastKitResultWithText ? AudioKitErrorString(result) : "Unknown error.";
}

bool CheckAudioKitCall(int result, const char* call, const char* file, int line)
{
    if (result == kAudioKitOK)
        return true;
    const std::string unit = SourceUnit(file);
    const EngineString message =
        Format("%s(%d) : Error executing %s (%s)", unit.c_str(), line, call, GetAudioKitErrorText(result));
    ReportMessage(message.c_str(), 0, file, line, kLogModeError);
    return false;
}
