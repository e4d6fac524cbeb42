#pragma once

// The stack-trace texts of log messages and unhandled exceptions: the engine
// finds this class and its methods by name when the script runtime starts
// and calls them from its log and exception handling.

#include "Platform/Moxtar/StackTrace.h"
#include "Platform/Moxtar/String.h"

namespace OrvexEngine
{
class StackTraceUtility : public System::Object
{
public:
    static void SetProjectFolder(System::String* folder);
    // The script call stack of the caller, innermost first, one line per frame.
    static System::String* ExtractStackTrace();
    // "Namespace.Class:Method(ParameterType, ...)", then " (at file:line)"
    // when the frame has a file, then a line feed.
    static System::String* FormatStackTrace(System::Diagnostics::StackTrace* trace);
    // True when the text starts with one of the prefixes of the engine's own
    // logging frames; raises InvalidCastException for an object that is not
    // a text.
    static bool IsSystemFrame(System::Object* frame);
    // The innermost exception's message, and a trace of each exception's
    // stack from the innermost out, each outer one introduced by its class
    // and message, followed by the stack that led here.
    static void ExtractStringFromExceptionInternal(System::Object* exceptionAsObject, System::String*& message,
                                                   System::String*& stackTrace);
    static System::String* ExceptionToString(System::Object* exception);
    // Cleans a trace line by line; with `stripEngineInternalInformation` the
    // engine's own frames are reduced to the last of each run, cut before
    // their location.
    static System::String* PostprocessStacktrace(System::String* oldString, bool stripEngineInternalInformation);

    static inline System::String* s_ProjectFolder = nullptr;

private:
    static System::String* ProjectFolder();
};
} // namespace OrvexEngine
