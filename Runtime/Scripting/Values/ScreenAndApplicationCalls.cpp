// The screen's size and density, and what scripts ask about the application
// and the device.

#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// Answers for the device until a host installs its own facts: 0 for both numbers and an empty
// identifier.
class NullDeviceFacts final : public DeviceFacts
{
public:
    int32_t GetDeviceGeneration() override { return 0; }
    std::string GetDeviceUniqueIdentifier() override { return std::string(); }
    int32_t GetInternetReachability() override { return 0; }
};

NullDeviceFacts s_NullDeviceFacts;
// Never null: SetDeviceFacts falls back to the null object. The installed object is borrowed, so
// its owner must install null before destroying it.
DeviceFacts* s_DeviceFacts = &s_NullDeviceFacts;

// Before the host made the screen manager (or after it went) there is no
// screen: its size and density read 0.
int32_t Screen_GetWidth()
{
    // Looked up on each call and not cached, because the manager can come or go between two calls.
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_GetHeight()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// A script that divides by the density has to allow for the 0 it gets when there is no screen
// manager.
float Screen_GetDpi()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

ScriptString* Application_GetLoadedLevelName()
{
    // Held in a local so that the character pointer stays valid while the script string is built.
    // The scene manager comes as a reference, so there is no null case as there is for the screen.
    const EngineString name = GetSceneManager().GetLoadedLevelName();
    return ScriptStringNewLength(name.c_str(), static_cast<int>(name.size()));
}

// A player always runs the game; there is no editor.
bool Application_GetIsPlaying()
{
    return true;
}

bool Application_GetIsEditor()
{
    return false;
}

// Passes on the value from GetRuntimePlatform unchanged, so its numbering must agree with what the
// script side expects.
int32_t Application_GetPlatform()
{
    return GetRuntimePlatform();
}

// Builds a new script string on each call; the path is not cached here.
ScriptString* Application_GetPersistentDataPath()
{
    const std::string path = GetPersistentDataPath();
    return ScriptStringNewLength(path.c_str(), static_cast<int>(path.size()));
}
// The number comes straight from the installed device facts, without mapping or range check.
int32_t Application_GetInternetReachability()
{
    return s_DeviceFacts->GetInternetReachability();
}

// With the null facts installed the script receives an empty string object, not null.
ScriptString* SystemInfo_GetDeviceUniqueIdentifier()
{
    const std::string identifier = s_DeviceFacts->GetDeviceUniqueIdentifier();
    return ScriptStringNewLength(identifier.c_str(), static_cast<int>(identifier.size()));
}

int32_t Device_GetGeneration()
{
    return s_DeviceFacts->GetDeviceGeneration();
}
} // namespace

// Gives engine code the same object the script calls read. It is the one installed now, so a kept
// reference goes stale once SetDeviceFacts installs another.
DeviceFacts& GetDeviceFacts()
{
    return *s_DeviceFacts;
}

// Replaces the object for the script calls and GetDeviceFacts alike, since both read the same
// pointer.
void SetDeviceFacts(DeviceFacts* facts)
{
    s_DeviceFacts = facts != nullptr ? facts : &s_NullDeviceFacts;
}

// The cast removes the function's type, so a changed return type, such as float for the density,
// must be matched by hand in the script declaration.
void RegisterScreenAndApplicationCalls()
{
    RegisterInternalCall("OrvexEngine.Screen::get_width", reinterpret_cast<const void*>(&Screen_GetWidth));
    RegisterInternalCall("OrvexEngine.Screen::get_height", reinterpret_cast<const void*>(&Screen_GetHeight));
    RegisterInternalCall("OrvexEngine.Screen::get_dpi", reinterpret_cast<const void*>(&Screen_GetDpi));
    RegisterInternalCall("OrvexEngine.Application::get_loadedLevelName",
                         reinterpret_cast<const void*>(&Application_GetLoadedLevelName));
    RegisterInternalCall("OrvexEngine.Application::get_isPlaying",
                         reinterpret_cast<const void*>(&Application_GetIsPlaying));
    RegisterInternalCall("OrvexEngine.Application::get_isEditor",
                         reinterpret_cast<const void*>(&Application_GetIsEditor));
    RegisterInternalCall("OrvexEngine.Application::get_platform",
                         reinterpret_cast<const void*>(&Application_GetPlatform));
    RegisterInternalCall("OrvexEngine.Application::get_persistentDataPath",
                         reinterpret_cast<const void*>(&Application_GetPersistentDataPath));
    RegisterInternalCall("OrvexEngine.Application::get_internetReachability",
                         reinterpret_cast<const void*>(&Application_GetInternetReachability));
    RegisterInternalCall("OrvexEngine.SystemInfo::get_deviceUniqueIdentifier",
                         reinterpret_cast<const void*>(&SystemInfo_GetDeviceUniqueIdentifier));
    RegisterInternalCall("OrvexEngine.iOS.Device::get_generation",
                         reinterpret_cast<const void*>(&Device_GetGeneration));
}
