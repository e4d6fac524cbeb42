#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine
{
// The engine's log as script code writes to it.
class Debug : public System::Object
{
public:
    // A null message logs a fixed text in the plain log and the error without
    // a context; the warnings and the error with a context take the message's
    // text, so a null one raises NullReferenceException.
    static void Log(System::Object* message) { Internal_Log(0, TextOrNullText(message), nullptr); }
    static void LogError(System::Object* message) { Internal_Log(2, TextOrNullText(message), nullptr); }
    static void LogError(System::Object* message, OrvexEngine::Object* context)
    {
        Internal_Log(2, Moxtar::NotNull(message)->ToString(), context);
    }
    static void LogWarning(System::Object* message) { Internal_Log(1, Moxtar::NotNull(message)->ToString(), nullptr); }
    static void LogWarning(System::Object* message, OrvexEngine::Object* context)
    {
        Internal_Log(1, Moxtar::NotNull(message)->ToString(), context);
    }
    static void LogException(System::Exception* exception) { Internal_LogException(exception, nullptr); }
    static void LogException(System::Exception* exception, OrvexEngine::Object* context)
    {
        Internal_LogException(exception, context);
    }

    static void Internal_Log(int32_t level, System::String* message, OrvexEngine::Object* context);
    static void Internal_LogException(System::Exception* exception, OrvexEngine::Object* context);

private:
    static System::String* TextOrNullText(System::Object* message)
    {
        return message != nullptr ? message->ToString() : u"Null"_s;
    }
};

// Subscribed to the runtime's unhandled-exception event: logs the exception
// and its inner exceptions, then lets the engine decide what happens next.
class UnhandledExceptionHandler : public System::Object
{
public:
    static void RegisterUECatcher();
    static void OnUnhandledException(System::Object* sender, System::Exception* exception);
    static void LogExceptionChain(System::String* title, System::Exception* exception);
    static void NativeUnhandledExceptionHandler();
};
} // namespace OrvexEngine
