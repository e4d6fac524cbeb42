/*
 * Answers script queries about the running application by passing each one to the engine through
 * an InternalCall named by its managed signature; no result is kept here. Log messages travel the
 * other way: CallLogCallback is registered under its script name and passes a message on to the
 * delegates held in two static fields. The builders at the end describe those fields and that
 * method to the runtime.
 */
#include "Managed/OrvexEngine/Application.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
Moxtar::Class* Application::LogCallback::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<LogCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "LogCallback", 0));
    // BuildDelegateClass gets only a namespace and a name, so the link from the nested delegate
    // class to Application has to be set separately.
    klass->m_DeclaringType = &Moxtar::TypeOf<Application>;
    return klass;
}

System::String* Application::get_loadedLevelName()
{
    return InternalCall<"OrvexEngine.Application::get_loadedLevelName()", System::String*()>()();
}

bool Application::get_isPlaying()
{
    return InternalCall<"OrvexEngine.Application::get_isPlaying()", bool()>()();
}

bool Application::get_isEditor()
{
    return InternalCall<"OrvexEngine.Application::get_isEditor()", bool()>()();
}

int32_t Application::get_platform()
{
    return InternalCall<"OrvexEngine.Application::get_platform()", int32_t()>()();
}

System::String* Application::get_persistentDataPath()
{
    return InternalCall<"OrvexEngine.Application::get_persistentDataPath()", System::String*()>()();
}

int32_t Application::get_internetReachability()
{
    return InternalCall<"OrvexEngine.Application::get_internetReachability()", int32_t()>()();
}

AsyncOperation* Application::LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                            bool mustCompleteNextFrame)
{
    // The signature string and the C++ function type describe the same parameters and have to
    // change together. The one-argument overload arrives here with index -1 and both flags false.
    return InternalCall<"OrvexEngine.Application::LoadLevelAsync(System.String,System.Int32,System.Boolean,System."
                        "Boolean)",
                        AsyncOperation*(System::String*, int32_t, bool, bool)>()(levelName, index, additive,
                                                                                 mustCompleteNextFrame);
}

void Application::CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    // The two tests are independent: with both handlers set, a main-thread message makes two calls
    // and a message from another thread makes one. An exception leaving this handler also keeps
    // the message from the threaded one, as nothing here catches it.
    if (invokedOnMainThread && s_MainThreadLogHandler != nullptr)
        s_MainThreadLogHandler->Invoke(logString, stackTrace, type);
    if (s_ThreadedLogHandler != nullptr)
        s_ThreadedLogHandler->Invoke(logString, stackTrace, type);
}

namespace
{
const auto s_LogType = Moxtar::ClassBuilder<LogType>("OrvexEngine.dll", "OrvexEngine", "LogType");
const auto s_Application = Moxtar::ClassBuilder<Application>("OrvexEngine.dll", "OrvexEngine", "Application")
                               .StaticField("s_MainThreadLogHandler", &Application::s_MainThreadLogHandler)
                               .StaticField("s_ThreadedLogHandler", &Application::s_ThreadedLogHandler)
                               .Method<&Application::CallLogCallback>("CallLogCallback");
} // namespace
} // namespace OrvexEngine
