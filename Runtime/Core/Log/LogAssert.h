#pragma once

#include <cstdarg>
#include <string>

// Mode flags of ReportMessage / DispatchLogMessage.
enum LogMessageFlags : int
{
    kLogModeError = 1,
    kLogModeAssert = 2,
    kLogModeLog = 4,
    kLogModeFatal = 0x10,
    kLogModeAssetImportError = 0x40,
    kLogModeAssetImportWarning = 0x80,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptCompileError = 0x800,
    kLogModeScriptCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMayIgnoreLineNumber = 0x4000,
    kLogModeInternalError = 0x8000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingException = 0x20000,
    kLogModeScriptingAssertion = 0x200000,
    // An error bit of its own: script handlers see such messages as errors.
    kLogModeOtherError = 0x100000,
};

enum ConsoleLevel
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5,
};

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// What kind of message a log line is, as script handlers of the log see it.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// The log type of a message reported with these mode flags.
LogType LogTypeForMode(int mode);

typedef int InstanceID;

// The one entry through which every error, warning and log line is reported.
// The text is already formatted by the caller.
void ReportMessage(const char* message, int errorNumber, const char* file, int line, int mode,
                   InstanceID instanceID = 0, long long identifier = 0, void* reserved = nullptr);

// Second stage of ReportMessage: prints the message in one of the fixed layouts.
void DispatchLogMessage(const char* message, const char* stackTraceForListeners, const char* stackTrace,
                        int errorNumber, const char* file, int line, int mode, InstanceID instanceID = 0,
                        long long identifier = 0, void* reserved = nullptr);

// Reports only the first time the same (instanceID, mode, text) is seen.
void ReportMessageOnce(const char* message, int mode, InstanceID instanceID = 0);
// Forgets every message ReportMessageOnce has seen (scene changes do this).
void ClearReportMessageOnceHistory();

// Console output through the print hook to standard output.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleAssert(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleV(int level, const char* format, va_list args);
// Prints a long text line by line, skipping empty lines; a maxLineLength
// below 1 (the callers pass -1) means 1023.
void PrintConsoleLines(const char* text, int maxLineLength);

// hook(level, format, args) -> 0 suppresses the default output. A default
// hook that lets every line through is installed until the host installs its
// own; null installs the default again.
typedef int (*ConsolePrintHook)(int level, const char* format, va_list args);
void SetConsolePrintHook(ConsolePrintHook hook);
// The hook in place (the default one when none was installed).
ConsolePrintHook GetConsolePrintHook();

typedef void (*LogStackTraceHook)(const char* message, std::string& stackTraceForListeners, std::string& stackTrace,
                                  int errorNumber, std::string& file, int& line, int mode, InstanceID instanceID);
void SetLogStackTraceHook(LogStackTraceHook hook);

// Hears every message before it is printed: its text, its stripped stack
// trace (empty when there is none), its log type and whether the main thread
// reported it. It runs on the reporting thread; a message reported from
// inside it is dropped. The script bridge installs the one that hands
// messages to script handlers; null removes it.
typedef void (*LogCallbackHook)(const char* message, const char* stackTrace, LogType type, bool onMainThread);
void SetLogCallbackHook(LogCallbackHook hook);

void SetStackTraceLogType(int type);
int GetStackTraceLogType();

// Reports an already formatted text with the caller's file and line.
#define ErrorString(message) ReportMessage((message), 0, __FILE__, __LINE__, kLogModeError)
#define WarningString(message) ReportMessage((message), 0, __FILE__, __LINE__, kLogModeScriptingWarning)
#define LogString(message) ReportMessage((message), 0, __FILE__, __LINE__, kLogModeLog)
