#include "Managed/OrvexEngine/Application.h"

#include "Managed/OrvexEngine/InternalCall.h"

namespace OrvexEngine
{
System::String* Application::get_loadedLevelName()
{
    return InternalCall<"OrvexEngine.Application::get_loadedLevelName()", System::String*()>()();
}

bool Application::get_isEditor()
{
    return InternalCall<"OrvexEngine.Application::get_isEditor()", bool()>()();
}

System::String* Application::get_persistentDataPath()
{
    return InternalCall<"OrvexEngine.Application::get_persistentDataPath()", System::String*()>()();
}

AsyncOperation* Application::LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                            bool mustCompleteNextFrame)
{
    return InternalCall<"OrvexEngine.Application::LoadLevelAsync(System.String,System.Int32,System.Boolean,System."
                        "Boolean)",
                        AsyncOperation*(System::String*, int32_t, bool, bool)>()(levelName, index, additive,
                                                                                 mustCompleteNextFrame);
}

namespace
{
const auto s_Application = Moxtar::ClassBuilder<Application>("OrvexEngine.dll", "OrvexEngine", "Application");
} // namespace
} // namespace OrvexEngine
