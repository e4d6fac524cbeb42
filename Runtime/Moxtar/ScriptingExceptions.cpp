// Raising script exceptions from native code, script stack traces for the
// log, the log's way to script handlers, and logging of script exceptions.

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <atomic>
#include <cstdio>

namespace
{
const char* const kExceptionFileName = "currently not available on moxtar";
const int kLoggedScriptExceptionMode = 0x20104;
// Process-wide latch: the first thread to exchange it to true is the one that may send the project
// folder.
std::atomic<bool> s_ProjectFolderSet{false};

// Builds the exception without throwing it, so a caller can still set fields on it. vsnprintf cuts
// text that does not fit the buffer and still terminates it. A null class falls back to
// System::Exception.
System::Exception* NewWithClass(ScriptClass* klass, const char* format, va_list arguments)
{
    // Formatted on the stack: nothing is allocated before the exception object.
    char text[kScriptExceptionTextSize];
    std::vsnprintf(text, sizeof(text), format, arguments);
    if (klass == nullptr)
        klass = Moxtar::TypeOf<System::Exception>();
    return Moxtar::NewException(klass, ScriptStringNew(text));
}

[[noreturn]] void RaiseWithClass(ScriptClass* klass, const char* format, va_list arguments)
{
    Moxtar::Throw(NewWithClass(klass, format, arguments));
}

// An entry the scripting manager looked up; null while there is no manager.
ScriptMethodRef CommonMethod(ScriptMethodRef CommonScriptingClasses::*entry)
{
    MoxtarManager* manager = GetMoxtarManager();
    // The pointer to member picks the entry, so one function serves every common method. Callers
    // must test the result before they invoke it.
    return manager != nullptr ? manager->GetCommonScriptingClasses().*entry : ScriptMethodRef();
}

// The null target makes this suitable for static methods only. An exception is handed back through
// the last parameter and not logged here, so each caller decides what to do with it.
ScriptObject* InvokeWithArguments(ScriptMethodRef method, ScriptCallArguments& arguments, ScriptException** exception)
{
    return InvokeScriptMethod(method, nullptr, arguments, exception, kInvokeAsIs);
}
} // namespace

// Looks the class up in the core library image only. A name that is not found there still raises,
// as System::Exception, through the null fallback in NewWithClass.
void RaiseScriptExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    RaiseWithClass(ScriptClassFromName(ScriptCorlibImage(), nameSpace, className), format, arguments);
}

// Control does not come back to the caller: the chain ends in Moxtar::Throw.
void RaiseNullReferenceExceptionFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseScriptExceptionV("System", "NullReferenceException", format, arguments);
}

void RaiseArgumentException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseScriptExceptionV("System", "ArgumentException", format, arguments);
}

void RaiseSecurityException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseScriptExceptionV("System.Security", "SecurityException", format, arguments);
}

// The object passed in is ignored and has no part in the message.
void RaiseNullReferenceException(ScriptObject*)
{
    RaiseNullReferenceExceptionFormat("%s", "");
}

void RaiseOrvexException(const char* format, ...)
{
    const MoxtarManager* manager = GetMoxtarManager();
    ScriptClass* klass = manager != nullptr ? manager->FindEngineClass("OrvexException") : nullptr;
    // Before the engine assembly is loaded the runtime's own class serves.
    if (klass == nullptr)
        klass = Moxtar::TypeOf<OrvexEngine::OrvexException>();
    va_list arguments;
    va_start(arguments, format);
    // Creation and throw are separate steps here, unlike in RaiseWithClass, because the error code
    // has to be written between them.
    System::Exception* exception = NewWithClass(klass, format, arguments);
    va_end(arguments);
    // Made without its constructors, which set the error code.
    exception->m_HResult = OrvexEngine::OrvexException::kHResult;
    Moxtar::Throw(exception);
}

// Hands the pointer back unchanged when it is not null, so the check can wrap an expression in
// place.
void* ScriptCheckNotNull(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    return pointer;
}

// Replaces the full trace with the script stack and derives the stripped one from it. On each
// early return before the trace is stored, both strings keep what the caller put in them.
void ScriptStackTraceLogHook(const char*, std::string& strippedStackTrace, std::string& fullStackTrace, int,
                             std::string& file, int& line, int mode, InstanceID)
{
    // Extraction runs script code, so it needs a thread the script runtime knows. It is further
    // limited to the main thread and to messages whose mode does not opt out.
    if (!Moxtar::IsMainThread() || ScriptThreadCurrent() == nullptr || (mode & kLogModeDontExtractStacktrace))
        return;
    ScriptClass* utility = FindScriptClass("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility");
    ScriptMethodRef extract = utility ? ScriptClassFindMethod(utility, "ExtractStackTrace", 0) : ScriptMethodRef();
    if (!extract)
        return;
    ScriptCallArguments arguments;
    ScriptException* exception = nullptr;
    ScriptObject* trace = InvokeWithArguments(extract, arguments, &exception);
    // The exception is dropped after the console line, and fullStackTrace has not been touched
    // yet.
    if (exception != nullptr)
    {
        PrintConsole("Failed to extract moxtar stacktrace from Log message\n");
        return;
    }
    fullStackTrace = ScriptStringToUTF8(static_cast<ScriptString*>(trace));
    if (fullStackTrace.empty())
        return;
    if ((mode & kLogModeMayIgnoreLineNumber) == 0)
        fullStackTrace += "\n[" + file + " line " + std::to_string(line) + "]";
    PostprocessScriptStackTrace(fullStackTrace, strippedStackTrace);
}

void ScriptLogCallbackHook(const char* message, const char* stackTrace, LogType type, bool onMainThread)
{
    ScriptMethodRef callLogCallback = CommonMethod(&CommonScriptingClasses::callLogCallback);
    ScriptDomain* domain = ScriptDomainGet();
    if (!callLogCallback || domain == nullptr)
        return;
    // Log messages can come from threads the runtime does not know. Such a thread is attached for
    // this one call and detached afterwards; one that was already attached must stay so, which is
    // why the answer is remembered.
    const bool attach = ScriptThreadCurrent() == nullptr;
    if (attach && AttachScriptThread(domain) == nullptr)
        return;
    ScriptCallArguments arguments;
    arguments.AddString(message);
    arguments.AddString(stackTrace);
    arguments.AddEnum(type);
    arguments.AddBoolean(onMainThread);
    // Receives what a handler throws, but is neither read nor logged, so a failing handler does
    // not produce a further log message from here.
    ScriptException* exception = nullptr;
    InvokeWithArguments(callLogCallback, arguments, &exception);
    if (attach)
        DetachScriptThread();
}

// Leaves strippedStackTrace as it was when the postprocessing method is missing or throws.
void PostprocessScriptStackTrace(const std::string& fullStackTrace, std::string& strippedStackTrace)
{
    ScriptMethodRef setProjectFolder = CommonMethod(&CommonScriptingClasses::setProjectFolder);
    // The latch is set before the call, which ends a possible recursion: if the method throws,
    // LogScriptException comes back here through ExtractScriptExceptionInfo, finds the latch true
    // and goes straight on to the postprocessing.
    if (!s_ProjectFolderSet.exchange(true) && setProjectFolder)
    {
        ScriptCallArguments arguments;
        arguments.AddString("MoxtarTOBEIMPLEMENTED");
        ScriptException* exception = nullptr;
        InvokeWithArguments(setProjectFolder, arguments, &exception);
        if (exception != nullptr)
            LogScriptException(exception, 0, "");
    }
    ScriptMethodRef postprocess = CommonMethod(&CommonScriptingClasses::postprocessStacktrace);
    if (!postprocess)
        return;
    ScriptCallArguments arguments;
    arguments.AddString(fullStackTrace.c_str());
    arguments.AddBoolean(true);
    ScriptException* exception = nullptr;
    ScriptObject* stripped = InvokeWithArguments(postprocess, arguments, &exception);
    if (exception != nullptr)
    {
        PrintConsole("Failed to postprocess stacktrace\n");
        return;
    }
    strippedStackTrace = ScriptStringToUTF8(static_cast<ScriptString*>(stripped));
}

void ExtractScriptExceptionInfo(ScriptException* exception, ScriptExceptionInfo& info)
{
    ScriptMethodRef extract = CommonMethod(&CommonScriptingClasses::extractStringFromExceptionInternal);
    if (extract)
    {
        ScriptString* message = nullptr;
        ScriptString* stackTrace = nullptr;
        ScriptCallArguments arguments;
        arguments.AddObject(exception);
        // The addresses of the two locals are passed, so the script method writes its strings
        // straight into them. One left null keeps the matching field of info unchanged.
        arguments.AddStruct(&message);
        arguments.AddStruct(&stackTrace);
        ScriptException* failure = nullptr;
        InvokeWithArguments(extract, arguments, &failure);
        // Extraction itself threw. Only the class name of the second exception is reported, since
        // asking for its text would take the same path again. The return leaves info unfilled, and
        // LogScriptException still dispatches it.
        if (failure != nullptr)
        {
            std::string text = std::string("Couldn't extract exception string from exception (another exception of "
                                           "class '") +
                               ScriptClassName(ScriptObjectClass(failure)) +
                               "' was thrown while processing the stack trace)";
            ReportMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
        if (message != nullptr)
            info.message = ScriptStringToUTF8(message);
        if (stackTrace != nullptr)
            info.fullStackTrace = ScriptStringToUTF8(stackTrace);
    }
    // Also reached without an extraction method, for example while there is no manager; the trace
    // is then whatever info already held.
    PostprocessScriptStackTrace(info.fullStackTrace, info.strippedStackTrace);
    info.errorNumber = 0;
    info.file = kExceptionFileName;
    info.line = -1;
}

void LogScriptException(ScriptException* exception, InstanceID contextInstanceID, const char* prefix)
{
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(exception, info);
    // A prefix "Load: " and a message "failed" are logged as "Load: failed"; a null or empty
    // prefix changes nothing.
    if (prefix != nullptr && prefix[0] != '\0')
        info.message = prefix + info.message;
    // File and line are passed as constants instead of being read from info, because a failed
    // extraction returns before setting them there.
    DispatchLogMessage(info.message.c_str(), info.strippedStackTrace.c_str(), info.fullStackTrace.c_str(), 0,
                       kExceptionFileName, -1, kLoggedScriptExceptionMode, contextInstanceID);
}
