/*
 * Passes script log messages and exceptions to the engine's log and handles exceptions that nobody
 * caught. RegisterUECatcher subscribes OnUnhandledException to the runtime, which logs the
 * exception chain through Debug and then calls the engine's native handler.
 */
#include "Managed/OrvexEngine/Debug.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Platform/Moxtar/Runtime.h"

namespace OrvexEngine
{
// Debug's public methods pass level 0 for plain messages, 1 for warnings and 2 for errors.
void Debug::Internal_Log(int32_t level, System::String* message, OrvexEngine::Object* context)
{
    InternalCall<"OrvexEngine.Debug::Internal_Log(System.Int32,System.String,OrvexEngine.Object)",
                 void(int32_t, System::String*, OrvexEngine::Object*)>()(level, message, context);
}

void Debug::Internal_LogException(System::Exception* exception, OrvexEngine::Object* context)
{
    InternalCall<"OrvexEngine.Debug::Internal_LogException(System.Exception,OrvexEngine.Object)",
                 void(System::Exception*, OrvexEngine::Object*)>()(exception, context);
}

void UnhandledExceptionHandler::RegisterUECatcher()
{
    Moxtar::AddUnhandledExceptionHandler(
        Moxtar::UnhandledExceptionHandler::Create<&UnhandledExceptionHandler::OnUnhandledException>());
}

void UnhandledExceptionHandler::OnUnhandledException(System::Object*, System::Exception* exception)
{
    // Without an exception there is nothing to log, but the native handler below still runs.
    // Logging comes first so that the messages are written before the engine acts.
    if (exception != nullptr)
        LogExceptionChain(u"Unhandled Exception: "_s, exception);
    NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler::LogExceptionChain(System::String* title, System::Exception* exception)
{
    // Walks from the outermost exception inwards and logs one error for each. An exception A that
    // wraps B gives a line titled Unhandled Exception for A, then one titled Inner Exception for
    // B.
    for (; exception != nullptr; exception = exception->get_InnerException())
    {
        Debug::LogError(System::String::Concat(title, exception->ToString()));
        title = u"Inner Exception: "_s;
    }
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler()
{
    InternalCall<"OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()", void()>()();
}

namespace
{
const auto s_Debug = Moxtar::ClassBuilder<Debug>("OrvexEngine.dll", "OrvexEngine", "Debug");
const auto s_UnhandledExceptionHandler =
    Moxtar::ClassBuilder<UnhandledExceptionHandler>("OrvexEngine.dll", "OrvexEngine", "UnhandledExceptionHandler")
        .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher");
} // namespace
} // namespace OrvexEngine
