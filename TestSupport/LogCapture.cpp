/*
 * Routes console output through one print hook into a list shared by the whole process and guarded
 * by a mutex. Constructing a capture empties the list and installs the hook; destroying it removes
 * the hook. Since hook and list belong to no single instance, only one capture should live at a
 * time.
 */
#include "TestSupport/LogCapture.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
struct CapturedLine
{
    int level;
    std::string text;
};

std::mutex gLock;
std::vector<CapturedLine> gLines;

int Capture(int level, const char* format, va_list args)
{
    va_list measured;
    // Formatting uses up a va_list, so the measuring pass takes a copy and leaves args for the
    // second pass.
    va_copy(measured, args);
    const int length = vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    // Formatted whole, however long: reports such as the memory overview span many lines.
    std::string text(size_t(length > 0 ? length : 0), '\0');
    // The extra byte is for the terminator, which falls on the string's own: "abc" measures 3 and
    // 4 is passed.
    vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> lock(gLock);
    gLines.push_back(CapturedLine{level, std::move(text)});
    return 0;
}
} // namespace

LogCapture::LogCapture()
{
    Clear();
    SetConsolePrintHook(&Capture);
}

LogCapture::~LogCapture()
{
    SetConsolePrintHook(nullptr);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<std::string> lines;
    for (const CapturedLine& line : gLines)
        lines.push_back(line.text);
    return lines;
}

std::vector<int> LogCapture::Levels() const
{
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<int> levels;
    for (const CapturedLine& line : gLines)
        levels.push_back(line.level);
    return levels;
}

std::string LogCapture::Text() const
{
    std::lock_guard<std::mutex> lock(gLock);
    std::string text;
    for (const CapturedLine& line : gLines)
        text += line.text;
    return text;
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

int LogCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(gLock);
    // A line counts once however often it holds the text.
    int count = 0;
    for (const CapturedLine& line : gLines)
        count += line.text.find(text) != std::string::npos;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(gLock);
    gLines.clear();
}
