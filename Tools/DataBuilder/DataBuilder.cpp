// orvex-databuild <source data folder> <output folder>
//
// Builds the player's data: creates the global managers with the engine's
// own classes, gives them the settings authored in the source folder and
// writes them into "mainData" in the output folder, followed by the first
// scene's game objects, with the script behaviour of the player's sample
// turntable on "Body"; its script asset goes into the first scene's shared
// assets, "sharedassets0.assets", followed by the animation clips described
// in Data/Animations (in name order), baked for playback, and the animator
// controllers described there (in name order), playing those clips, and the
// audio clips of the wave files in Data/Audio (in name order), whose samples
// go into "sharedassets0.assets.resS" as banks, and the game's two tables
// (Data/Tables) as text assets, which the run-time data component of the
// first scene's "RuntimeData" object reads at start-up. The built-in
// shaders (Data/BuiltinShaders), the default sprite material and the built-in
// font "Arial.ttf" (DejaVu Sans from fonts-dejavu-core, with its material and
// texture) and the default GUI skin with its generated textures go into the
// built-in resources file at the rows the player's table gives them; the shaders code asks for by name go into
// "mainData", entered in the shader name map.
#include "Classes/Sample/Turntable.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Tools/DataBuilder/AnimationClipText.h"
#include "Tools/DataBuilder/AnimatorControllerText.h"
#include "Tools/DataBuilder/AudioClipSource.h"
#include "Tools/DataBuilder/ProjectSettingsText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The scenes of the build, in build order.
constexpr const char* kFirstScenePath = "Assets/Scenes/First.scene";
constexpr const char* kSecondScenePath = "Assets/Scenes/Second.scene";
// The first scene's shared assets: the script assets its behaviours use.
constexpr const char* kFirstSceneSharedAssetsFileName = "sharedassets0.assets";
// The script assemblies the scripting manager opens: the engine's script
// classes and the player's own.
constexpr const char* kEngineAssemblyName = "OrvexEngine.dll";
// The speed the first scene gives the turntable on "Body", in degrees per second.
constexpr float kBodyTurnSpeed = 45.0f;

constexpr const char* kBuiltinResourcesFileName = "orvex default resources";
// The built-in shaders the engine loads by name from the built-in resources,
// with their local identifiers there.
struct BuiltinShaderFile
{
    const char* file;
    int64_t localIdentifier;
};
constexpr int64_t kSpriteShaderLocalIdentifier = 10753;
constexpr int64_t kFontShaderLocalIdentifier = 10101;
constexpr BuiltinShaderFile kBuiltinResourceShaders[] = {
    {"Internal-ErrorShader.shader", 17},
    {"Camera-DepthNormalTexture.shader", 62},
    {"Internal-CombineDepthNormals.shader", 65},
    {"Internal-BlitCopy.shader", 66},
    {"Internal-Clear.shader", 68},
    {"Font.shader", kFontShaderLocalIdentifier},
    {"Sprites-Default.shader", kSpriteShaderLocalIdentifier},
    {"Internal-GUITextureClip.shader", 9000},
    {"Internal-GUITextureClipText.shader", 9001},
};
// The default sprite material, over the sprite shader.
constexpr int64_t kSpriteMaterialLocalIdentifier = 10754;
// The built-in font "Arial.ttf": a dynamic font over the face of a free font
// file, with its material over "Font.shader" and its glyph texture.
constexpr int64_t kFontMaterialLocalIdentifier = 10100;
constexpr int64_t kFontLocalIdentifier = 10102;
constexpr int64_t kFontTextureLocalIdentifier = 10103;
constexpr int kBuiltinFontSize = 16;
// The default GUI skin: a script behaviour of the GUISkin script class, whose
// script asset is the row below, and its generated background textures.
constexpr int64_t kDefaultSkinLocalIdentifier = 11000;
constexpr int64_t kSkinScriptLocalIdentifier = 12001;
constexpr int kSkinTextureSize = 8;
// The skin's textures at 11001, 11002, ... in this order: a fill colour
// inside a darker one-texel frame, so that nine-slice borders show.
struct SkinTexture
{
    const char* name;
    uint8_t r, g, b;
};
constexpr SkinTexture kSkinTextures[] = {
    {"box", 60, 60, 66},
    {"button active", 40, 90, 160},
    {"button hover", 110, 110, 120},
    {"button on hover", 70, 130, 200},
    {"button on", 50, 110, 180},
    {"button", 88, 88, 96},
    {"horizontal scrollbar thumb", 120, 120, 128},
    {"horizontal scrollbar", 40, 40, 44},
    {"horizontalslider", 40, 40, 44},
    {"slider thumb active", 60, 120, 200},
    {"slider thumb", 140, 140, 148},
    {"slidert humb hover", 170, 170, 178},
    {"toggle active", 40, 90, 160},
    {"toggle hover", 110, 110, 120},
    {"toggle on hover", 70, 130, 200},
    {"toggle on", 50, 110, 180},
    {"toggle on active", 40, 90, 160},
    {"toggle", 88, 88, 96},
    {"vertical scrollbar thumb", 120, 120, 128},
    {"vertical scrollbar", 40, 40, 44},
    {"verticalslider", 40, 40, 44},
    {"window on", 72, 72, 80},
    {"window", 56, 56, 62},
    {"textfield", 24, 24, 28},
    {"textfield on", 30, 30, 40},
    {"textfield hover", 36, 36, 42},
};
static_assert(std::size(kSkinTextures) == 26);

// The built-in shaders found through the shader name map.
constexpr const char* kNamedShaderFiles[] = {"UI-Default.shader"};

// The whole text of a source file; false, with a message, when it cannot be read.
bool ReadSourceText(const std::filesystem::path& path, std::string& text)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        fprintf(stderr, "orvex-databuild: cannot read %s\n", path.c_str());
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

bool ReadTagsAndLayers(const std::filesystem::path& sourceFolder, TagsAndLayers& result)
{
    const std::filesystem::path path = sourceFolder / "ProjectSettings" / "Tags.txt";
    std::string text;
    if (!ReadSourceText(path, text))
        return false;
    std::string error;
    if (!ParseTagsAndLayers(text, result, error))
    {
        fprintf(stderr, "orvex-databuild: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

void ApplyTagsAndLayers(const TagsAndLayers& settings, TagManager& tagManager)
{
    for (size_t i = 0; i < settings.tags.size(); ++i)
        tagManager.RegisterTag(TagManager::kFirstUserTag + unsigned(i), settings.tags[i].c_str());
    for (const auto& [index, name] : settings.layers)
        tagManager.RegisterLayer(index, name.c_str());
}

// One manager of each global slot whose class this build has, in slot order,
// each in its slot of the manager context.
bool CreateGlobalManagers(const TagsAndLayers& settings, std::vector<Object*>& managers)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            fprintf(stderr, "orvex-databuild: the class %s cannot be created\n", ClassIDToName(classID));
            return false;
        }
        manager->Reset();
        // In its slot as in the player: the scene's script behaviour schedules
        // its first call through the delayed-call manager.
        SetManagerPtrInContext(slot, manager);
        if (classID == TagManager::kClassID)
            ApplyTagsAndLayers(settings, *static_cast<TagManager*>(manager));
        if (classID == BuildSettings::kClassID)
            static_cast<BuildSettings*>(manager)->scenes = {kFirstScenePath, kSecondScenePath};
        if (classID == MoxtarManager::kClassID)
        {
            // Awake here as in the player, so that the script assets find
            // their classes and behaviours take them.
            auto* scripting = static_cast<MoxtarManager*>(manager);
            scripting->SetAssemblyNames({kEngineAssemblyName, OrvexEngine::UI::kUIAssemblyName,
                                         Sample::kSampleAssemblyName, Game::kGameAssemblyName});
            scripting->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        managers.push_back(manager);
    }
    return true;
}

// A shader built from its text in the source folder; null, with a message,
// when the text cannot be read or builds nothing.
Shader* ReadBuiltinShader(const std::filesystem::path& sourceFolder, const char* file)
{
    const std::filesystem::path path = sourceFolder / "BuiltinShaders" / file;
    std::string text;
    if (!ReadSourceText(path, text))
        return nullptr;
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->Reset();
    shader->SetScript(text);
    if (!shader->IsSupported())
    {
        fprintf(stderr, "orvex-databuild: %s builds no usable shader\n", path.c_str());
        DeleteObject(shader);
        return nullptr;
    }
    return shader;
}

// The built-in font with its material and texture, added to the writer and
// to the objects; false, with a message, when the font file cannot be read.
bool AddBuiltinFont(Shader& fontShader, SerializedFileWriter& writer, std::vector<Object*>& objects)
{
    std::string data;
    if (!ReadSourceText(ORVEX_BUILTIN_FONT_FILE, data))
        return false;
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // A texel of alpha makes it a 2D texture the material can take; the font
    // sizes it when it loads.
    texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, -1);
    Material* material = Material::CreateMaterial(fontShader, 0);
    auto* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(material), static_cast<Object*>(texture)})
        object->SetName("Arial");
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    font->SetConvertCase(Font::kDynamicFont);
    // Set before the texture: the font has nothing to clear yet.
    font->SetFontNames({"Arial"});
    font->SetFontSize(kBuiltinFontSize);
    font->SetFontData(data.data(), data.size());
    font->SetTexture(PPtr<Texture>(texture));
    font->SetMaterial(PPtr<Material>(material));
    writer.AddObject(kFontMaterialLocalIdentifier, *material);
    writer.AddObject(kFontLocalIdentifier, *font);
    writer.AddObject(kFontTextureLocalIdentifier, *texture);
    objects.insert(objects.end(), {font, material, texture});
    return true;
}

Texture2D* MakeSkinTexture(const SkinTexture& row)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(kSkinTextureSize, kSkinTextureSize, kTexFormatRGBA32, 0, 1, -1);
    texture->SetName(row.name);
    uint8_t* texels = texture->GetTextureData()->GetData();
    for (int y = 0; y < kSkinTextureSize; ++y)
    {
        for (int x = 0; x < kSkinTextureSize; ++x)
        {
            const bool frame = x == 0 || y == 0 || x == kSkinTextureSize - 1 || y == kSkinTextureSize - 1;
            uint8_t* texel = texels + (y * kSkinTextureSize + x) * 4;
            texel[0] = frame ? row.r / 2 : row.r;
            texel[1] = frame ? row.g / 2 : row.g;
            texel[2] = frame ? row.b / 2 : row.b;
            texel[3] = 255;
        }
    }
    return texture;
}

// The native style of a skin slot: backgrounds by state, one-texel borders,
// padding, margins and light text.
void SetSkinStyle(OrvexEngine::GUISkin& skin, int slot, const std::vector<Texture2D*>& textures,
                  std::initializer_list<std::pair<int, const char*>> backgrounds)
{
    auto& style = *static_cast<GUIStyle*>(skin.GetSlot(slot)->m_NativePtr);
    for (auto [state, name] : backgrounds)
    {
        for (size_t i = 0; i < std::size(kSkinTextures); ++i)
        {
            if (strcmp(kSkinTextures[i].name, name) == 0)
                style.m_States[state].background = PPtr<Texture2D>(textures[i]);
        }
    }
    for (GUIStyleState& state : style.m_States)
        state.textColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
    if (backgrounds.size() > 0)
        style.m_Border = RectOffset{1, 1, 1, 1};
    style.m_Padding = RectOffset{4, 4, 2, 2};
    style.m_Margin = RectOffset{2, 2, 2, 2};
}

// The default skin and its textures, added to the writer and to the objects;
// false, with a message, when the script class is missing.
bool AddDefaultSkin(SerializedFileWriter& writer, std::vector<Object*>& objects)
{
    // The script asset first: the skin's behaviour refers to it.
    MoxtarScript* script = CreateMoxtarScriptForClass(FindScriptClass(kEngineAssemblyName, "OrvexEngine", "GUISkin"));
    auto* skin = script != nullptr ? OrvexEngine::ScriptableObject::CreateInstance<OrvexEngine::GUISkin>() : nullptr;
    auto* behaviour = skin != nullptr ? static_cast<MoxtarBehaviour*>(skin->GetCachedPtr()) : nullptr;
    if (behaviour == nullptr || static_cast<MoxtarScript*>(behaviour->GetScript()) != script)
    {
        fprintf(stderr, "orvex-databuild: the script class OrvexEngine.GUISkin is missing\n");
        return false;
    }
    behaviour->SetName("GameSkin");
    script->SetName("GUISkin");
    std::vector<Texture2D*> textures;
    for (size_t i = 0; i < std::size(kSkinTextures); ++i)
    {
        textures.push_back(MakeSkinTexture(kSkinTextures[i]));
        writer.AddObject(kDefaultSkinLocalIdentifier + 1 + int64_t(i), *textures.back());
        objects.push_back(textures.back());
    }
    skin->OnEnable();
    using S = GUIStyle;
    SetSkinStyle(*skin, 0, textures, {{S::kNormal, "box"}});
    SetSkinStyle(*skin, 1, textures,
                 {{S::kNormal, "button"},
                  {S::kHover, "button hover"},
                  {S::kActive, "button active"},
                  {S::kOnNormal, "button on"},
                  {S::kOnHover, "button on hover"},
                  {S::kOnActive, "button active"}});
    SetSkinStyle(*skin, 2, textures,
                 {{S::kNormal, "toggle"},
                  {S::kHover, "toggle hover"},
                  {S::kActive, "toggle active"},
                  {S::kOnNormal, "toggle on"},
                  {S::kOnHover, "toggle on hover"},
                  {S::kOnActive, "toggle on active"}});
    SetSkinStyle(*skin, 3, textures, {});
    for (int slot : {4, 5})
        SetSkinStyle(*skin, slot, textures,
                     {{S::kNormal, "textfield"},
                      {S::kHover, "textfield hover"},
                      {S::kFocused, "textfield on"},
                      {S::kOnNormal, "textfield on"}});
    SetSkinStyle(*skin, 6, textures, {{S::kNormal, "window"}, {S::kOnNormal, "window on"}});
    SetSkinStyle(*skin, 7, textures, {{S::kNormal, "horizontalslider"}});
    for (int slot : {8, 10})
        SetSkinStyle(
            *skin, slot, textures,
            {{S::kNormal, "slider thumb"}, {S::kHover, "slidert humb hover"}, {S::kActive, "slider thumb active"}});
    SetSkinStyle(*skin, 9, textures, {{S::kNormal, "verticalslider"}});
    SetSkinStyle(*skin, 11, textures, {{S::kNormal, "horizontal scrollbar"}});
    SetSkinStyle(*skin, 12, textures, {{S::kNormal, "horizontal scrollbar thumb"}});
    SetSkinStyle(*skin, 15, textures, {{S::kNormal, "vertical scrollbar"}});
    SetSkinStyle(*skin, 16, textures, {{S::kNormal, "vertical scrollbar thumb"}});
    for (int slot : {13, 14, 17, 18, 19})
        SetSkinStyle(*skin, slot, textures, {});
    writer.AddObject(kDefaultSkinLocalIdentifier, *behaviour);
    writer.AddObject(kSkinScriptLocalIdentifier, *script);
    objects.insert(objects.end(), {behaviour, script});
    return true;
}

// The files of Data/Animations with the extension, in name order.
std::vector<std::filesystem::path> SourceFiles(const std::filesystem::path& folder, const char* extension)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error))
    {
        if (entry.path().extension() == extension)
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Appends the clips of Data/Animations/*.clip to `clips` in name order, each
// named after its file and kept in `created`; false, with a message, when a
// description is not understood.
bool ReadAnimationClips(const std::filesystem::path& sourceFolder, std::vector<Object*>& clips,
                        std::vector<Object*>& created)
{
    for (const std::filesystem::path& path : SourceFiles(sourceFolder / "Animations", ".clip"))
    {
        std::string text;
        if (!ReadSourceText(path, text))
            return false;
        auto* clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        created.push_back(clip);
        clip->Reset();
        clip->SetName(path.stem().c_str());
        std::string problem;
        if (!BuildAnimationClip(text, *clip, problem))
        {
            fprintf(stderr, "orvex-databuild: %s: %s\n", path.c_str(), problem.c_str());
            return false;
        }
        clips.push_back(clip);
    }
    return true;
}

// Appends the controllers of Data/Animations/*.controller to `assets` in
// name order, each named after its file and kept in `created`, playing the
// clips among `assets`; false, with a message, when a description is not understood.
bool ReadAnimatorControllers(const std::filesystem::path& sourceFolder, std::vector<Object*>& assets,
                             std::vector<Object*>& created)
{
    std::vector<AnimationClip*> clips;
    for (Object* asset : assets)
    {
        if (asset->GetClassID() == AnimationClip::kClassID)
            clips.push_back(static_cast<AnimationClip*>(asset));
    }
    auto findClip = [&](const std::string& name) -> AnimationClip* {
        for (AnimationClip* clip : clips)
        {
            if (name == clip->GetName())
                return clip;
        }
        return nullptr;
    };
    for (const std::filesystem::path& path : SourceFiles(sourceFolder / "Animations", ".controller"))
    {
        std::string text;
        if (!ReadSourceText(path, text))
            return false;
        auto* controller = static_cast<AnimatorController*>(
            CreateObjectOfClass(AnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        created.push_back(controller);
        controller->Reset();
        controller->SetName(path.stem().c_str());
        std::string problem;
        if (!BuildAnimatorController(text, findClip, *controller, problem))
        {
            fprintf(stderr, "orvex-databuild: %s: %s\n", path.c_str(), problem.c_str());
            return false;
        }
        assets.push_back(controller);
    }
    return true;
}

// Appends the audio clips of Data/Audio/*.wav to `clips` in name order, each
// named after its file and kept in `created`, and writes their samples into
// the shared assets' resource file, one bank per clip, which their resources
// name; false, with a message, when a file is not understood or not written.
bool ReadAudioClips(const std::filesystem::path& sourceFolder, const std::filesystem::path& outputFolder,
                    std::vector<Object*>& clips, std::vector<Object*>& created)
{
    const std::string resourceFile = std::string(kFirstSceneSharedAssetsFileName) + ".resS";
    std::vector<uint8_t> resource;
    for (const std::filesystem::path& path : SourceFiles(sourceFolder / "Audio", ".wav"))
    {
        std::ifstream stream(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        AudioBankEntry entry;
        std::string problem;
        if (!stream || !ReadWaveSource(bytes, entry, problem))
        {
            fprintf(stderr, "orvex-databuild: %s: %s\n", path.c_str(), stream ? problem.c_str() : "cannot read");
            return false;
        }
        const std::vector<uint8_t> bank = WriteAudioBank({entry});
        if (bank.empty())
        {
            fprintf(stderr, "orvex-databuild: %s: the samples do not fit a bank\n", path.c_str());
            return false;
        }
        auto* clip =
            static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        created.push_back(clip);
        clip->SetName(path.stem().c_str());
        DescribeAudioClip(*clip, entry, resourceFile, resource.size(), bank.size());
        resource.insert(resource.end(), bank.begin(), bank.end());
        clips.push_back(clip);
    }
    if (resource.empty())
        return true;
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    const std::filesystem::path resourcePath = outputFolder / resourceFile;
    std::ofstream out(resourcePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(resource.data()), std::streamsize(resource.size()));
    if (!out.flush())
    {
        fprintf(stderr, "orvex-databuild: cannot write %s\n", resourcePath.c_str());
        return false;
    }
    printf("orvex-databuild: wrote %s with %zu bytes of samples\n", resourcePath.c_str(), resource.size());
    return true;
}

bool WriteFile(SerializedFileWriter& writer, const std::filesystem::path& outputFolder, const char* fileName,
               size_t objectCount)
{
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    const std::filesystem::path path = outputFolder / fileName;
    if (!writer.WriteToFile(path.c_str()))
    {
        fprintf(stderr, "orvex-databuild: cannot write %s\n", path.c_str());
        return false;
    }
    printf("orvex-databuild: wrote %s with %zu objects\n", path.c_str(), objectCount);
    return true;
}

bool WriteDataFile(const std::vector<Object*>& objects, const std::filesystem::path& outputFolder, const char* fileName)
{
    SerializedFileWriter writer;
    writer.AddObjects(objects);
    return WriteFile(writer, outputFolder, fileName, objects.size());
}

// "mainData" with the scene's references to the shared assets going to the
// first scene's shared-asset file, which is written first with the assets.
// Loading a scene gives its own objects fresh identities, so an asset stored
// among them would be copied away from the lists that hold it (the scripting
// manager's, for the script asset); from the shared assets it loads once.
// Its first object is the preload list that names the assets, to be loaded
// before the scene.
bool WriteFirstSceneFiles(const std::vector<Object*>& objects, const std::vector<Object*>& sharedAssets,
                          const std::filesystem::path& outputFolder)
{
    constexpr int64_t kPreloadLocalIdentifier = 1;
    auto* preload =
        static_cast<PreloadData*>(CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    for (Object* asset : sharedAssets)
        preload->m_Assets.push_back(PPtr<Object>(asset));
    SerializedFileWriter shared;
    shared.AddObject(kPreloadLocalIdentifier, *preload);
    SerializedFileWriter writer;
    for (size_t i = 0; i < sharedAssets.size(); ++i)
    {
        const int64_t localIdentifier = kPreloadLocalIdentifier + 1 + int64_t(i);
        shared.AddObject(localIdentifier, *sharedAssets[i]);
        writer.AddExternalObject(sharedAssets[i]->GetInstanceID(), kFirstSceneSharedAssetsFileName, localIdentifier);
    }
    const bool sharedWritten =
        WriteFile(shared, outputFolder, kFirstSceneSharedAssetsFileName, sharedAssets.size() + 1);
    DeleteObject(preload);
    if (!sharedWritten)
        return false;
    writer.AddObjects(objects);
    return WriteFile(writer, outputFolder, kMainDataFileName, objects.size());
}

// The built-in resources file: each built-in shader, the sprite material, the
// built-in font and the default GUI skin at their rows.
bool WriteBuiltinResources(const std::filesystem::path& sourceFolder, const std::filesystem::path& outputFolder)
{
    SerializedFileWriter writer;
    std::vector<Object*> objects;
    Shader* spriteShader = nullptr;
    Shader* fontShader = nullptr;
    bool built = true;
    for (const BuiltinShaderFile& row : kBuiltinResourceShaders)
    {
        Shader* shader = ReadBuiltinShader(sourceFolder, row.file);
        if (shader == nullptr)
        {
            built = false;
            break;
        }
        writer.AddObject(row.localIdentifier, *shader);
        objects.push_back(shader);
        if (row.localIdentifier == kSpriteShaderLocalIdentifier)
            spriteShader = shader;
        if (row.localIdentifier == kFontShaderLocalIdentifier)
            fontShader = shader;
    }
    if (built)
        built = AddBuiltinFont(*fontShader, writer, objects) && AddDefaultSkin(writer, objects);
    if (built)
    {
        Material* material = Material::CreateMaterial(*spriteShader, 0);
        material->SetName("Sprites-Default");
        writer.AddObject(kSpriteMaterialLocalIdentifier, *material);
        objects.push_back(material);
        built = WriteFile(writer, outputFolder, kBuiltinResourcesFileName, objects.size());
    }
    for (Object* object : objects)
        DeleteObject(object);
    return built;
}

// Reads the named shaders into the objects of the file and enters them in the
// shader name map among the managers.
bool AddNamedShaders(const std::filesystem::path& sourceFolder, const std::vector<Object*>& managers,
                     std::vector<Object*>& objects, std::vector<Object*>& created)
{
    ScriptMapper* mapper = nullptr;
    for (Object* manager : managers)
        if (manager->GetClassID() == ScriptMapper::kClassID)
            mapper = static_cast<ScriptMapper*>(manager);
    if (mapper == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the build has no shader name map\n");
        return false;
    }
    for (const char* file : kNamedShaderFiles)
    {
        Shader* shader = ReadBuiltinShader(sourceFolder, file);
        if (shader == nullptr)
            return false;
        created.push_back(shader);
        objects.push_back(shader);
        mapper->AddShader(PPtr<Shader>(shader), shader->GetName());
    }
    return true;
}

// A scene of a root with one child, transforms only. Answers the root.
GameObject& CreateScene(const char* rootName, const char* childName, std::vector<Object*>& objects)
{
    GameObject* root = CreateGameObject(rootName, "Transform", nullptr);
    GameObject* child = CreateGameObject(childName, "Transform", nullptr);
    child->GetTransform()->SetParent(root->GetTransform(), 0);
    for (GameObject* gameObject : {root, child})
        objects.insert(objects.end(), {gameObject, gameObject->GetTransform()});
    return *root;
}

// The script asset of the sample turntable, entered in the scripting manager's
// list (kept in `created`), and its behaviour on the game object with the
// scene's speed (added to the scene's objects). Answers the script asset;
// null, with a message, when the class is not in the program.
MoxtarScript* AddTurntable(GameObject& gameObject, std::vector<Object*>& objects, std::vector<Object*>& created)
{
    MoxtarScript* script =
        CreateMoxtarScriptForClass(FindScriptClass(Sample::kSampleAssemblyName, "Sample", "Turntable"));
    if (script == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the script class Sample.Turntable is missing\n");
        return nullptr;
    }
    script->SetName("Turntable");
    created.push_back(script);
    EngineString error;
    auto* behaviour = static_cast<MoxtarBehaviour*>(AddComponentByName(gameObject, "Turntable", &error));
    auto* turntable = behaviour != nullptr ? Moxtar::As<Sample::Turntable>(behaviour->GetInstance()) : nullptr;
    if (turntable == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the turntable cannot be added to %s: %s\n", gameObject.GetName(),
                error.c_str());
        return nullptr;
    }
    turntable->degreesPerSecond = kBodyTurnSpeed;
    objects.push_back(behaviour);
    return script;
}

// The game's two tables as text assets named after their files, added to
// the shared assets (and kept in `created`), the game tables first.
bool ReadGameTables(const std::filesystem::path& sourceFolder, std::vector<Object*>& sharedAssets,
                    std::vector<Object*>& created)
{
    for (const char* name : {"GameTables", "MessengerTables"})
    {
        std::string text;
        if (!ReadSourceText(sourceFolder / "Tables" / (std::string(name) + ".json"), text))
            return false;
        auto* asset =
            static_cast<TextAsset*>(CreateObjectOfClass(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        asset->SetScript(text);
        created.push_back(asset);
        sharedAssets.push_back(asset);
    }
    return true;
}

// A root object "RuntimeData" with the game's run-time data component, given
// the two table assets; its objects are added to the scene's. Answers the
// component's script asset, entered in the scripting manager's list (kept in
// `created`); null, with a message, when the class is not in the program.
MoxtarScript* AddRuntimeData(TextAsset& tables, TextAsset& messengerTables, GameObject*& gameObject,
                             std::vector<Object*>& objects, std::vector<Object*>& created)
{
    MoxtarScript* script = CreateMoxtarScriptForClass(FindScriptClass(Game::kGameAssemblyName, "", "RuntimeData"));
    if (script == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the script class RuntimeData is missing\n");
        return nullptr;
    }
    script->SetName("RuntimeData");
    created.push_back(script);
    gameObject = CreateGameObject("RuntimeData", "Transform", nullptr);
    objects.insert(objects.end(), {gameObject, gameObject->GetTransform()});
    EngineString error;
    auto* behaviour = static_cast<MoxtarBehaviour*>(AddComponentByName(*gameObject, "RuntimeData", &error));
    auto* data = behaviour != nullptr ? Moxtar::As<Game::RuntimeData>(behaviour->GetInstance()) : nullptr;
    if (data == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the run-time data cannot be added: %s\n", error.c_str());
        return nullptr;
    }
    data->tablesText = static_cast<OrvexEngine::TextAsset*>(GetOrCreateScriptObject(&tables));
    data->extraTablesText = static_cast<OrvexEngine::TextAsset*>(GetOrCreateScriptObject(&messengerTables));
    objects.push_back(behaviour);
    return script;
}

bool BuildPlayerData(const TagsAndLayers& settings, const std::filesystem::path& sourceFolder,
                     const std::filesystem::path& outputFolder)
{
    std::vector<Object*> managers;
    // The assets made for "mainData", deleted after the scene.
    std::vector<Object*> assets;
    bool built = CreateGlobalManagers(settings, managers);
    if (built)
    {
        // "mainData": the global managers, the named shaders and the first scene.
        std::vector<Object*> objects = managers;
        built = AddNamedShaders(sourceFolder, managers, objects, assets);
        if (built)
        {
            GameObject& first = CreateScene("Player", "Body", objects);
            GameObject& body = *first.GetTransform()->GetChild(0)->GetGameObjectPtr();
            MoxtarScript* turntable = AddTurntable(body, objects, assets);
            std::vector<Object*> sharedAssets = {turntable};
            built = turntable != nullptr && ReadAnimationClips(sourceFolder, sharedAssets, assets) &&
                    ReadAnimatorControllers(sourceFolder, sharedAssets, assets) &&
                    ReadAudioClips(sourceFolder, outputFolder, sharedAssets, assets) &&
                    ReadGameTables(sourceFolder, sharedAssets, assets);
            MoxtarScript* runtimeData = nullptr;
            GameObject* runtimeDataObject = nullptr;
            if (built)
            {
                const size_t tables = sharedAssets.size() - 2;
                runtimeData = AddRuntimeData(*static_cast<TextAsset*>(sharedAssets[tables]),
                                             *static_cast<TextAsset*>(sharedAssets[tables + 1]), runtimeDataObject,
                                             objects, assets);
                built = runtimeData != nullptr;
            }
            if (built)
            {
                sharedAssets.push_back(runtimeData);
                built = WriteFirstSceneFiles(objects, sharedAssets, outputFolder);
            }
            DestroyGameObjectHierarchy(first);
            if (runtimeDataObject != nullptr)
                DestroyGameObjectHierarchy(*runtimeDataObject);
        }
    }
    if (built)
    {
        // "level0": the scene of build index 1.
        std::vector<Object*> objects;
        GameObject& second = CreateScene("Level", "Ground", objects);
        built = WriteDataFile(objects, outputFolder, "level0");
        DestroyGameObjectHierarchy(second);
    }
    if (built)
        built = WriteBuiltinResources(sourceFolder, outputFolder);
    for (Object* object : assets)
        DeleteObject(object);
    for (Object* manager : managers)
        DeleteObject(manager);
    return built;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: orvex-databuild <source data folder> <output folder>\n");
        return 2;
    }
    TagsAndLayers settings;
    if (!ReadTagsAndLayers(argv[1], settings))
        return 1;

    InitializeRuntime();
    RegisterScripting();
    // The script runtime holds the script classes whose behaviours the scene stores.
    InitializeScriptRuntime("", "", argc, argv);
    CreatePathNamePersistentManager();
    const bool built = InitializeEngine() && BuildPlayerData(settings, argv[1], argv[2]);
    CleanupEngine();
    // The skin's shared error style lives in a static of its class; dropped,
    // it is freed by the last collection with its native style.
    OrvexEngine::GUISkin::s_ErrorStyle = nullptr;
    CleanupScriptRuntime();
    CleanupRuntime();
    return built ? 0 : 1;
}
