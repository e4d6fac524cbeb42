// orvex-databuild <source data folder> <output folder>
// orvex-databuild --fields <class>
//
// Builds the player's data: creates the global managers with the engine's
// own classes, gives them the settings authored in the source folder
// (ProjectSettings/Tags.txt and Assemblies.txt, when there are such) and writes them into
// "mainData" in the output folder, followed by the first scene; the game's
// content (the scenes, the resources and the assets they use) is built as
// ContentBuilder.h says. The built-in shaders (the engine's
// Data/BuiltinShaders), the default sprite material, the built-in font
// "Arial.ttf" (DejaVu Sans from fonts-dejavu-core, with its material and
// texture) and the default GUI skin with its generated textures go into the
// built-in resources file at the rows the player's table gives them, which
// is written first so that the content may refer to them; the shaders code
// asks for by name go into "mainData", entered in the shader name map.
//
// "--fields" prints the serialized fields of a class (a native class or a
// script class by its full name) with their types and default values, as a
// description names them.
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Tools/DataBuilder/ContentBuilder.h"
#include "Tools/DataBuilder/ProjectSettingsText.h"
#include "Tools/DataBuilder/SourceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
// The script assemblies the scripting manager opens: the engine's script
// classes (first, as the manager expects), the UI library's and the game's.
constexpr const char* kEngineAssemblyName = "OrvexEngine.dll";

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
    {"Internal-PrePassCollectShadows.shader", 64},
    {"Internal-CombineDepthNormals.shader", 65},
    {"Internal-BlitCopy.shader", 66},
    {"Internal-Clear.shader", 68},
    {"Internal-Flare.shader", 102},
    {"Internal-Halo.shader", 105},
    {"Font.shader", kFontShaderLocalIdentifier},
    {"Sprites-Default.shader", kSpriteShaderLocalIdentifier},
    {"Internal-GUITextureClip.shader", 9000},
    {"Internal-GUITextureClipText.shader", 9001},
    {"Internal-GUITexture.shader", 9002},
};
// The default sprite material, over the sprite shader.
constexpr int64_t kSpriteMaterialLocalIdentifier = 10754;
// "Soft.psd", the cookie of spot lights that have none: a round spot in an
// alpha texture, opaque in the middle, fading to nothing at its rim.
constexpr int64_t kSoftCookieLocalIdentifier = 10001;
constexpr int kSoftCookieSize = 32;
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
constexpr const char* kNamedShaderFiles[] = {"UI-Default.shader",
                                             "Internal-CubeBlur.shader",
                                             "Internal-CubeCopy.shader",
                                             "Internal-CubeBlend.shader",
                                             "Internal-DeferredShading.shader",
                                             "Internal-DeferredReflections.shader",
                                             "Internal-PrePassLighting.shader",
                                             "Internal-FogTest.shader"};
// The shaders the graphics settings give the deferred paths, among the named ones.
constexpr const char* kDeferredShadingShader = "Hidden/Internal-DeferredShading";
constexpr const char* kDeferredReflectionsShader = "Hidden/Internal-DeferredReflections";
constexpr const char* kLegacyDeferredShader = "Hidden/Internal-PrePassLighting";

// The whole text of a source file; false, with a message, when it cannot be read.
bool ReadSourceText(const std::filesystem::path& path, std::string& text)
{
    if (ReadTextFile(path, text))
        return true;
    fprintf(stderr, "orvex-databuild: cannot read %s\n", path.c_str());
    return false;
}

// What the source folder's ProjectSettings give the global managers.
struct ProjectSettings
{
    TagsAndLayers tagsAndLayers;
    // The script assemblies opened after the engine's, the UI library's and
    // the game's: those of test data's own behaviours.
    std::vector<std::string> assemblies;
};

// The text of ProjectSettings/<name>; empty when the folder has no such file.
bool ReadOptionalSettingsText(const std::filesystem::path& sourceFolder, const char* name, std::string& text)
{
    const std::filesystem::path path = sourceFolder / "ProjectSettings" / name;
    return !std::filesystem::exists(path) || ReadSourceText(path, text);
}

// Tags.txt (the user tags and layers) and Assemblies.txt (one assembly name
// a line), each when the folder has one.
bool ReadProjectSettings(const std::filesystem::path& sourceFolder, ProjectSettings& result)
{
    std::string tags;
    std::string assemblies;
    if (!ReadOptionalSettingsText(sourceFolder, "Tags.txt", tags) ||
        !ReadOptionalSettingsText(sourceFolder, "Assemblies.txt", assemblies))
        return false;
    std::string error;
    if (!ParseTagsAndLayers(tags, result.tagsAndLayers, error))
    {
        fprintf(stderr, "orvex-databuild: Tags.txt: %s\n", error.c_str());
        return false;
    }
    ParseSourceLines(assemblies, error, [&](const std::string& line, std::string&) {
        result.assemblies.push_back(line);
        return true;
    });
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
bool CreateGlobalManagers(const ProjectSettings& settings, std::vector<Object*>& managers)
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
        // In its slot as in the player: the scenes' script behaviours schedule
        // their first calls through the delayed-call manager.
        SetManagerPtrInContext(slot, manager);
        if (classID == TagManager::kClassID)
            ApplyTagsAndLayers(settings.tagsAndLayers, *static_cast<TagManager*>(manager));
        if (classID == MoxtarManager::kClassID)
        {
            // Awake here as in the player, so that the script assets find
            // their classes and behaviours take them.
            auto* scripting = static_cast<MoxtarManager*>(manager);
            std::vector<EngineString> assemblies{kEngineAssemblyName, OrvexEngine::UI::kUIAssemblyName,
                                                 Game::kGameAssemblyName};
            for (const std::string& name : settings.assemblies)
                assemblies.emplace_back(name.c_str());
            scripting->SetAssemblyNames(assemblies);
            scripting->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        managers.push_back(manager);
    }
    return true;
}

// A shader built from its text in the folder; null, with a message, when the
// text cannot be read or builds nothing.
Shader* ReadBuiltinShader(const std::filesystem::path& shaderFolder, const char* file)
{
    const std::filesystem::path path = shaderFolder / file;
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

Texture2D* MakeSoftCookie()
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(kSoftCookieSize, kSoftCookieSize, kTexFormatAlpha8, 0, 1, -1);
    texture->SetName("Soft");
    texture->GetWritableSettings().m_WrapMode = 1;
    uint8_t* texels = texture->GetTextureData()->GetData();
    const float middle = 0.5f * float(kSoftCookieSize - 1);
    for (int y = 0; y < kSoftCookieSize; ++y)
    {
        for (int x = 0; x < kSoftCookieSize; ++x)
        {
            const float distance = std::hypot(float(x) - middle, float(y) - middle) / middle;
            const float alpha = std::clamp(1.0f - distance, 0.0f, 1.0f);
            texels[y * kSoftCookieSize + x] = uint8_t(alpha * alpha * 255.0f + 0.5f);
        }
    }
    return texture;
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

// The deferred paths' light volumes at their rows of the built-in file: each
// holds the unit sphere (a point light scaled by its range) or, for the
// pyramid, the unit cone along +z (a spot light), with outward normals.
constexpr int64_t kIcosphereLocalIdentifier = 10211;
constexpr int64_t kIcosahedronLocalIdentifier = 10212;
constexpr int64_t kPyramidLocalIdentifier = 10213;
// The unit cube around the origin, which the deferred reflections scale to a
// probe's box.
constexpr int64_t kCubeLocalIdentifier = 10202;
// The icosahedron's and the once-subdivided icosphere's inner radius over
// their outer one.
constexpr float kIcosahedronInradius = 0.7947f;
constexpr float kIcosphereInradius = 0.9342f;

Vector3f UnitLength(const Vector3f& v)
{
    return v / Magnitude(v);
}

struct VolumeMesh
{
    std::vector<Vector3f> vertices;
    std::vector<uint32_t> triangles;
    // Empty: each vertex's direction from the origin.
    std::vector<Vector3f> normals;
};

VolumeMesh MakeIcosahedron()
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    VolumeMesh mesh;
    for (const Vector3f& v : {Vector3f(-1, t, 0), Vector3f(1, t, 0), Vector3f(-1, -t, 0), Vector3f(1, -t, 0),
                              Vector3f(0, -1, t), Vector3f(0, 1, t), Vector3f(0, -1, -t), Vector3f(0, 1, -t),
                              Vector3f(t, 0, -1), Vector3f(t, 0, 1), Vector3f(-t, 0, -1), Vector3f(-t, 0, 1)})
        mesh.vertices.push_back(UnitLength(v));
    mesh.triangles = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                      4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                      6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    return mesh;
}

// Each triangle split in four, the new corners on the unit sphere.
VolumeMesh Subdivide(const VolumeMesh& source)
{
    VolumeMesh mesh;
    mesh.vertices = source.vertices;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
    auto midpoint = [&](uint32_t a, uint32_t b) {
        const auto key = std::minmax(a, b);
        const auto [found, inserted] = midpoints.try_emplace(key, uint32_t(mesh.vertices.size()));
        if (inserted)
            mesh.vertices.push_back(UnitLength(mesh.vertices[a] + mesh.vertices[b]));
        return found->second;
    };
    for (size_t i = 0; i < source.triangles.size(); i += 3)
    {
        const uint32_t a = source.triangles[i], b = source.triangles[i + 1], c = source.triangles[i + 2];
        const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        for (uint32_t index : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca})
            mesh.triangles.push_back(index);
    }
    return mesh;
}

// The apex at the origin, the base square at z = 1 around the unit circle.
VolumeMesh MakePyramid()
{
    VolumeMesh mesh;
    mesh.vertices = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    mesh.triangles = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return mesh;
}

// Four corners per face, so that each face has its own normal; every
// triangle winds outwards.
VolumeMesh MakeCube()
{
    VolumeMesh mesh;
    const Vector3f x(0.5f, 0, 0), y(0, 0.5f, 0), z(0, 0, 0.5f);
    // Each face's normal n, with u x v = n.
    const Vector3f faces[6][3] = {{x, y, z}, {-x, z, y}, {y, z, x}, {-y, x, z}, {z, x, y}, {-z, y, x}};
    for (const auto& [n, u, v] : faces)
    {
        const uint32_t first = uint32_t(mesh.vertices.size());
        for (const Vector3f& corner : {n - u - v, n + u - v, n + u + v, n - u + v})
        {
            mesh.vertices.push_back(corner);
            mesh.normals.push_back(UnitLength(n));
        }
        for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.triangles.push_back(first + index);
    }
    return mesh;
}

void AddVolumeMesh(const VolumeMesh& shape, float scale, const char* name, int64_t localIdentifier,
                   SerializedFileWriter& writer, std::vector<Object*>& objects)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions, normals;
    for (const Vector3f& v : shape.vertices)
    {
        positions.push_back(v * scale);
        normals.push_back(Magnitude(v) > 0.0f ? UnitLength(v) : Vector3f(0, 0, -1));
    }
    if (!shape.normals.empty())
        normals = shape.normals;
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetTriangles(shape.triangles.data(), uint32_t(shape.triangles.size()), 0);
    mesh->RecalculateBounds();
    mesh->SetName(name);
    writer.AddObject(localIdentifier, *mesh);
    objects.push_back(mesh);
}

void AddLightVolumeMeshes(SerializedFileWriter& writer, std::vector<Object*>& objects)
{
    const VolumeMesh icosahedron = MakeIcosahedron();
    AddVolumeMesh(icosahedron, 1.0f / kIcosahedronInradius, "icosahedron", kIcosahedronLocalIdentifier, writer,
                  objects);
    AddVolumeMesh(Subdivide(icosahedron), 1.0f / kIcosphereInradius, "icosphere", kIcosphereLocalIdentifier, writer,
                  objects);
    AddVolumeMesh(MakePyramid(), 1.0f, "pyramid", kPyramidLocalIdentifier, writer, objects);
    AddVolumeMesh(MakeCube(), 1.0f, "Cube", kCubeLocalIdentifier, writer, objects);
}

// The built-in resources file: each built-in shader, the sprite material, the
// built-in font, the default GUI skin and the light and probe volumes at
// their rows.
bool WriteBuiltinResources(const std::filesystem::path& shaderFolder, const std::filesystem::path& outputFolder)
{
    SerializedFileWriter writer;
    std::vector<Object*> objects;
    Shader* spriteShader = nullptr;
    Shader* fontShader = nullptr;
    bool built = true;
    for (const BuiltinShaderFile& row : kBuiltinResourceShaders)
    {
        Shader* shader = ReadBuiltinShader(shaderFolder, row.file);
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
        AddLightVolumeMeshes(writer, objects);
        Texture2D* cookie = MakeSoftCookie();
        writer.AddObject(kSoftCookieLocalIdentifier, *cookie);
        objects.push_back(cookie);
    }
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

template<class T>
T* FindManager(const std::vector<Object*>& managers)
{
    for (Object* manager : managers)
    {
        if (manager->GetClassID() == T::kClassID)
            return static_cast<T*>(manager);
    }
    return nullptr;
}

// Reads the named shaders into the objects of the file and enters them in the
// shader name map among the managers.
bool AddNamedShaders(const std::filesystem::path& shaderFolder, const std::vector<Object*>& managers,
                     std::vector<Object*>& shaders)
{
    auto* mapper = FindManager<ScriptMapper>(managers);
    if (mapper == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the build has no shader name map\n");
        return false;
    }
    for (const char* file : kNamedShaderFiles)
    {
        Shader* shader = ReadBuiltinShader(shaderFolder, file);
        if (shader == nullptr)
            return false;
        shaders.push_back(shader);
        mapper->AddShader(PPtr<Shader>(shader), shader->GetName());
    }
    return true;
}

// Points the graphics settings' deferred path shaders at the named shaders.
bool SetDeferredPathShaders(const std::vector<Object*>& managers, const std::vector<Object*>& shaders)
{
    auto* settings = FindManager<GraphicsSettings>(managers);
    if (settings == nullptr)
    {
        fprintf(stderr, "orvex-databuild: the build has no graphics settings\n");
        return false;
    }
    auto setting = [&](const char* name) {
        BuiltinShaderSettings result;
        for (Object* object : shaders)
            if (std::strcmp(static_cast<Shader*>(object)->GetName(), name) == 0)
                result.m_Shader = static_cast<Shader*>(object);
        return result;
    };
    settings->SetDeferred(setting(kDeferredShadingShader));
    settings->SetDeferredReflections(setting(kDeferredReflectionsShader));
    settings->SetLegacyDeferred(setting(kLegacyDeferredShader));
    return true;
}

// The built-in file written, and the engine's graphics side started on it as
// in the player: the content's references to built-in objects resolve to
// it, and a new component takes its defaults from it (a sprite renderer the
// default sprite material).
bool PrepareBuiltinResources(const std::filesystem::path& outputFolder)
{
    if (!WriteBuiltinResources(ORVEX_BUILTIN_SHADERS_FOLDER, outputFolder))
        return false;
    RegisterBuiltinResourceFiles(outputFolder.string());
    InitializeEngineGraphics();
    return true;
}

bool BuildPlayerData(const ProjectSettings& settings, const std::filesystem::path& sourceFolder,
                     const std::filesystem::path& outputFolder)
{
    std::vector<Object*> managers;
    // The named shaders, made for "mainData".
    std::vector<Object*> shaders;
    bool built = CreateGlobalManagers(settings, managers) && PrepareBuiltinResources(outputFolder) &&
                 AddNamedShaders(ORVEX_BUILTIN_SHADERS_FOLDER, managers, shaders) &&
                 SetDeferredPathShaders(managers, shaders);
    auto* buildSettings = FindManager<BuildSettings>(managers);
    auto* resources = FindManager<ResourceManager>(managers);
    if (built && (buildSettings == nullptr || resources == nullptr))
    {
        fprintf(stderr, "orvex-databuild: the build has no build settings or resource manager\n");
        built = false;
    }
    if (built)
    {
        ContentBuilder content(sourceFolder);
        std::string error;
        built = content.Build(error);
        if (built)
        {
            for (const std::string& path : content.ScenePaths())
                buildSettings->scenes.emplace_back(path.c_str());
            std::vector<Object*> mainData = managers;
            mainData.insert(mainData.end(), shaders.begin(), shaders.end());
            built = content.Write(outputFolder, mainData, *resources, error);
        }
        if (!built)
            fprintf(stderr, "orvex-databuild: %s\n", error.c_str());
    }
    for (Object* shader : shaders)
        DeleteObject(shader);
    for (Object* manager : managers)
        DeleteObject(manager);
    return built;
}

// The fields of a class as a description sets them; false, with a message,
// for a name that is no class.
bool PrintFields(const char* name)
{
    std::vector<Object*> managers;
    bool printed = CreateGlobalManagers(ProjectSettings(), managers);
    if (printed)
    {
        ContentBuilder content(".");
        std::string fields;
        std::string error;
        printed = content.DescribeFields(name, fields, error);
        if (printed)
            printf("%s", fields.c_str());
        else
            fprintf(stderr, "orvex-databuild: %s\n", error.c_str());
    }
    for (Object* manager : managers)
        DeleteObject(manager);
    return printed;
}
} // namespace

int main(int argc, char** argv)
{
    const bool listFields = argc == 3 && strcmp(argv[1], "--fields") == 0;
    if (argc != 3)
    {
        fprintf(stderr, "usage: orvex-databuild <source data folder> <output folder>\n"
                        "       orvex-databuild --fields <class>\n");
        return 2;
    }
    ProjectSettings settings;
    if (!listFields && !ReadProjectSettings(argv[1], settings))
        return 1;

    PlayerStartupOnce();
    RegisterScripting();
    // The script runtime holds the script classes whose behaviours the scenes store.
    InitializeScriptRuntime("", "", argc, argv);
    CreatePathNamePersistentManager();
    bool done = InitializeEngine();
    if (done)
        done = listFields ? PrintFields(argv[2]) : BuildPlayerData(settings, argv[1], argv[2]);
    CleanupEngine();
    // The skin's shared error style lives in a static of its class; dropped,
    // it is freed by the last collection with its native style.
    OrvexEngine::GUISkin::s_ErrorStyle = nullptr;
    CleanupScriptRuntime();
    PlayerFinalCleanup();
    return done ? 0 : 1;
}
