/*
 * Formats printf-style messages and keeps the latest 1000 in memory. HostLog passes its arguments
 * on to HostLogV, which does the work. The one log is created on first use, and its mutex guards
 * each access to the entries.
 */
#include "Platform/Host/HostSystemLog.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace
{
// Enough for any test to read back what a run wrote, small enough to keep
// for a whole run.
constexpr size_t kMaxSystemLogEntries = 1000;

struct SystemLog
{
    std::mutex mutex;
    std::deque<std::string> entries;
};

SystemLog& GetLog()
{
    static SystemLog log;
    return log;
}
} // namespace

void HostLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    HostLogV(format, arguments);
    va_end(arguments);
}

void HostLogV(const char* format, va_list arguments)
{
    va_list measure;
    // Formatting uses up a va_list, so the length is measured on a copy and the original serves
    // the second call.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    // Room for the terminator that vsnprintf writes: "abc" needs 4 bytes and is cut back to 3
    // afterwards.
    std::string entry(size_t(length) + 1, '\0');
    std::vsnprintf(entry.data(), entry.size(), format, arguments);
    entry.resize(size_t(length));
    // Only one newline goes, so "a\n\n" is kept as "a\n".
    if (!entry.empty() && entry.back() == '\n')
        entry.pop_back();
    SystemLog& log = GetLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.entries.size() == kMaxSystemLogEntries)
        log.entries.pop_front();
    log.entries.push_back(std::move(entry));
}

std::vector<std::string> HostGetSystemLog()
{
    SystemLog& log = GetLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    // Returns a copy made under the lock, so later entries do not change it.
    return {log.entries.begin(), log.entries.end()};
}

void HostClearSystemLog()
{
    SystemLog& log = GetLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.entries.clear();
}
