/*
 * Turns reported messages into console output and passes them to the installed hooks on the way.
 * ReportMessage lets the stack trace hook supply traces and adjust file and line, then
 * DispatchLogMessage calls the log callback and prints. All printed text ends up in PrintConsoleV,
 * where the print hook can hold it back from standard output. Hooks and the stack trace setting
 * are atomics, so they can be changed while other threads log. ReportMessageOnce sits in front
 * with a locked set of what was already reported.
 */
#include "Runtime/Core/Log/LogAssert.h"

#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

namespace
{
std::atomic<int> g_StackTraceLogType{kStackTraceLogScriptOnly};
std::atomic<LogStackTraceHook> g_StackTraceHook{nullptr};
std::atomic<LogCallbackHook> gLogCallbackHook{nullptr};
// Lets every line through to standard output.
int DefaultConsolePrintHook(int, const char*, va_list)
{
    return 1;
}
// Never null: the setter swaps null for the default, so PrintConsoleV calls it without a check.
std::atomic<ConsolePrintHook> g_ConsolePrintHook{&DefaultConsolePrintHook};
// A message reported while this thread prints one (say from the print hook) is dropped.
thread_local bool t_InDispatch = false;

const int kDefaultMaxLineLength = 1023;

// Two messages count as the same only if text, mode and object all match. The text is copied, so
// the entry does not depend on the caller's buffer.
struct LogMessageKey
{
    std::string text;
    int mode;
    InstanceID instanceID;

    bool operator<(const LogMessageKey& other) const
    {
        // The two cheap fields come first, so texts are compared only when both of those are
        // equal.
        return std::tie(instanceID, mode, text) < std::tie(other.instanceID, other.mode, other.text);
    }
};

// ReportMessage may be called from any thread, so the set has its own lock.
struct LogMessages
{
    Mutex mutex;
    std::set<LogMessageKey> seen;
};

// Read through GetIfCreated, which can yield null; the callers then do without the history.
LazyGlobalObject<LogMessages> g_LogMessages(kMemUtility, kCreateAtStartup, "", "LogMessages");

// The first match wins, and log bits are tested first: a mode with both kLogModeScriptingLog and
// kLogModeScriptingError prints at log level here, while LogTypeForMode calls it an error. A mode
// with none of the tested bits, even 0, prints as an error.
int ConsoleLevelForMode(int mode)
{
    if (mode & (kLogModeLog | kLogModeScriptingLog))
        return kConsoleLog;
    if (mode & (kLogModeAssetImportWarning | kLogModeScriptingWarning))
        return kConsoleWarning;
    if (mode & (kLogModeAssert | kLogModeScriptingAssertion))
        return kConsoleAssert;
    return kConsoleError;
}

// The attribute lets the compiler check arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this position on a definition.
void PrintConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintConsoleAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(level, format, args);
    va_end(args);
}

void PrintLogMessage(const char* message, const char* stackTrace, int errorNumber, const char* file, int line, int mode)
{
    std::string text = message;
    // Only null leaves the text alone. An empty trace still adds the line break, and so selects
    // the multi-line format below.
    if (stackTrace != nullptr)
    {
        text += '\n';
        text += stackTrace;
    }
    const int level = ConsoleLevelForMode(mode);
    const bool multiLine = text.find('\n') != std::string::npos;
    if (errorNumber != 0)
    {
        PrintConsoleAtLevel(
            level, multiLine ? "%s \n(Error: %i Filename: %s Line: %i)\n\n" : "%s (Error: %i Filename: %s Line: %i)\n",
            text.c_str(), errorNumber, file, line);
    }
    else if (GetStackTraceLogType() != kStackTraceLogNone ||
             (mode & (kLogModeScriptingError | kLogModeScriptingWarning)))
    {
        PrintConsoleAtLevel(level, multiLine ? "%s \n(Filename: %s Line: %i)\n\n" : "%s (Filename: %s Line: %i)\n",
                            text.c_str(), file, line);
    }
    else
    {
        // Prints the bare message, not text, so this form drops the stack trace as well as the
        // location.
        PrintConsoleAtLevel(level, "%s\n", message);
    }
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}
} // namespace

void ReportMessage(const char* message, int errorNumber, const char* file, int line, int mode, InstanceID instanceID,
                   long long identifier, void* reserved)
{
    // Loaded once, so the pointer tested for null is the one called, even if another thread
    // changes the hook in between.
    const LogStackTraceHook hook = g_StackTraceHook.load();
    if (GetStackTraceLogType() == kStackTraceLogFull || hook == nullptr)
    {
        DispatchLogMessage(message, "", "", errorNumber, file, line, mode, instanceID, identifier, reserved);
        return;
    }
    std::string stackTraceForListeners;
    std::string stackTrace;
    // The hook may replace file and line, so it works on copies. The file must not be null, as a
    // std::string is built from it.
    std::string hookFile = file;
    int hookLine = line;
    hook(message, stackTraceForListeners, stackTrace, errorNumber, hookFile, hookLine, mode, instanceID);
    // These pointers belong to local strings and end with this call; a listener that wants to keep
    // the text must copy it.
    DispatchLogMessage(message, stackTraceForListeners.c_str(), stackTrace.c_str(), errorNumber, hookFile.c_str(),
                       hookLine, mode, instanceID, identifier, reserved);
}

LogType LogTypeForMode(int mode)
{
    // Script handlers get their own reading of the flags, not the console's:
    // an error bit outweighs a log bit (a script-class error carries both),
    // and a message with no level bit at all is a plain log line.
    if (mode & kLogModeScriptingException)
        return kLogTypeException;
    if (mode & (kLogModeError | kLogModeFatal | kLogModeAssetImportError | kLogModeScriptingError |
                kLogModeScriptCompileError | kLogModeStickyError | kLogModeOtherError))
        return kLogTypeError;
    if (mode & (kLogModeAssert | kLogModeScriptingAssertion))
        return kLogTypeAssert;
    if (mode & (kLogModeAssetImportWarning | kLogModeScriptingWarning | kLogModeScriptCompileWarning))
        return kLogTypeWarning;
    return kLogTypeLog;
}

void DispatchLogMessage(const char* message, const char* stackTraceForListeners, const char* stackTrace,
                        int errorNumber, const char* file, int line, int mode, InstanceID /*instanceID*/,
                        long long /*identifier*/, void* /*reserved*/)
{
    // The flag is per thread, so other threads go on logging while this one is inside a hook.
    if (t_InDispatch)
        return;
    t_InDispatch = true;
    // The callback runs before the line is printed. It gets an empty string in place of a null
    // trace.
    if (const LogCallbackHook hook = gLogCallbackHook.load())
        hook(message, stackTraceForListeners != nullptr ? stackTraceForListeners : "", LogTypeForMode(mode),
             IsMainThread());
    PrintLogMessage(message, stackTrace, errorNumber, file, line, mode);
    // Must be reached whenever the flag was set, or this thread would drop all its later messages.
    t_InDispatch = false;
}

void ReportMessageOnce(const char* message, int mode, InstanceID instanceID)
{
    LogMessages* messages = g_LogMessages.GetIfCreated();
    if (messages != nullptr)
    {
        MutexLock lock(messages->mutex);
        // The entry is made before the message goes out, so one that is dropped during a dispatch
        // still counts as reported. Without the set, the message is reported each time.
        if (!messages->seen.insert(LogMessageKey{message, mode, instanceID}).second)
            return;
    }
    // The lock ended with the block above, so hooks run without it and may themselves end up in
    // ReportMessageOnce.
    ReportMessage(message, 0, "", 0, mode, instanceID);
}

void ClearReportMessageOnceHistory()
{
    LogMessages* messages = g_LogMessages.GetIfCreated();
    if (messages == nullptr)
        return;
    MutexLock lock(messages->mutex);
    // After this, each message can be reported once more.
    messages->seen.clear();
}

void PrintConsoleV(int level, const char* format, va_list args)
{
    va_list hookArgs;
    // Reading a va_list uses it up, and the arguments are needed twice, by the hook and by
    // vfprintf. The caller still ends its own list.
    va_copy(hookArgs, args);
    const int result = g_ConsolePrintHook.load()(level, format, hookArgs);
    va_end(hookArgs);
    // A hook that returns 0 keeps the text from standard output. It should not print through these
    // functions itself without a stop condition, since t_InDispatch guards only
    // DispatchLogMessage.
    if (result == 0)
        return;
    // One locked write and a flush per call keeps lines of different threads apart.
    vfprintf(stdout, format, args);
    fflush(stdout);
}

// C++ can't pass a "..." on to another function, so each level needs its own body that opens and
// closes the list.
#define DEFINE_PRINT_CONSOLE(name, level)                                                                              \
    void name(const char* format, ...)                                                                                 \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        PrintConsoleV(level, format, args);                                                                            \
        va_end(args);                                                                                                  \
    }

DEFINE_PRINT_CONSOLE(PrintConsole, kConsolePlain)
DEFINE_PRINT_CONSOLE(PrintConsoleError, kConsoleError)
DEFINE_PRINT_CONSOLE(PrintConsoleAssert, kConsoleAssert)
DEFINE_PRINT_CONSOLE(PrintConsoleWarning, kConsoleWarning)
DEFINE_PRINT_CONSOLE(PrintConsoleLog, kConsoleLog)

void PrintConsoleLines(const char* text, int maxLineLength)
{
    // Any length below one would never advance; it takes the default like -1.
    const size_t maxLength = maxLineLength < 1 ? kDefaultMaxLineLength : static_cast<size_t>(maxLineLength);
    const char* cursor = text;
    while (true)
    {
        // Skips a whole run of breaks, so "\r\n" counts as one and empty lines are not printed.
        while (IsLineBreak(*cursor))
            ++cursor;
        if (*cursor == '\0')
            return;
        // At least one character is always taken, since the cursor is on neither a break nor the
        // end. With a limit of 4, "abcdefghi" comes out as "abcd", "efgh" and "i".
        size_t length = 0;
        while (length < maxLength && cursor[length] != '\0' && !IsLineBreak(cursor[length]))
            ++length;
        // The text goes in as an argument, so a percent sign in it is not read as a format.
        PrintConsole("%s\n", std::string(cursor, length).c_str());
        cursor += length;
    }
}

void SetConsolePrintHook(ConsolePrintHook hook)
{
    g_ConsolePrintHook.store(hook != nullptr ? hook : &DefaultConsolePrintHook);
}

ConsolePrintHook GetConsolePrintHook()
{
    // The result can be handed back to SetConsolePrintHook later to restore this hook.
    return g_ConsolePrintHook.load();
}

void SetLogStackTraceHook(LogStackTraceHook hook)
{
    // Null removes the hook; ReportMessage then dispatches with empty traces.
    g_StackTraceHook.store(hook);
}

void SetLogCallbackHook(LogCallbackHook hook)
{
    gLogCallbackHook.store(hook);
}

void SetStackTraceLogType(int type)
{
    // Stored unchecked. Only kStackTraceLogFull and kStackTraceLogNone are compared against here,
    // so other values act like the script-only default.
    g_StackTraceLogType.store(type);
}

int GetStackTraceLogType()
{
    return g_StackTraceLogType.load();
}
