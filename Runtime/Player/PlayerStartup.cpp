#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetalRegistration.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceThreadedRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Lights/ReflectionProbeRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshot/Screenshot.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/Managers/GlobalManagerLoading.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Shaders/BuiltinTimeParams.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextRegistration.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Set from PlayerStartupOnce to PlayerFinalCleanup.
bool gStartedUp = false;
// CleanupEngine undoes only what InitializeEngine did.
bool gEngineInitialized = false;
bool gGraphicsInitialized = false;
int gPauseState = 0;

class NullHardwareStatsReporter final : public HardwareStatsReporter
{
public:
    void SendHardwareStatsReport(WWW*&) override {}
    void ReleaseHardwareStatsRequest(WWW*&) override {}
};
NullHardwareStatsReporter gNullHardwareStatsReporter;
HardwareStatsReporter* gHardwareStatsReporter = &gNullHardwareStatsReporter;
// The statistics report's request, from graphics start-up to shutdown.
WWW* gPendingStatsRequest = nullptr;

// Data of this engine version or older gets no focus messages.
const uint32_t kFirstVersionWithFocusMessages = ParseVersionNumber("2.6.1r3");

// Where the GI runtime finds a loaded scene's GI folder.
bool FindLoadedScenePath(int sceneHandle, std::string& path)
{
    const SceneRecord* scene = GetSceneManager().FindScene(sceneHandle);
    if (scene == nullptr)
        return false;
    path = scene->scenePath.c_str();
    return true;
}

// The start-up list: every subsystem of the program registers its classes,
// modules and start-up work, lowest layer first.
void RegisterSubsystems()
{
    RegisterCore();
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterShaders();
    RegisterPlayerInput();
    RegisterGraphics();
    RegisterMesh();
    RegisterGfxDeviceGLES();
    RegisterGfxDeviceMetal();
    RegisterGfxDeviceThreaded();
    RegisterCamera();
    RegisterCanvas();
    RegisterText();
    RegisterGI();
    RegisterReflectionProbes();
    RegisterGIRuntime(&FindLoadedScenePath);
    RegisterPhysics();
    RegisterPhysics2D();
    RegisterParticles();
    RegisterNetwork();
    RegisterAudio();
    RegisterIMGUI();
    RegisterAnimation();
    RegisterPlayer();
}
} // namespace

void PlayerStartupOnce()
{
    if (gStartedUp)
        return;
    SetMainThread();
    gStartedUp = true;
    InitializeThreadMemory();
    CreateFileSystem();
    RegisterSubsystems();
    RunStartupCallbacks();
}

namespace
{
// Every class of the registration list must come out of the registration with
// the name and base the class list gives it: objects of a class that is
// missing or misplaced could not be read or type-tested.
bool EveryListedClassIsRegistered()
{
    bool registered = true;
    for (const ClassTableEntry& entry : kClassRegistrationList)
    {
        const ClassRecord* record = FindClassRecord(entry.classID);
        const int baseClassID = record != nullptr && record->base != nullptr ? record->base->classID : ClassID::None;
        if (record != nullptr && std::strcmp(record->name, entry.name) == 0 && baseClassID == entry.baseClassID)
            continue;
        PrintConsole("InitializeEngine: class %s (%d) is not registered as the class list gives it\n", entry.name,
                     entry.classID);
        registered = false;
    }
    return registered;
}
} // namespace

bool InitializeEngine()
{
    SetMainThread();
    // The classes come first: a registration that failed stops the start-up
    // before any engine thread runs.
    RegisterAllClasses();
    InitializeClassRegistry();
    if (!EveryListedClassIsRegistered())
        return false;
    CreateAsyncReadManager();
    StartBatchDeleteThread();

    BuildMessageRegistry();
    RegisterEngineRenamedFields();
    GetManagerContext().InitializeClassIDs();
    CreateRenderBufferManager();
    // The modules come before the class initialisations, which register
    // with them (the animation module's custom bindings).
    ModuleCallbacks& modules = GetModuleCallbacks();
    RunModuleStartupCallbacksOnce(modules);
    RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);
    RunClassInitCallbacks();
    gEngineInitialized = true;
    return true;
}

void RegisterBuiltinResourceFiles(const std::string& dataFolder)
{
    PersistentManager& files = *GetPersistentManager();
    files.SetPathRedirect(kBuiltinResourcesPath, AppendPathName(dataFolder, "orvex default resources").c_str());
    files.SetPathRedirect("resources/orvex_builtin_extra", "Resources/orvex_builtin_extra");
}

bool PlayerInitEngineNoGraphics(const char* dataFolder)
{
    const std::string folder = PathToAbsolute(dataFolder);
    if (!FileExists(AppendPathName(folder, kMainDataFileName).c_str()))
    {
        PrintConsole("No mainData file was found, quitting player!\n");
        return false;
    }
    CreatePathNamePersistentManager();
    GetFileSystem().SetCurrentDirectory(folder.c_str());
    RegisterBuiltinResourceFiles(folder);
    if (!InitializeEngine())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    const EngineString error = PreloadGlobalManagers(kMainDataFileName);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetGlobalCallbacks().startupWithoutGraphicsDone.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (gGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", kEngineVersion);
    CreateJobScheduler();
    BuiltinParamRegistry::Create();
    RunClassPostInitCallbacks();
    InitializeBuiltinResources();
    SetBuiltinObjectFinder(&ResourceManager::GetBuiltinResource);
    SetBuiltinInstanceIDFinder(&ResourceManager::FindBuiltinResourceInstanceID);
    Shader::LoadDefault();
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmPreloadedCollections();
    FinalizeMessageHandlers();
    gGraphicsInitialized = true;
    GetGlobalCallbacks().graphicsStartupDone.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string unsupported = GetGPUSupportError(GetGraphicsCaps(), GetGfxDevice().GetRendererType());
    if (!unsupported.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    gHardwareStatsReporter->SendHardwareStatsReport(gPendingStatsRequest);
    const EngineString error = PlayerLoadGlobalManagers(kMainDataFileName, kAllManagerSlots);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Whatever draws before the first camera render reads set time values.
    SetBuiltinTimeShaderParams(-1.0f);
    return true;
}

void LoadFirstScene()
{
    SceneManager& scenes = GetSceneManager();
    scenes.Reset();
    GetTimeManager().ResetTime(true);
    scenes.LoadSceneSynchronously(kMainDataFileName, kFirstSceneSharedAssetsFileName, 0, kSceneLoadFirstScene);
}

void PlayerStartFirstScene()
{
    // Every slot holds its manager before any script runs: the per-scene
    // slots managers made from code, which the first scene's integration
    // destroys to take the scene's own.
    AwakeAfterLoadQueue noObjects(kMemTempAlloc);
    AssignManagersAfterSceneLoad(noObjects);
    RuntimeInitializeOnLoadManager* runOnLoad = GetRuntimeInitializeOnLoadManager();
    if (runOnLoad != nullptr)
        runOnLoad->RunMethods(RuntimeInitializeOnLoadManager::kBeforeFirstScene);
    LoadFirstScene();
    if (runOnLoad != nullptr)
        runOnLoad->RunMethods(RuntimeInitializeOnLoadManager::kAfterFirstScene);
}

void SetPlayerPauseState(int state)
{
    if (state == gPauseState || GetBuildSettingsPtr() == nullptr)
        return;
    if (IAudio* audio = GetAudioModule())
        audio->SetPlayerPaused(state != 0);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetSmoothingReset();
    if (state == 2)
    {
        if (ScreenManager* screen = GetScreenManager())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    gPauseState = state;
}

int GetPlayerPauseState()
{
    return gPauseState;
}

void SendApplicationFocus(bool focus)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || uint32_t(settings->GetNumericVersion()) <= kFirstVersionWithFocusMessages)
        return;
    MessageData data;
    data.SetData(focus, kMessageParameterBool);
    SendMessageToAllActiveGameObjects(kOnApplicationFocus, data);
}

void PlayerQuit()
{
    if (GetPlayerSettings() == nullptr)
        return;
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(true);
    MessageData data;
    SendMessageToAllActiveGameObjects(kOnApplicationQuit, data);
    if (IAudio* audio = GetAudioModule())
        audio->StopTextures();
    for (int slot : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
    {
        if (GameManager* manager = static_cast<GameManager*>(GetGameManagerIfExists(slot)))
            manager->OnPlayerQuit();
    }
    if (ScreenManager* screen = GetScreenManager())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockState(0);
        screen->SetAllowCursorLock(false);
    }
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Shutdown();
}

namespace
{
std::vector<InstanceID> LiveInstanceIDs()
{
    std::vector<InstanceID> ids;
    if (gInstanceIDToObject != nullptr)
    {
        ids.reserve(gInstanceIDToObject->Size());
        for (const auto& entry : *gInstanceIDToObject)
            ids.push_back(entry.first);
    }
    return ids;
}

// Which objects a pass over the live objects visits first.
enum class GameObjectsVisited
{
    // Destroying a game object takes its components along, while a component
    // destroyed on its own (a transform) would be refused with an error.
    kFirst,
    // Deleting a game object leaves its components, whose clean-up still
    // reads it.
    kLast,
};

// One pass over the objects alive when it starts; an object that an earlier
// one took along is skipped.
template<class Action>
void ForEachLiveObject(Action action, GameObjectsVisited order = GameObjectsVisited::kFirst)
{
    std::vector<InstanceID> ids = LiveInstanceIDs();
    std::stable_partition(ids.begin(), ids.end(), [order](InstanceID id) {
        const Object* object = FindLiveObject(id);
        const bool gameObject = object != nullptr && object->GetClassID() == GameObject::kClassID;
        return gameObject == (order == GameObjectsVisited::kFirst);
    });
    for (InstanceID id : ids)
    {
        if (Object* object = FindLiveObject(id))
            action(*object);
    }
}

bool IsDontSave(const Object& object)
{
    return (object.GetHideFlags() & 4) != 0;
}

bool IsGameManager(const Object& object)
{
    return IsDerivedFrom(object.GetClassID(), GameManager::kClassID);
}
} // namespace

void UnloadAllObjects()
{
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Invoke();
    // Run-time property sheets go before the shaders and textures they refer to.
    Material::ReleaseAllProperties();
    // Managers made from code are not persistent either; they are spared here so
    // that they outlive every object whose destruction may still use them.
    ForEachLiveObject([](Object& object) {
        if (!object.IsPersistent() && !IsDontSave(object) && !IsGameManager(object))
            ImmediateDestroyObject(&object, 0);
    });
    ForEachLiveObject([](Object& object) {
        if (!object.IsPersistent() && !IsGameManager(object))
            ImmediateDestroyObject(&object, 0);
    });

    // The text module releases its caches and the pool its temporary render
    // textures before the lock is taken: dropping a cached text destroys its
    // mesh, which takes the lock itself.
    if (TextRendering::ITextRendering* text = GetTextRenderingModule())
        text->ClearTextMeshCache();
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->Cleanup();

    // The rest runs under the registry's lock, and the managers are detached
    // from their files while it is held: the persistent manager's mutex is
    // taken first, then its pending objects' mutex, the order of every other
    // path (a reference that loads its object holds them while the object
    // enters the registry; a camera's clean-up still dereferences its target).
    PersistentManager* persistent = GetPersistentManager();
    if (persistent != nullptr)
    {
        persistent->Lock();
        persistent->GetPendingMutex().Lock();
    }
    ObjectMapLock lock;
    ForEachLiveObject(
        [](Object& object) {
            if (!IsGameManager(object) && !IsDontSave(object))
                DeleteObject(&object);
        },
        GameObjectsVisited::kLast);
    ForEachLiveObject(
        [](Object& object) {
            if (!IsGameManager(object))
                DeleteObject(&object);
        },
        GameObjectsVisited::kLast);
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->DetachObjectFromFile(manager->GetInstanceID(), 1);
        DeleteObject(manager);
        SetManagerPtrInContext(slot, nullptr);
    }
    ForEachLiveObject([](Object& object) { DeleteObject(&object); });
    WaitForScreenshotWriter();
    if (persistent != nullptr)
    {
        persistent->GetPendingMutex().Unlock();
        persistent->Unlock();
    }
}

void CleanupEngineGraphics()
{
    Shader::DeleteDefaultShader();
    GetBuiltinResourceManager().UnloadAllResources();
    gGraphicsInitialized = false;
}

void CleanupEngine()
{
    if (!gEngineInitialized)
        return;
    gEngineInitialized = false;
    // What the GPU still reads of the objects' buffers and textures is done
    // before they are freed.
    if (IsGfxDeviceCreated())
        GetGfxDevice().FinishAndWaitForGPU();
    UnloadAllObjects();
    // Classes free what they registered with the modules before the modules go.
    RunClassCleanupCallbacks();
    ModuleCallbacks& modules = GetModuleCallbacks();
    RunModuleStartupCallbacksOnce(modules);
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    // The sky's vertex buffers belong to the device; grab passes forget the
    // textures they held, and the pool goes.
    ReleaseSkyBuffers();
    ForgetGrabTextures();
    DestroyRenderBufferManager();
    CleanupEngineGraphics();
    ClearRenamedFields();
    StopBatchDeleteThread();
    DestroyJobScheduler();
    ClearReportMessageOnceHistory();
    DestroyPersistentManager();
}

void PlayerStop()
{
    GetGlobalCallbacks().shutdownBegins.Invoke();
    SetPlayerPauseState(2);
    PlayerQuit();
    DestroyPreloadManager();
    // After the quit message: what scripts saved in it reaches the store's file.
    SyncPreferences();
    CleanupEngine();
    gHardwareStatsReporter->ReleaseHardwareStatsRequest(gPendingStatsRequest);
}

void SetHardwareStatsReporter(HardwareStatsReporter* reporter)
{
    gHardwareStatsReporter = reporter != nullptr ? reporter : &gNullHardwareStatsReporter;
}

void PlayerFinalCleanup()
{
    if (!gStartedUp)
        return;
    gStartedUp = false;
    RunCleanupCallbacks();
    // The data folder, the current directory, goes with the file system.
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    CleanupThreadMemory();
}
