/*
 * Builds a script runtime, its class and message tables and a private save folder before each
 * test, and takes them down afterwards. SetUp's order matters, since each stage uses the one
 * before: runtime, manager, assemblies, class table, message handlers, frames, folder.
 * AddRuntimeData and StartModel put the game model on top, and what they create is listed in
 * m_Objects and m_TextAssets for TearDown to destroy. The save helpers read and write the folder
 * directly, without the game's own save code.
 */
#include "Managed/Game/Tests/GameTestFixture.h"

#include "Managed/Game/Data/SaveFile.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace GameTests
{
namespace
{
// Kept outside the fixture because the provider is a plain function pointer and cannot carry the
// test object with it.
std::string& DocumentsFolder()
{
    static std::string folder;
    return folder;
}

std::string ProvideDocumentsFolder()
{
    return DocumentsFolder();
}
} // namespace

// Has to run before the first SetUp, which creates its manager by class id and so needs the
// classes registered.
void RegisterGameTestClasses()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterCanvas();
    RegisterAudio();
    RegisterAnimation();
}

std::string ReadTableText(const char* fileName)
{
    // A file that cannot be opened gives an empty string, not an error. Binary mode keeps the
    // bytes unchanged.
    std::ifstream stream(std::string(ORVEX_GAME_TABLES_FOLDER) + "/" + fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void GameTest::SetUp()
{
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    m_Manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(m_Manager, nullptr);
    m_Manager->SetAssemblyNames({"OrvexEngine.dll", OrvexEngine::UI::kUIAssemblyName, Game::kGameAssemblyName});
    m_Manager->LoadAssemblies();
    FindCommonScriptingClasses(m_Manager->GetCommonScriptingClasses());
    m_Manager->RebuildClassTable();
    // The class initializers below run before FinalizeMessageHandlers, so that what they set up is
    // in place when the handlers are finalized.
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    // Moving a rect transform's local position moves its anchored position, as in the player.
    ::RectTransform::InitializeClass();
    FinalizeMessageHandlers();
    m_Frames.Start();
    ScriptExceptionsAreFatal = false;
    Frame();
    Frame();

    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, so leftovers are removed first.
    m_Folder = std::filesystem::temp_directory_path() / ("GameScriptsTests" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
    DocumentsFolder() = m_Folder.string();
    // The persistent folder is made through the engine's file system.
    CreateFileSystem();
    SetDocumentsFolderProvider(&ProvideDocumentsFolder);
    // Cleared last, so tests see none of the lines logged during start-up.
    m_Console.Clear();
}

void GameTest::TearDown()
{
    // Later objects go first. Ids are kept instead of pointers because a test may already have
    // destroyed the object itself.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        ImmediateDestroyObject(FindLiveObject(*it), 0);
    // The text assets go after the objects whose components refer to them.
    for (::TextAsset* asset : m_TextAssets)
        DeleteObject(asset);
    m_Frames.Stop();
    // These class-level references would keep the test's managed objects alive through the
    // collection below and show them to the next test.
    Game::RuntimeData::set_Tables(nullptr);
    Game::RuntimeData::set_ExtraTables(nullptr);
    Game::RuntimeData::set_PlayerData(nullptr);
    Game::RuntimeData::set_MessengerState(nullptr);
    Game::RuntimeData::set_PricesChanged(nullptr);
    Game::SaveFile::set_DigestKey(nullptr);
    SetDocumentsFolderProvider(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
    // Collected once the references are dropped, and finalized while the manager still exists; it
    // is deleted last.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    ScriptExceptionsAreFatal = true;
    DeleteObject(m_Manager);
}

Game::RuntimeData* GameTest::AddRuntimeData(const std::string& tables, const std::string& extraTables)
{
    auto* gameObject = Moxtar::New<OrvexEngine::GameObject>(u"Model"_s);
    m_Objects.push_back(gameObject->GetInstanceID());
    Game::RuntimeData* data = gameObject->AddComponent<Game::RuntimeData>();
    const auto textAsset = [this](const std::string& text) {
        auto* asset = static_cast<::TextAsset*>(
            CreateObjectOfClass(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetScript(text);
        // The fixture owns the native asset; the component receives the script object made for it.
        m_TextAssets.push_back(asset);
        return static_cast<OrvexEngine::TextAsset*>(GetOrCreateScriptObject(asset));
    };
    // Set before a frame runs, because the component reads its texts when it starts up.
    data->tablesText = textAsset(tables);
    data->extraTablesText = textAsset(extraTables);
    return data;
}

Game::RuntimeData* GameTest::StartModel()
{
    Game::RuntimeData* data = AddRuntimeData(ReadTableText("GameTables.json"), ReadTableText("MessengerTables.json"));
    // This one frame is the start-up, so the model is ready on return.
    Frame();
    return data;
}

std::filesystem::path GameTest::SavePath(const char* name) const
{
    // The name "A" gives A.sav in the Saves subfolder.
    return m_Folder / "Saves" / (std::string(name) + ".sav");
}

std::string GameTest::ReadSave(const char* name) const
{
    // A missing save reads as an empty string, the same as an empty file.
    std::ifstream stream(SavePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void GameTest::WriteSave(const char* name, const std::string& content) const
{
    // Opening a file for writing does not create its folder, and the game may not have saved yet.
    std::filesystem::create_directories(SavePath(name).parent_path());
    // Replaces earlier content; the temporary stream closes at the end of the statement, so the
    // file is complete on return.
    std::ofstream(SavePath(name), std::ios::binary) << content;
}
} // namespace GameTests
