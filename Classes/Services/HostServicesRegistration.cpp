/*
 * Connects the host's services to the engine by handing it function pointers and objects to call
 * back. Three hooks tie event, message and Game Center delivery to the player loop; the remaining
 * calls install preference, font, web request, statistics and folder providers. Nothing is
 * delivered here: the work happens when the engine calls what was registered.
 */
#include "Classes/Services/HostServicesRegistration.h"

#include "Classes/Services/GameCenterCallbacks.h"
#include "Classes/Services/HardwareStats.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/HostOSFonts.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Classes/Services/ScriptMessageQueue.h"
#include "Classes/Services/ScriptServiceAdapters.h"
#include "Classes/Services/WebRequest.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/PersistentDataPath.h"

namespace
{
// The hook takes a plain function, so this wraps the call on the queue object.
void DeliverScriptMessages()
{
    GetScriptMessageQueue().DeliverAll();
}

class HostLocalFileSystem final : public LocalFileSystemHost
{
public:
    const char* GetBundlePath() override { return HostGetBundlePath(); }
    const char* GetCachesPath() override { return HostGetCachesPath(); }
    bool SetExcludedFromBackup(const char* path, bool exclude) override
    {
        return HostSetExcludedFromBackup(path, exclude);
    }
};
// Has static lifetime, so the address registered below stays valid after RegisterHostServices
// returns.
HostLocalFileSystem gHostLocalFileSystem;

std::string GetLibraryPath()
{
    // A null answer becomes an empty string, because a std::string must not be built from a null
    // pointer.
    const char* library = HostGetLibraryPath();
    return library != nullptr ? library : "";
}
} // namespace

void RegisterHostServices()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.HostDeferredEventsHook = &ProcessDeferredHostEvents;
    hooks.ScriptMessagesHook = &DeliverScriptMessages;
    hooks.GameCenterCallbackHook = &GameCenterDeliverQueuedCallback;
    InstallPlayerPrefsPreferenceStore();
    InstallScriptServiceAdapters();
    // The text module's operating-system fonts, beside the fallback families.
    InstallHostOSFonts();
    SetWWWFactory(&GetHostWWWFactory());
    InstallHardwareStatsReporter();
    // The engine's persistent data and download cache live in the sandbox.
    SetDocumentsFolderProvider(&GetDocumentsPath);
    SetLibraryFolderProvider(&GetLibraryPath);
    SetLocalFileSystemHost(&gHostLocalFileSystem);
}
