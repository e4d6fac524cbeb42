#include "Runtime/Core/Startup/ProcessExit.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Where the log says a script's message came from: the generated binding of
// the debug class.
constexpr char kDebugBindingsFile[] = "artifacts/generated/common/runtime/OrvexEngineDebugBindings";
constexpr int kDebugBindingsLine = 64;

int LogModeOfLevel(int32_t level)
{
    switch (uint32_t(level))
    {
    case 0: return kLogModeMayIgnoreLineNumber | kLogModeScriptingLog;
    case 1: return kLogModeMayIgnoreLineNumber | kLogModeScriptingWarning;
    case 2: return kLogModeMayIgnoreLineNumber | kLogModeScriptingError;
    default: return kLogModeMayIgnoreLineNumber | kLogModeScriptingAssertion;
    }
}

void Debug_Internal_Log(int32_t level, ScriptString* message, ScriptObject* context)
{
    ReportMessage(ScriptStringRefToUTF8(&message).c_str(), 0, kDebugBindingsFile, kDebugBindingsLine,
                  LogModeOfLevel(level), ScriptObjectInstanceID(context));
}

void Debug_Internal_LogException(ScriptException* exception, ScriptObject* context)
{
    LogScriptException(exception, ScriptObjectInstanceID(context), "");
}

// The script side has logged the exception already. On the main thread no
// further frame may run: the process ends at once, the host's graphics shut
// down first; elsewhere the logging was all there is to do.
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler()
{
    if (IsMainThread())
        ExitProcessAtOnce(1);
}

// The ads service does not exist on this platform: its calls bind and report
// that no ad can be shown.
void OrvexAdsInternal_RegisterNative() {}

void OrvexAdsInternal_Init(ScriptString* /*gameID*/, bool /*testMode*/, bool /*debugMode*/,
                           ScriptString* /*gameObjectName*/)
{
}

bool OrvexAdsInternal_Show(ScriptString* /*zoneID*/, ScriptString* /*rewardItemKey*/, ScriptString* /*options*/)
{
    return false;
}

bool OrvexAdsInternal_CanShowAds(ScriptString* /*zoneID*/)
{
    return false;
}

void OrvexAdsInternal_SetLogLevel(int32_t /*level*/) {}

void OrvexAdsInternal_SetCampaignDataURL(ScriptString* /*url*/) {}
} // namespace

void RegisterAdvertisementsBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Advertisements.OrvexAdsInternal::RegisterNative", &OrvexAdsInternal_RegisterNative},
        {"OrvexEngine.Advertisements.OrvexAdsInternal::Init", &OrvexAdsInternal_Init},
        {"OrvexEngine.Advertisements.OrvexAdsInternal::Show", &OrvexAdsInternal_Show},
        {"OrvexEngine.Advertisements.OrvexAdsInternal::CanShowAds", &OrvexAdsInternal_CanShowAds},
        {"OrvexEngine.Advertisements.OrvexAdsInternal::SetLogLevel", &OrvexAdsInternal_SetLogLevel},
        {"OrvexEngine.Advertisements.OrvexAdsInternal::SetCampaignDataURL", &OrvexAdsInternal_SetCampaignDataURL},
    });
}

void RegisterDebugBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Debug::Internal_Log", &Debug_Internal_Log},
        {"OrvexEngine.Debug::Internal_LogException", &Debug_Internal_LogException},
    });
}

void RegisterUnhandledExceptionHandlerBindings()
{
    RegisterInternalCalls({{"OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                            &UnhandledExceptionHandler_NativeUnhandledExceptionHandler}});
}
