/*
 * Turns a folder of text descriptions, sounds and fonts into engine objects and writes them as the
 * player's data files. Build makes the scenes first, and a reference met while setting a field
 * builds the asset it names through GetAsset, so assets are made on demand and once each; the
 * Resources folder and the sprite atlases follow. Write then gives each asset a file and a local
 * identifier, and writes the scenes, the prefabs and the sound samples from that layout. Game
 * objects stay inactive from creation to destruction except while Write copies them, and
 * m_ActiveFlags keeps the flag each one is stored with. Functions that can fail return false or
 * null with a message in error, and the first failure ends the build. The destructor releases what
 * m_ActiveFlags and m_Created list, so whatever is made has to be put in one of them.
 */
#include "Tools/DataBuilder/ContentBuilder.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Tools/AudioBank/AudioBankWriter.h"
#include "Tools/DataBuilder/AnimationClipText.h"
#include "Tools/DataBuilder/AnimatorControllerText.h"
#include "Tools/DataBuilder/AudioClipSource.h"
#include "Tools/DataBuilder/MeshSource.h"
#include "Tools/DataBuilder/PlaceholderAssets.h"
#include "Tools/DataBuilder/SerializedFields.h"
#include "Tools/DataBuilder/SourceText.h"
#include "Tools/DataBuilder/SpriteAtlas.h"
#include "Tools/DataBuilder/TableReferences.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>

namespace
{
constexpr const char* kSceneListFile = "ProjectSettings/Scenes.txt";
constexpr const char* kResourcesFolder = "Resources";
// The game's tables and the rules for the ids they name (TableReferences.h).
constexpr const char* kTablesFolder = "Tables";
constexpr const char* kTableReferencesFile = "References.txt";
constexpr const char* kFirstSharedAssetsFileName = "sharedassets0.assets";
// Identifier 1 of each sharedassets file is its preload object; the assets in the first such file
// therefore start at 2, both in LayOutFiles and in WriteScene.
constexpr int64_t kPreloadLocalIdentifier = 1;

// What GetAsset and BuildResources accept. An extension added here without a branch of its own in
// BuildSharedAsset becomes a TextAsset, as .json and .txt do.
const std::vector<std::string> kAssetExtensions = {".prefab", ".sprite", ".texture", ".rendertexture",
                                                   ".sound",  ".wav",    ".clip",    ".controller",
                                                   ".mesh",   ".font",   ".json",    ".txt"};
// Where a font description's file name is looked for when it is no absolute path.
constexpr const char* kSystemFontFolder = "/usr/share/fonts";
constexpr int kDefaultFontSize = 16;

std::string Located(const std::string& file, int line, const std::string& problem)
{
    return file + ":" + std::to_string(line) + ": " + problem;
}

// The files below the folder, as paths relative to `base`, in name order.
std::vector<std::string> FilesBelow(const std::filesystem::path& base, const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    // The error code overloads keep a missing folder from throwing: the loop does not start and
    // the list stays empty, so a project without a Resources folder still builds.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_regular_file())
            paths.push_back(std::filesystem::relative(it->path(), base).generic_string());
    }
    // Directory iteration has no defined order. Sorting keeps the build order, and with it the
    // local identifiers in the written files, the same from one run to the next.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Makes an object named after the file's stem, so "Resources/Icons/Sword.sprite" gives "Sword".
// The caller has to add it to m_Created, or nothing deletes it.
template<class T>
T* NewAsset(const std::string& path)
{
    auto* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    object->SetName(std::filesystem::path(path).stem().c_str());
    return object;
}

// Every reference an object's fields hold, in visit order.
class ReferenceCollector final : public GenerateIDFunctor
{
public:
    explicit ReferenceCollector(std::vector<InstanceID>& found) : m_Found(found) {}
    // Returning the same ID makes the remapping change nothing, so the walk only reads the object.
    InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t) override
    {
        if (instanceID != 0)
            m_Found.push_back(instanceID);
        return instanceID;
    }

private:
    std::vector<InstanceID>& m_Found;
};

// Runs the object's own serialization through a remapper whose functor records the IDs it is
// shown, so no class needs code of its own to list its references. An ID held by two fields is
// listed twice.
std::vector<InstanceID> DirectReferences(Object& object)
{
    std::vector<InstanceID> found;
    ReferenceCollector collector(found);
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&collector);
    object.VirtualSerialize(remapper);
    return found;
}

// Text that is a number from end to end is a layer index: "5" gives 5, and "40" fails without
// being tried as a name. Anything else, such as "5x", which stops the number early, or a number
// too large for an int, is looked up as a layer name.
bool ParseLayer(const std::string& text, int& layer)
{
    auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), layer);
    if (problem == std::errc() && stop == text.data() + text.size())
        return layer >= 0 && layer < 32;
    layer = GetTagManager()->NameToLayer(text.c_str());
    return layer != -1;
}

// The resource manager looks paths up with their ASCII capitals lowered.
std::string LowerASCII(std::string text)
{
    // Bytes outside A to Z, those of UTF-8 letters included, pass unchanged, and no locale is
    // consulted.
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool WriteFile(SerializedFileWriter& writer, const std::filesystem::path& path, size_t objectCount, std::string& error)
{
    if (!writer.WriteToFile(path.c_str()))
    {
        error = "cannot write " + path.string();
        return false;
    }
    printf("orvex-databuild: wrote %s with %zu objects\n", path.c_str(), objectCount);
    return true;
}
} // namespace

// The Transform is added at once, so a description that lists a Transform claims this one in
// AddComponent instead of asking for a second. The caller has to enter the object in
// m_ActiveFlags, from which the destructor finds it.
GameObject* CreateInactiveGameObject(const char* name)
{
    GameObject* gameObject = CreateGameObjectWithHideFlags(name, false, 0, nullptr);
    AddComponentWithRequirements(*gameObject, Transform::kClassID, nullptr, nullptr);
    return gameObject;
}

// A created object whose fields are still to be set. The description is a pointer into the lists
// given to BuildDescription, so those must neither move nor change until the fields are in.
struct ContentBuilder::PendingComponent
{
    Object* component;
    const ComponentDescription* description;
};

ContentBuilder::ContentBuilder(std::filesystem::path sourceFolder) : m_SourceFolder(std::move(sourceFolder)) {}

ContentBuilder::~ContentBuilder()
{
    // Roots are collected before any is destroyed: m_ActiveFlags lists children too, and
    // destroying a hierarchy inside the loop would leave later entries pointing at dead objects.
    // After a build that failed before its objects were linked, each of them has no parent and
    // counts as a root.
    std::vector<GameObject*> roots;
    for (auto& [gameObject, active] : m_ActiveFlags)
    {
        gameObject->SetSelfActiveInternal(false);
        if (gameObject->GetTransform() == nullptr || gameObject->GetTransform()->GetParent() == nullptr)
            roots.push_back(gameObject);
    }
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
    // Assets, scene settings and scripts. Game objects and their components are not entered in
    // m_Created; they went with their roots.
    for (Object* object : m_Created)
        DeleteObject(object);
}

bool ContentBuilder::CheckTables(std::string& error) const
{
    const std::filesystem::path tables = m_SourceFolder / kTablesFolder;
    const std::filesystem::path rulesFile = tables / kTableReferencesFile;
    // The rules are optional: with no rules file the tables are not checked and the build goes on.
    if (!std::filesystem::exists(rulesFile))
        return true;
    std::string rules;
    if (!ReadTextFile(rulesFile, rules))
    {
        error = rulesFile.lexically_relative(m_SourceFolder).generic_string() + ": cannot be read";
        return false;
    }
    std::set<std::string> resources;
    const std::filesystem::path resourceFolder = m_SourceFolder / kResourcesFolder;
    // Names are kept as the game would ask for them: relative to the Resources folder, without
    // extension and lowered, so "Icons/Sword.sprite" is stored as "icons/sword". The lookup below
    // lowers its path in the same way.
    for (const std::string& path : FilesBelow(resourceFolder, resourceFolder))
        resources.insert(LowerASCII(std::filesystem::path(path).replace_extension().generic_string()));
    TableSource source;
    // Table names are file names: nothing outside the tables' folder is read.
    source.readTable = [&](const std::string& table, std::string& text) {
        return std::filesystem::path(table).filename() == table && ReadTextFile(tables / table, text);
    };
    source.isResource = [&](const std::string& path) { return resources.contains(LowerASCII(path)); };
    if (CheckTableReferences(rules, source, error))
        return true;
    // The message arrives relative to the tables' folder; the prefix makes it relative to the
    // source folder, like the other messages.
    error = std::string(kTablesFolder) + "/" + error;
    return false;
}

bool ContentBuilder::Build(std::string& error)
{
    if (!CheckTables(error))
        return false;
    // Controllers name their clips by stem and not by path, so the whole index has to exist before
    // the first asset is built.
    for (const std::string& path : FilesBelow(m_SourceFolder, m_SourceFolder))
    {
        if (!path.ends_with(".clip"))
            continue;
        const std::string name = std::filesystem::path(path).stem().string();
        // "A/Run.clip" and "B/Run.clip" would both answer to Run. The second one is refused, with
        // the path of the first in the message.
        if (!m_ClipFiles.emplace(name, path).second)
        {
            error = path + ": another clip is named " + name + " (" + m_ClipFiles[name] + ")";
            return false;
        }
    }
    std::vector<std::string> paths;
    if (!ReadSceneList(paths, error))
        return false;
    for (const std::string& path : paths)
    {
        std::vector<ObjectDescription> roots;
        std::vector<ComponentDescription> settings;
        BuiltDescription built;
        RealtimeGIDescription realtimeGI;
        // The order matters. The GI block is taken out of the settings before BuildDescription
        // turns each block left there into an engine object, and it is applied afterwards, because
        // its renderers are looked up by path among the built objects.
        if (!ReadDescription(path, roots, error, &settings) || !TakeRealtimeGI(path, settings, realtimeGI, error) ||
            !BuildDescription(
                path, roots, settings, built, [] {}, error) ||
            !ApplyRealtimeGI(realtimeGI, built, error))
            return false;
        // The object list is copied, so this has to follow ApplyRealtimeGI, which may still add
        // lightmap settings and light probes to it.
        m_Scenes.push_back({path, built.objects, realtimeGI});
    }
    // Runs after the scenes; an asset that a scene has already pulled in is found again and only
    // gains its resource path.
    if (!BuildResources(error))
        return false;
    // Packing waits until no further asset can be built. Until then a packed sprite is an object
    // without image data, but its instance ID is final, so references to it can already be stored.
    PackSprites();
    return true;
}

void ContentBuilder::PackSprites()
{
    // One atlas (or more, when one page does not hold them) per folder and filter.
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < m_PackedSprites.size(); ++i)
    {
        const PackedSprite& packed = m_PackedSprites[i];
        const std::string folder = std::filesystem::path(packed.path).parent_path().generic_string();
        // A point-filtered "Art/UI/Cursor.sprite" goes to the group "Art/UI point" and its smooth
        // neighbours to "Art/UI", because a texture has one filter for all that is drawn from it.
        groups[folder + (packed.image.pointFilter ? " point" : "")].push_back(i);
    }
    for (const auto& [group, members] : groups)
    {
        std::vector<const PlaceholderImage*> images;
        for (size_t i : members)
            images.push_back(&m_PackedSprites[i].image);
        const AtlasLayout layout = PackAtlas(images);
        std::vector<Texture2D*> pages;
        for (size_t page = 0; page < layout.pages.size(); ++page)
        {
            // The first page is "Art/UI atlas" and the second "Art/UI atlas 2". The name is also
            // the key in m_Assets, where the other keys are file paths.
            const std::string name = group + " atlas" + (page > 0 ? " " + std::to_string(page + 1) : "");
            auto* texture = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->SetName(name.c_str());
            m_Created.push_back(texture);
            FillAtlasTexture(layout, int(page), images, *texture);
            pages.push_back(texture);
            // An asset of its own, which the sprites refer to; no file holds it.
            Asset atlas;
            atlas.objects.push_back(texture);
            auto entry = m_Assets.emplace(name, std::move(atlas)).first;
            m_AssetOrder.push_back(name);
            // m_AssetOfObject keeps the entry's address, so m_Assets has to be a container that
            // does not move its elements when more are added.
            m_AssetOfObject[texture->GetInstanceID()] = &entry->second;
        }
        for (size_t member = 0; member < members.size(); ++member)
        {
            // Two indices are in play: regions are numbered by position in the group, sprites by
            // position in m_PackedSprites. For a group with members 2 and 5, region 1 belongs to
            // m_PackedSprites[5].
            const PackedSprite& packed = m_PackedSprites[members[member]];
            const AtlasLayout::Region& region = layout.regions[member];
            Texture2D& atlas = *pages[size_t(region.page)];
            DescribePlaceholderSprite(packed.image, atlas, *packed.sprite);
            MoveSpriteIntoAtlas(region, atlas, *packed.sprite);
        }
    }
}

// Gives the texture of a packed sprite for fields that want a texture and not a sprite. It is made
// on the first request and shared by later ones; a path that is no packed sprite gives null, which
// is not an error.
Texture2D* ContentBuilder::OwnTextureOfPackedSprite(const std::string& path)
{
    for (PackedSprite& packed : m_PackedSprites)
    {
        if (packed.path != path)
            continue;
        if (packed.ownTexture == nullptr)
        {
            packed.ownTexture = NewAsset<Texture2D>(path);
            m_Created.push_back(packed.ownTexture);
            FillPlaceholderTexture(packed.image, *packed.ownTexture);
            // The sprite's asset has to be registered by now, since at() throws otherwise;
            // ResolveReference sees to that by calling GetAsset first. Joining the asset's objects
            // gives the texture a place in the shared assets file.
            Asset& asset = m_Assets.at(path);
            asset.objects.push_back(packed.ownTexture);
            m_AssetOfObject[packed.ownTexture->GetInstanceID()] = &asset;
        }
        return packed.ownTexture;
    }
    return nullptr;
}

bool ContentBuilder::DescribeFields(const std::string& className, std::string& fields, std::string& error)
{
    Object* object = nullptr;
    const int classID = ClassNameToID(className.c_str());
    // A class that is no component can be made by itself. A component needs a game object to sit
    // on, and an unknown native name may still be a script class, so both go through AddComponent,
    // which also words the error when neither fits.
    if (classID != -1 && !IsDerivedFrom(classID, Component::kClassID))
    {
        object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
        {
            error = className + " cannot be made";
            return false;
        }
        object->Reset();
        m_Created.push_back(object);
    }
    else
    {
        GameObject* holder = CreateInactiveGameObject("Fields");
        m_ActiveFlags.emplace_back(holder, false);
        std::set<Object*> claimed;
        ComponentDescription description;
        description.className = className;
        if (!AddComponent(*holder, description, claimed, object, error))
            return false;
    }
    SerializedFields described(*object);
    if (!described.IsReadable())
    {
        error = "the fields of " + className + " cannot be read one by one";
        return false;
    }
    fields = described.Describe();
    return true;
}

std::vector<std::string> ContentBuilder::ScenePaths() const
{
    // In the order of the scene list, which is also the index WriteScene numbers its files by.
    std::vector<std::string> paths;
    for (const Scene& scene : m_Scenes)
        paths.push_back(scene.path);
    return paths;
}

// The order of the entries counts: the first scene is written into the main data file and the
// others become level0, level1 and so on.
bool ContentBuilder::ReadSceneList(std::vector<std::string>& paths, std::string& error)
{
    std::string text;
    if (!ReadTextFile(m_SourceFolder / kSceneListFile, text))
    {
        error = std::string(kSceneListFile) + ": cannot be read; it lists the scenes of the build";
        return false;
    }
    const bool parsed = ParseSourceLines(text, error, [&](const std::string& line, std::string& problem) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // The path is the rest of the line, so it may hold spaces: "scene Levels/Main Hall.scene".
        const std::string path = RestOfLine(words);
        if (keyword != "scene" || !path.ends_with(".scene"))
            problem = "an entry is scene <path of a .scene file>";
        else
            paths.push_back(path);
        return problem.empty();
    });
    if (!parsed)
        error = std::string(kSceneListFile) + ": " + error;
    else if (paths.empty())
        error = std::string(kSceneListFile) + ": the build needs a scene";
    return parsed && !paths.empty();
}

// Unlike the other folders, where an asset is built because something refers to it, this one is
// built whole, since the game may ask for its contents by name at run time. For the same reason a
// file of unknown kind is an error and is not skipped.
bool ContentBuilder::BuildResources(std::string& error)
{
    const std::filesystem::path folder = m_SourceFolder / kResourcesFolder;
    // Paths are relative to the source folder and not to Resources, so they are the same keys that
    // references in descriptions use and an asset is not built twice.
    for (const std::string& path : FilesBelow(m_SourceFolder, folder))
    {
        const std::filesystem::path file(path);
        if (std::find(kAssetExtensions.begin(), kAssetExtensions.end(), file.extension().string()) ==
            kAssetExtensions.end())
        {
            error = path + ": not an asset (" + file.extension().string() + ")";
            return false;
        }
        if (GetAsset(path, error) == nullptr)
            return false;
        // "Resources/Icons/Sword.sprite" becomes "Icons/Sword"; FillResources lowers the capitals.
        // A path set here is what makes an asset loadable by name.
        const std::filesystem::path resource =
            std::filesystem::relative(m_SourceFolder / file, folder).replace_extension();
        m_Assets[path].resourcePath = resource.generic_string();
    }
    return true;
}

// Returns the asset at the path, building it on the first request. Building may call back into
// this method for the assets that one refers to, so it has to cope with being entered again at any
// depth.
const ContentBuilder::Asset* ContentBuilder::GetAsset(const std::string& path, std::string& error)
{
    if (auto found = m_Assets.find(path); found != m_Assets.end())
        return &found->second;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (std::find(kAssetExtensions.begin(), kAssetExtensions.end(), extension) == kAssetExtensions.end())
    {
        error = path + ": not an asset" + (extension == ".scene" ? " (a scene is not referred to)" : "");
        return nullptr;
    }
    // Catches a loop of references, such as a clip whose key names a controller that plays the
    // clip. Prefabs may refer to themselves and to each other, because a prefab is in m_Assets
    // before its fields are set and the lookup above finds it.
    if (!m_Building.insert(path).second)
    {
        error = path + ": refers to itself while it is built";
        return nullptr;
    }
    Asset asset;
    const bool built = BuildAsset(path, asset, error);
    // Removed on failure as well, before the result is looked at.
    m_Building.erase(path);
    if (!built)
        return nullptr;
    // A prefab has already registered itself from within BuildAsset. The emplace then adds
    // nothing, the empty local asset is dropped, and entry is the prefab's own.
    auto [entry, added] = m_Assets.emplace(path, std::move(asset));
    if (added)
    {
        m_AssetOrder.push_back(path);
        for (Object* object : entry->second.objects)
            m_AssetOfObject[object->GetInstanceID()] = &entry->second;
    }
    return &entry->second;
}

bool ContentBuilder::BuildAsset(const std::string& path, Asset& asset, std::string& error)
{
    // Prefabs go through BuildDescription like scenes and register themselves; the other kinds are
    // read as one text and fill the asset, which GetAsset registers afterwards.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".prefab")
    {
        std::vector<ObjectDescription> roots;
        if (!ReadDescription(path, roots, error))
            return false;
        // The root becomes objects[0], the object that stands for the prefab in references and in
        // the resource manager, so there has to be exactly one.
        if (roots.size() != 1)
        {
            error = path + ": a prefab describes one root object";
            return false;
        }
        BuiltDescription built;
        // Registered before its fields are set, so that they may refer to the prefab itself.
        return BuildDescription(
            path, roots, {}, built,
            [&] {
                // The list is copied, so it has to be complete at this point: the callback runs
                // when every object and component exists and before the first field is set.
                Asset prefab;
                prefab.isPrefab = true;
                prefab.objects = built.objects;
                auto entry = m_Assets.emplace(path, std::move(prefab)).first;
                m_AssetOrder.push_back(path);
                for (Object* object : entry->second.objects)
                    m_AssetOfObject[object->GetInstanceID()] = &entry->second;
            },
            error);
    }
    std::string text;
    if (!ReadTextFile(m_SourceFolder / path, text))
    {
        error = path + ": cannot be read";
        return false;
    }
    return BuildSharedAsset(path, text, asset, error);
}

// Fills the asset with its main object first, because clips and controllers take objects[0] from
// the assets they name. Apart from a font's, objects enter m_Created as soon as they are made, so
// a later failure does not leak them.
bool ContentBuilder::BuildSharedAsset(const std::string& path, const std::string& text, Asset& asset,
                                      std::string& error)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    std::string problem;
    if (extension == ".sprite" || extension == ".texture")
    {
        PlaceholderImage image;
        if (!ParsePlaceholderImage(text, extension == ".sprite", image, problem))
        {
            error = path + ": " + problem;
            return false;
        }
        if (extension == ".sprite" && FitsAtlas(image))
        {
            // Drawn from its folder's atlas, made once every asset is built.
            auto* sprite = NewAsset<Sprite>(path);
            m_Created.push_back(sprite);
            asset.objects.push_back(sprite);
            // The parsed image is kept beside the sprite because both later steps need it:
            // PackSprites draws it into an atlas, and OwnTextureOfPackedSprite may draw it into a
            // texture of its own.
            m_PackedSprites.push_back({path, image, sprite});
            return true;
        }
        auto* texture = NewAsset<Texture2D>(path);
        m_Created.push_back(texture);
        FillPlaceholderTexture(image, *texture);
        if (extension == ".sprite")
        {
            auto* sprite = NewAsset<Sprite>(path);
            m_Created.push_back(sprite);
            DescribePlaceholderSprite(image, *texture, *sprite);
            // Ahead of the texture, so that the sprite is the main object.
            asset.objects.push_back(sprite);
        }
        asset.objects.push_back(texture);
        return true;
    }
    if (extension == ".rendertexture")
    {
        auto* texture = NewAsset<RenderTexture>(path);
        m_Created.push_back(texture);
        asset.objects.push_back(texture);
        if (!BuildRenderTexture(text, *texture, problem))
            error = path + ": " + problem;
        // Success is read from the message, here and for meshes, clips and controllers, so their
        // builders have to leave one whenever they return false.
        return problem.empty();
    }
    if (extension == ".sound" || extension == ".wav")
    {
        // A .wav file is used byte for byte. For a .sound file these bytes are its description,
        // and GenerateWaveFile puts the generated wave in their place, so from here on both kinds
        // take the same path.
        std::vector<uint8_t> wave(text.begin(), text.end());
        if (extension == ".sound" && !GenerateWaveFile(text, wave, problem))
        {
            error = path + ": " + problem;
            return false;
        }
        return BuildAudioClip(path, wave, asset, error);
    }
    if (extension == ".mesh")
    {
        auto* mesh = NewAsset<Mesh>(path);
        m_Created.push_back(mesh);
        asset.objects.push_back(mesh);
        if (!BuildMeshFromText(text, *mesh, problem))
            error = path + ": " + problem;
        return problem.empty();
    }
    if (extension == ".font")
        return BuildFont(path, text, asset, error);
    if (extension == ".clip")
    {
        // A reference curve's key names an asset; its main object is the key's.
        auto findAsset = [&](const std::string& keyPath, std::string& keyProblem) -> Object* {
            // The key's asset may be built from within this call, while the clip itself is still
            // marked as being built; that mark is what stops a clip that names itself.
            const Asset* key = GetAsset(keyPath, keyProblem);
            return key != nullptr ? key->objects[0] : nullptr;
        };
        auto* clip = NewAsset<AnimationClip>(path);
        m_Created.push_back(clip);
        asset.objects.push_back(clip);
        if (!BuildAnimationClip(text, findAsset, *clip, problem))
            error = path + ": " + problem;
        return problem.empty();
    }
    if (extension == ".controller")
    {
        // The lookup can only answer with null, so the reason a clip failed to build is kept here
        // and added in parentheses to the controller's message.
        std::string clipError;
        auto findClip = [&](const std::string& name) -> AnimationClip* {
            auto file = m_ClipFiles.find(name);
            const Asset* clip = file != m_ClipFiles.end() ? GetAsset(file->second, clipError) : nullptr;
            // The cast holds because m_ClipFiles lists .clip files alone, and the main object of
            // one is its AnimationClip.
            return clip != nullptr ? static_cast<AnimationClip*>(clip->objects[0]) : nullptr;
        };
        auto* controller = NewAsset<AnimatorController>(path);
        m_Created.push_back(controller);
        asset.objects.push_back(controller);
        if (!BuildAnimatorController(text, findClip, *controller, problem))
            error = path + ": " + problem + (clipError.empty() ? std::string() : " (" + clipError + ")");
        return problem.empty();
    }
    auto* textAsset = NewAsset<TextAsset>(path);
    m_Created.push_back(textAsset);
    textAsset->SetScript(text);
    asset.objects.push_back(textAsset);
    return true;
}

// Makes a dynamic font with the whole font file inside it, and the material and texture it draws
// with. The description has lines of two kinds, "file" and "size"; when one is repeated, the last
// counts.
bool ContentBuilder::BuildFont(const std::string& path, const std::string& text, Asset& asset, std::string& error)
{
    std::filesystem::path file;
    int size = kDefaultFontSize;
    const bool parsed = ParseSourceLines(text, error, [&](const std::string& line, std::string& problem) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "file")
            file = RestOfLine(words);
        else if (key != "size" || !(words >> size) || size < 1)
        {
            problem = "expected \"file <font file>\" or \"size <points>\"";
            return false;
        }
        return true;
    });
    if (!parsed)
    {
        error = path + ": " + error;
        return false;
    }
    // "truetype/Title.ttf" is looked for as /usr/share/fonts/truetype/Title.ttf, while an absolute
    // path is taken as it stands.
    if (file.is_relative())
        file = kSystemFontFolder / file;
    std::string data;
    if (file.empty() || !ReadTextFile(file, data))
    {
        error = path + ": the font file " + file.string() + " cannot be read";
        return false;
    }
    Shader* shader = nullptr;
    // The row is found by name, and reading its object loads the shader. The dynamic_cast leaves
    // null if the object is of another class, which is reported like a missing one.
    for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        if (std::strcmp(row.name, "Font.shader") == 0)
            shader = dynamic_cast<Shader*>(PPtrToObject(row.instanceID));
    if (shader == nullptr)
    {
        error = path + ": the built-in Font.shader cannot be loaded";
        return false;
    }
    // A texel of alpha makes it a 2D texture the material can take; the font
    // sizes it when it loads.
    auto* texture = NewAsset<Texture2D>(path);
    texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, -1);
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetName(texture->GetName());
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    auto* font = NewAsset<Font>(path);
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontNames({font->GetName()});
    font->SetFontSize(size);
    // The file's bytes are stored in the font asset, which is why its data is read in full here.
    font->SetFontData(data.data(), data.size());
    font->SetTexture(PPtr<Texture>(texture));
    font->SetMaterial(PPtr<Material>(material));
    // The font comes first as the main object. Nothing between the creation of these three and
    // this loop returns early, so none of them can miss being entered in m_Created.
    for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(material), static_cast<Object*>(texture)})
    {
        m_Created.push_back(object);
        asset.objects.push_back(object);
    }
    return true;
}

// Each line of the description sets one serialized field of the texture. The values are applied
// once at the end, and only when every line was accepted.
bool ContentBuilder::BuildRenderTexture(const std::string& text, RenderTexture& texture, std::string& error)
{
    SerializedFields fields(texture);
    // A render texture refers to nothing.
    const ObjectReferenceResolver noReferences = [](const ObjectReferenceText&, std::string_view, InstanceID&,
                                                    std::string& problem) {
        problem = "a render texture refers to nothing";
        return false;
    };
    // Only whole lines count as comments here, so a comment mark within a field's value remains
    // part of the value.
    const bool parsed = ParseSourceLines(
        text, error,
        [&](const std::string& line, std::string& problem) { return fields.Set(line, noReferences, problem); },
        SourceComments::kWholeLines);
    if (parsed)
        fields.Apply();
    return parsed;
}

bool ContentBuilder::BuildAudioClip(const std::string& path, const std::vector<uint8_t>& wave, Asset& asset,
                                    std::string& error)
{
    AudioBankEntry entry;
    std::string problem;
    if (!ReadWaveSource(wave, entry, problem))
    {
        error = path + ": " + problem;
        return false;
    }
    // The bank holds this one sound, which matches the sub-sound index 0 the clip is given. An
    // empty result is how the bank writer reports failure.
    const std::vector<uint8_t> bank = WriteAudioBank({entry});
    if (bank.empty())
    {
        error = path + ": the samples do not fit a bank";
        return false;
    }
    auto* clip = NewAsset<AudioClip>(path);
    m_Created.push_back(clip);
    // The offset is the length of the sample data so far, so this has to come before the insert
    // below. With a first bank of 1000 bytes at offset 0, the second clip gets offset 1000. The
    // file is named after the first shared assets file, where LayOutFiles puts the clips.
    DescribeAudioClip(*clip, entry, std::string(kFirstSharedAssetsFileName) + ".resS", m_AudioResource.size(),
                      bank.size());
    m_AudioResource.insert(m_AudioResource.end(), bank.begin(), bank.end());
    asset.objects.push_back(clip);
    return true;
}

// Reads a scene or prefab and replaces each copied prefab in it by a full description, so the
// callers see a plain tree. Settings blocks are wanted for scenes alone; for prefabs the pointer
// is null.
bool ContentBuilder::ReadDescription(const std::string& path, std::vector<ObjectDescription>& roots, std::string& error,
                                     std::vector<ComponentDescription>* settings)
{
    std::string text;
    if (!ReadTextFile(m_SourceFolder / path, text))
    {
        error = path + ": cannot be read";
        return false;
    }
    if (!ParseDescription(text, roots, error, settings))
    {
        error = path + ": " + error;
        return false;
    }
    // The file is noted before copies are resolved: after merging, one tree holds parts of several
    // files, and an error has to name the one its line is in.
    for (ObjectDescription& root : roots)
        SetDescriptionFile(root, path);
    if (settings != nullptr)
    {
        for (ComponentDescription& block : *settings)
            SetDescriptionFile(block, path);
    }
    // Marks the file for as long as its copies are being resolved, the only step that reads other
    // descriptions. A prefab that copies itself, directly or by way of another, meets its own mark
    // here instead of recursing without end.
    if (!m_Reading.insert(path).second)
    {
        error = path + ": copies itself";
        return false;
    }
    bool resolved = true;
    // The root's path is a copy of its name: resolving a copy moves the
    // root's description, its name with it.
    for (ObjectDescription& root : roots)
        resolved = resolved && ResolveCopies(path, root, std::string(root.name), error);
    // The mark goes even after a failure, and once it is gone the same prefab may be copied again,
    // as when two siblings copy it.
    m_Reading.erase(path);
    return resolved;
}

// Replaces a copying object by the prefab it names with its own lines merged on top, and goes down
// into the children of any other. objectPath is the object's place in the file being read, such as
// "Level/Enemy".
bool ContentBuilder::ResolveCopies(const std::string& file, ObjectDescription& object, const std::string& objectPath,
                                   std::string& error)
{
    if (!object.copyOf.empty())
    {
        if (!object.copyOf.ends_with(".prefab"))
        {
            error = Located(object.file, object.line, "copy names a .prefab, not " + object.copyOf);
            return false;
        }
        std::vector<ObjectDescription> source;
        // The prefab comes back with its own copies already resolved, so only the parts added here
        // are left to do.
        if (!ReadDescription(object.copyOf, source, error))
            return false;
        if (source.size() != 1)
        {
            error = object.copyOf + ": a prefab describes one root object";
            return false;
        }
        ObjectDescription copy = std::move(source[0]);
        // References within the prefab start at its root's name. Copied to "Level/Boss", a
        // reference to "Enemy/Gun" has to become "Level/Boss/Gun". This comes before the renaming
        // below, because copy.name is still the old prefix.
        RebaseReferences(copy, copy.name, objectPath);
        copy.name = object.name;
        copy.line = object.line;
        // The rest of the object, its own components and children, is laid over the copy. The name
        // and line are read above because the object is empty after this move.
        ObjectDescription additions = std::move(object);
        additions.copyOf.clear();
        // Added children may be copies too. They are resolved under this file's paths before the
        // merge, so that whole descriptions are merged.
        for (ObjectDescription& child : additions.children)
        {
            if (!ResolveCopies(file, child, objectPath + "/" + child.name, error))
                return false;
        }
        MergeDescription(copy, additions);
        object = std::move(copy);
        return true;
    }
    for (ObjectDescription& child : object.children)
    {
        if (!ResolveCopies(file, child, objectPath + "/" + child.name, error))
            return false;
    }
    return true;
}

// Builds the objects of one file in four steps: create all of them, register them, set their
// fields, then link children to parents. Fields wait until every object exists, since a field may
// refer to an object further down in the file.
template<class Register>
bool ContentBuilder::BuildDescription(const std::string& file, const std::vector<ObjectDescription>& roots,
                                      const std::vector<ComponentDescription>& settings, BuiltDescription& built,
                                      Register registerObjects, std::string& error)
{
    built.file = file;
    std::vector<PendingComponent> pending;
    // Pairs of child and parent in the order of the description. They are linked only after the
    // Transform fields are applied, so until then each object stands alone and is found by its
    // path and not through the hierarchy.
    std::vector<std::pair<GameObject*, GameObject*>> parents;
    for (const ComponentDescription& block : settings)
    {
        Object* manager = CreateSceneSettings(block, error);
        if (manager == nullptr)
            return false;
        built.objects.push_back(manager);
        pending.push_back({manager, &block});
    }
    for (const ObjectDescription& root : roots)
    {
        if (!CreateObject(root, root.name, built, pending, parents, nullptr, error))
            return false;
    }
    registerObjects();
    const ObjectReferenceResolver resolver = [&](const ObjectReferenceText& reference, std::string_view typeName,
                                                 InstanceID& target, std::string& problem) {
        return ResolveReference(built, reference, typeName, target, problem);
    };
    for (const PendingComponent& entry : pending)
    {
        // Skipped before the readability test, so a class whose fields cannot be set one by one is
        // still usable when its description sets none.
        if (entry.description->fields.empty())
            continue;
        // Set takes one line at a time, and Apply puts the values into the object once all its
        // lines were accepted.
        SerializedFields fields(*entry.component);
        if (!fields.IsReadable())
        {
            error = Located(entry.description->file, entry.description->line,
                            "the fields of " + entry.description->className + " cannot be set one by one");
            return false;
        }
        for (const FieldLine& field : entry.description->fields)
        {
            std::string problem;
            if (!fields.Set(field.text, resolver, problem))
            {
                error = Located(field.file, field.line, problem);
                return false;
            }
        }
        fields.Apply();
    }
    // Sibling order is the order of the description; local placements stay.
    for (auto [child, parent] : parents)
        child->GetTransform()->SetParent(parent->GetTransform(), kDisableTransformMessage);
    return true;
}

// Takes the realtime GI block out of a scene's settings and parses it. A scene without one
// succeeds and leaves the description empty, which ApplyRealtimeGI takes as nothing to do.
bool ContentBuilder::TakeRealtimeGI(const std::string& path, std::vector<ComponentDescription>& settings,
                                    RealtimeGIDescription& realtimeGI, std::string& error)
{
    auto block = std::find_if(settings.begin(), settings.end(), [](const ComponentDescription& candidate) {
        return candidate.className == kRealtimeGIBlockName;
    });
    if (block == settings.end())
        return true;
    // Parsed before the erase, which ends the life of the block the iterator points to.
    const bool parsed = ParseRealtimeGI(*block, path, realtimeGI, error);
    settings.erase(block);
    return parsed;
}

bool ContentBuilder::ApplyRealtimeGI(const RealtimeGIDescription& realtimeGI, BuiltDescription& built,
                                     std::string& error)
{
    if (realtimeGI.systems.empty() && realtimeGI.probes.empty())
        return true;
    // The mapping lives in the scene's LightmapSettings. When the description sets none, one is
    // made and put in front, where the described settings stand too.
    auto found = std::find_if(built.objects.begin(), built.objects.end(),
                              [](Object* object) { return object->GetClassID() == LightmapSettings::kClassID; });
    LightmapSettings* settings = nullptr;
    if (found != built.objects.end())
        settings = static_cast<LightmapSettings*>(*found);
    else
    {
        settings = static_cast<LightmapSettings*>(CreateSceneSettings({"LightmapSettings", {}, built.file, 0}, error));
        built.objects.insert(built.objects.begin(), settings);
    }
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // Read before the mapping grows: the system atlases of this scene are numbered from 0 and have
    // to follow those already there. With two present, atlas 1 of the description becomes index 3.
    const int firstAtlas = int(mapping.GetSystemAtlases().size());
    std::vector<InstanceID> renderers;
    for (const RealtimeGISystem& system : realtimeGI.systems)
    {
        // Every system gets an entry, 0 when it names no renderer, so that renderers[i] belongs to
        // systems[i] when the mapping is filled.
        renderers.push_back(InstanceID(0));
        if (system.rendererPath.empty())
            continue;
        auto object = built.byPath.find(system.rendererPath);
        Component* renderer =
            object != built.byPath.end() ? object->second->FindComponentOfClass(ClassID::Renderer) : nullptr;
        if (renderer == nullptr)
        {
            error = built.file + ": RealtimeGI: no renderer at '" + system.rendererPath + "'";
            return false;
        }
        // The index is stored as 16 bits, and it has to be the same shifted number that the
        // mapping uses for the atlas.
        static_cast<Renderer*>(renderer)->SetDynamicLightmapIndex(uint16_t(firstAtlas + system.atlas));
        renderers.back() = renderer->GetInstanceID();
    }
    AddRealtimeGIToMapping(realtimeGI, renderers, mapping);
    if (!realtimeGI.probes.empty())
    {
        // The scene's light probes: one probe set of every probe, lit by the
        // GI kit, with no baked lighting.
        auto* probes = static_cast<LightProbes*>(
            CreateObjectOfClass(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        probes->SetName("Realtime Light Probes");
        m_Created.push_back(probes);
        LightProbeData& data = probes->GetData();
        for (const GIKit::ProbePosition& probe : realtimeGI.probes)
            data.m_Positions.push_back(Vector3f(probe.position[0], probe.position[1], probe.position[2]));
        // One set with the scene's hash that starts at probe 0 and covers them all.
        data.m_ProbeSets.push_back({realtimeGI.probeSetHash, 0, int32_t(realtimeGI.probes.size())});
        // One entry for each probe, to keep the array as long as the positions.
        probes->GetBakedCoefficients().resize(realtimeGI.probes.size());
        settings->SetLightProbesReference(PPtr<LightProbes>(probes));
        // Referring to the probes is not enough to store them; they are written because they are
        // in the scene's object list.
        built.objects.push_back(probes);
    }
    return true;
}

Object* ContentBuilder::CreateSceneSettings(const ComponentDescription& description, std::string& error)
{
    const int classID = ClassNameToID(description.className.c_str());
    // Only classes derived from LevelGameManager are let through, because these blocks become
    // objects of the scene file itself. The fields are set later, together with those of the
    // components.
    if (classID == -1 || !IsDerivedFrom(classID, ClassID::LevelGameManager))
    {
        error = Located(description.file, description.line,
                        description.className + " is no scene settings class (a scene's own manager, such as "
                                                "LightmapSettings)");
        return nullptr;
    }
    Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->Reset();
    m_Created.push_back(manager);
    return manager;
}

// Creates one object with its components, then its children, depth first. It sets neither field
// values nor parents: it appends both to the caller's lists for BuildDescription to finish.
bool ContentBuilder::CreateObject(const ObjectDescription& description, const std::string& objectPath,
                                  BuiltDescription& built, std::vector<PendingComponent>& pending,
                                  std::vector<std::pair<GameObject*, GameObject*>>& parents, GameObject* parent,
                                  std::string& error)
{
    // Inactive while it is built: no script wakes, and the flag is the stored one only.
    GameObject* gameObject = CreateInactiveGameObject(description.name.c_str());
    // The flag the object will be stored with, active when the description does not say. The
    // object itself remains inactive.
    m_ActiveFlags.emplace_back(gameObject, description.active.value_or(true));
    // The key is the path of names from the root, such as "Canvas/Panel/Button", the form in which
    // scene references and GI renderer paths name an object.
    built.byPath.emplace(objectPath, gameObject);
    if (parent == nullptr)
        built.roots.push_back(gameObject);
    else
        parents.emplace_back(gameObject, parent);
    if (!description.layer.empty())
    {
        int layer = 0;
        if (!ParseLayer(description.layer, layer))
        {
            error = Located(description.file, description.line, "no layer '" + description.layer + "'");
            return false;
        }
        gameObject->SetLayer(layer);
    }
    if (!description.tag.empty())
    {
        const int tag = GetTagManager()->StringToTag(description.tag.c_str());
        if (tag == -1)
        {
            error = Located(description.file, description.line, "no tag '" + description.tag + "'");
            return false;
        }
        gameObject->SetTag(uint16_t(tag));
    }
    // Kept for each object: the components that a line of its description already speaks for.
    std::set<Object*> claimed;
    for (const ComponentDescription& line : description.components)
    {
        Object* component = nullptr;
        std::string problem;
        if (!AddComponent(*gameObject, line, claimed, component, problem))
        {
            error = Located(line.file, line.line, problem);
            return false;
        }
        // Holds the address of a line in the description, not a copy.
        pending.push_back({component, &line});
    }
    // The game object goes in ahead of its components and children. For a prefab, which has no
    // settings blocks, this makes the root objects[0], as ResolveReference and FillResources
    // expect.
    built.objects.push_back(gameObject);
    // Goes over the components the object really has and not over those described, so that the
    // Transform and any component brought in as a requirement are written too.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        built.objects.push_back(component);
        // A behaviour brought along by another adds its script too.
        if (component->GetClassID() == MoxtarBehaviour::kClassID)
            ScriptAssetFor(static_cast<MoxtarBehaviour*>(component)->GetScriptClass());
    }
    for (const ObjectDescription& child : description.children)
    {
        if (!CreateObject(child, objectPath + "/" + child.name, built, pending, parents, gameObject, error))
            return false;
    }
    return true;
}

// Finds or adds the component for one description line. A name that is no native class is looked
// up as a script class and added as a MoxtarBehaviour carrying that class.
bool ContentBuilder::AddComponent(GameObject& gameObject, const ComponentDescription& description,
                                  std::set<Object*>& claimed, Object*& component, std::string& problem)
{
    const std::string& name = description.className;
    int classID = ClassNameToID(name.c_str());
    ScriptClass* klass = nullptr;
    if (classID == -1)
    {
        // "Game.UI.Panel" is split at its last dot into the namespace "Game.UI" and the class
        // "Panel"; a name without a dot has an empty namespace.
        const size_t dot = name.rfind('.');
        const std::string nameSpace = dot == std::string::npos ? std::string() : name.substr(0, dot);
        const std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
        klass = GetMoxtarManager()->FindClassInAssemblies(nameSpace.c_str(), className.c_str());
        if (klass == nullptr)
        {
            problem = "no component class " + name + " (a native class, or a script class by its full name)";
            return false;
        }
        classID = MoxtarBehaviour::kClassID;
    }
    else if (!IsDerivedFrom(classID, Component::kClassID))
    {
        problem = name + " is not a component";
        return false;
    }
    // A component that is already there and not yet claimed is taken before a new one is added. A
    // line for a component that an earlier one required therefore describes that one, while a
    // second AudioSource line finds the first claimed and adds another.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* candidate = gameObject.GetComponentAtIndex(i);
        // All script components share one native class, so these are told apart by their script
        // class.
        const bool same = klass != nullptr ? candidate->GetClassID() == MoxtarBehaviour::kClassID &&
                                                 static_cast<MoxtarBehaviour*>(candidate)->GetScriptClass() == klass
                                           : candidate->GetClassID() == classID;
        if (same && claimed.insert(candidate).second)
        {
            component = candidate;
            return true;
        }
    }
    if (klass != nullptr)
        ScriptAssetFor(klass);
    EngineString refusal;
    component = AddComponentWithRequirements(gameObject, classID, ToBridge(klass), &refusal);
    if (component == nullptr)
    {
        problem = name + " cannot be added: " + std::string(refusal.c_str());
        return false;
    }
    claimed.insert(component);
    return true;
}

// Gives the script object of a class and, when it belongs to this build, records it once for
// writing. A null class gives null, so callers may pass on what a behaviour reports.
MoxtarScript* ContentBuilder::ScriptAssetFor(ScriptClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (auto found = m_Scripts.find(klass); found != m_Scripts.end())
        return found->second;
    // One of another file (the built-in one's) stays there; a component
    // added from code may have made one already.
    MoxtarScript* script = FindMoxtarScriptByClass(klass);
    // Returned without being recorded: it must neither be written again nor deleted by this
    // builder.
    if (script != nullptr && script->IsPersistent())
        return script;
    if (script == nullptr)
        script = CreateMoxtarScriptForClass(klass);
    script->SetName(ScriptClassName(klass));
    m_Scripts.emplace(klass, script);
    // The order of first use, which decides the script's identifier in the shared assets file. The
    // set of IDs beside it lets ExternalReferences recognise scripts, which have no entry in
    // m_AssetOfObject.
    m_ScriptOrder.push_back(script);
    m_ScriptIDs.insert(script->GetInstanceID());
    m_Created.push_back(script);
    return script;
}

// Finds the object a reference means among built-in resources, the objects of the same file, or an
// asset. The last two gather candidates, of which the first that fits the field's type wins, so
// the order in which they are added decides.
bool ContentBuilder::ResolveReference(const BuiltDescription& built, const ObjectReferenceText& reference,
                                      std::string_view typeName, InstanceID& target, std::string& error)
{
    std::vector<Object*> candidates;
    if (reference.form == ObjectReferenceText::kBuiltin)
    {
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        {
            // A name alone may not settle it: a row whose class does not suit the field is passed
            // over and the search goes on.
            if (reference.name != row.name || !ClassFitsReferenceType(row.classID, typeName))
                continue;
            // Loaded, so that a script field reading it back finds its script object.
            if (PPtrToObject(row.instanceID) == nullptr)
            {
                error = "the built-in " + reference.name + " cannot be loaded";
                return false;
            }
            target = row.instanceID;
            return true;
        }
        error = "no built-in object " + reference.name + " that fits " + std::string(typeName);
        return false;
    }
    if (reference.form == ObjectReferenceText::kSceneObject)
    {
        auto found = built.byPath.find(reference.name);
        if (found == built.byPath.end())
        {
            error = "no object " + reference.name + " in " + built.file;
            return false;
        }
        GameObject* gameObject = found->second;
        // The game object and then its components, so a Transform field can name an object by path
        // and receive that object's Transform.
        candidates.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            candidates.push_back(gameObject->GetComponentAtIndex(i));
    }
    else
    {
        // Builds the asset if this is its first mention. That may set the fields of other objects,
        // and so come back to this method, before it returns.
        const Asset* asset = GetAsset(reference.name, error);
        if (asset == nullptr)
            return false;
        // Only the root and its own components can be meant; objects deeper in the prefab are not
        // offered.
        if (asset->isPrefab)
        {
            auto* root = static_cast<GameObject*>(asset->objects[0]);
            candidates.push_back(root);
            for (int i = 0; i < root->GetComponentCount(); ++i)
                candidates.push_back(root->GetComponentAtIndex(i));
        }
        else
            candidates = asset->objects;
        // A texture of a sprite drawn from an atlas is the sprite's own image,
        // made when something asks for it.
        if (ClassFitsReferenceType(Texture2D::kClassID, typeName))
        {
            // candidates is a copy, so the texture is added to it even though it has joined the
            // asset's own list. On later requests it stands there twice, which does not change the
            // object picked.
            if (Texture2D* own = OwnTextureOfPackedSprite(reference.name))
                candidates.push_back(own);
        }
    }
    for (Object* candidate : candidates)
    {
        if (ObjectFitsReferenceType(*candidate, typeName))
        {
            target = candidate->GetInstanceID();
            return true;
        }
    }
    // Lists the classes that were on offer, so that the message shows why none of them suited the
    // field.
    std::string held;
    for (Object* candidate : candidates)
        held += std::string(held.empty() ? "" : ", ") + GetObjectClassName(*candidate);
    error = reference.name + " holds nothing that fits " + std::string(typeName) + " (it holds " + held + ")";
    return false;
}

// Adds to found the assets and scripts that the objects refer to, each once and in the order met.
// It goes on through the contents of prefabs, but not through other assets: the texture behind a
// sprite is not listed on the sprite's account.
void ContentBuilder::CollectExternalReferences(const std::vector<Object*>& objects, std::set<const Asset*>& visited,
                                               std::vector<InstanceID>& found)
{
    std::set<InstanceID> own;
    for (Object* object : objects)
        own.insert(object->GetInstanceID());
    for (Object* object : objects)
    {
        for (InstanceID id : DirectReferences(*object))
        {
            // References among the objects themselves are internal and left out. The linear search
            // keeps found free of repeats without losing its order.
            if (own.contains(id) || std::find(found.begin(), found.end(), id) != found.end())
                continue;
            auto asset = m_AssetOfObject.find(id);
            // Whatever is neither an asset nor a script of this build, a built-in resource for
            // example, is left out.
            if (asset == m_AssetOfObject.end() && !m_ScriptIDs.contains(id))
                continue;
            found.push_back(id);
            // Each prefab is entered once, which also ends the recursion when two prefabs refer to
            // each other.
            if (asset != m_AssetOfObject.end() && asset->second->isPrefab && visited.insert(asset->second).second)
                CollectExternalReferences(asset->second->objects, visited, found);
        }
    }
}

std::vector<InstanceID> ContentBuilder::ExternalReferences(const std::vector<Object*>& objects)
{
    std::set<const Asset*> visited;
    std::vector<InstanceID> found;
    CollectExternalReferences(objects, visited, found);
    // Scripts are moved to the front and both halves keep their order: sprite, script A, sound,
    // script B becomes script A, script B, sprite, sound.
    std::stable_partition(found.begin(), found.end(), [&](InstanceID id) { return m_ScriptIDs.contains(id); });
    return found;
}

void ContentBuilder::FillResources(ResourceManager& resources)
{
    for (const std::string& path : m_AssetOrder)
    {
        const Asset& asset = m_Assets.at(path);
        // A prefab is its root; a sprite is the sprite and, where it has one
        // of its own, its texture.
        if (!asset.resourcePath.empty())
        {
            // Several objects of one asset go in under the same path, lowered: "Icons/Sword" is
            // entered as "icons/sword". The other objects of a prefab are reached through its
            // root.
            for (size_t i = 0; i < (asset.isPrefab ? 1 : asset.objects.size()); ++i)
                resources.AddResource(LowerASCII(asset.resourcePath), PPtr<Object>(asset.objects[i]));
        }
        // Done for every prefab, whether or not it has a resource path, since one outside the
        // Resources folder can still be referred to.
        if (asset.isPrefab)
        {
            ResourceManager::Dependency dependency;
            dependency.m_Object = PPtr<Object>(asset.objects[0]);
            for (InstanceID id : ExternalReferences(asset.objects))
                dependency.m_Dependencies.push_back(PPtr<Object>(id));
            resources.AddDependency(std::move(dependency));
        }
    }
}

// Decides for every script and asset which file it goes to and under which identifier. It has to
// run after Build, when no object is added any more, and before any file is written, because each
// file refers to the others by these numbers.
ContentBuilder::FileLayout ContentBuilder::LayOutFiles() const
{
    FileLayout layout;
    // Scripts come first, then the assets in the order they were registered; the objects of
    // prefabs go to a file of their own.
    layout.sharedAssets.assign(m_ScriptOrder.begin(), m_ScriptOrder.end());
    for (const std::string& path : m_AssetOrder)
    {
        const Asset& asset = m_Assets.at(path);
        std::vector<Object*>& into = asset.isPrefab ? layout.prefabObjects : layout.sharedAssets;
        into.insert(into.end(), asset.objects.begin(), asset.objects.end());
    }
    // With two scripts and a sprite, the scripts get identifiers 2 and 3 and the sprite 4.
    // WriteScene repeats this sum when it adds the objects, so both have to change together.
    for (size_t i = 0; i < layout.sharedAssets.size(); ++i)
        layout.locations[layout.sharedAssets[i]->GetInstanceID()] = {kFirstSharedAssetsFileName,
                                                                     kPreloadLocalIdentifier + 1 + int64_t(i)};
    // Counted from 1, as this file has no preload object. Write hands the same list in the same
    // order to AddObjects, and the numbers given there have to agree with these.
    for (size_t i = 0; i < layout.prefabObjects.size(); ++i)
        layout.locations[layout.prefabObjects[i]->GetInstanceID()] = {kResourcesFileName, 1 + int64_t(i)};
    return layout;
}

// Tells the writer where every object kept in another file is to be found, whether or not this
// file refers to it. Those that live in the file itself are passed over, as they are added to it
// directly.
void ContentBuilder::FileLayout::AddExternals(SerializedFileWriter& writer, const std::string& file) const
{
    for (const auto& [id, location] : locations)
    {
        if (file != location.file)
            writer.AddExternalObject(id, location.file, location.localIdentifier);
    }
}

// Writes the two files of one scene, its shared assets and the scene itself, and then its GI data.
bool ContentBuilder::WriteScene(size_t index, const FileLayout& layout, const std::filesystem::path& outputFolder,
                                const std::vector<Object*>& mainDataObjects, std::string& error)
{
    auto* preload =
        static_cast<PreloadData*>(CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The preload object lists what the scene needs loaded, scripts first, with the needs of the
    // prefabs it refers to included.
    for (InstanceID id : ExternalReferences(m_Scenes[index].objects))
        preload->m_Assets.push_back(PPtr<Object>(id));
    const std::string sharedName = "sharedassets" + std::to_string(index) + ".assets";
    SerializedFileWriter shared;
    shared.AddObject(kPreloadLocalIdentifier, *preload);
    // The writer copied the object when it was added, so it can go at once; it was not entered in
    // m_Created.
    DeleteObject(preload);
    const std::vector<Object*> noAssets;
    // The assets of all scenes are in the first scene's file; the shared file of a later scene
    // holds its preload object alone.
    const std::vector<Object*>& assets = index == 0 ? layout.sharedAssets : noAssets;
    for (size_t i = 0; i < assets.size(); ++i)
        shared.AddObject(kPreloadLocalIdentifier + 1 + int64_t(i), *assets[i]);
    layout.AddExternals(shared, sharedName);
    if (!WriteFile(shared, outputFolder / sharedName, assets.size() + 1, error))
        return false;

    SerializedFileWriter scene;
    // The first scene shares its file with the main data objects, which go in front of the scene's
    // own.
    std::vector<Object*> objects = index == 0 ? mainDataObjects : std::vector<Object*>();
    objects.insert(objects.end(), m_Scenes[index].objects.begin(), m_Scenes[index].objects.end());
    scene.AddObjects(objects);
    // Scene 0 is the main data file, scene 1 is level0 and scene 2 is level1. The shared files are
    // not shifted in this way: level0 goes with sharedassets1.assets.
    const std::string sceneName = index == 0 ? std::string(kMainDataFileName) : "level" + std::to_string(index - 1);
    layout.AddExternals(scene, sceneName);
    if (!WriteFile(scene, outputFolder / sceneName, objects.size(), error))
        return false;
    // Where the GI runtime looks for a scene's GI data: the GI folder beside
    // it, named after the scene's file.
    const std::filesystem::path giFolder = outputFolder / "GI" / sceneName;
    if (!WriteRealtimeGIFiles(m_Scenes[index].realtimeGI, giFolder.string()))
    {
        error = "cannot write the GI data in " + giFolder.string();
        return false;
    }
    return true;
}

bool ContentBuilder::WriteAudioResource(const std::filesystem::path& outputFolder, std::string& error) const
{
    // A build without sounds writes no sample file, and no clip refers to one.
    if (m_AudioResource.empty())
        return true;
    const std::filesystem::path path = outputFolder / (std::string(kFirstSharedAssetsFileName) + ".resS");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_AudioResource.data()), std::streamsize(m_AudioResource.size()));
    // One test covers the whole write: a stream that could not be opened or written stays in its
    // failed state, which flush hands back.
    if (!out.flush())
    {
        error = "cannot write " + path.string();
        return false;
    }
    printf("orvex-databuild: wrote %s with %zu bytes of samples\n", path.c_str(), m_AudioResource.size());
    return true;
}

// Writes everything Build has made, so Build has to have succeeded first. The caller provides the
// objects for the main data file and the resource manager that is filled here.
bool ContentBuilder::Write(const std::filesystem::path& outputFolder, const std::vector<Object*>& mainDataObjects,
                           ResourceManager& resources, std::string& error)
{
    std::error_code folderError;
    std::filesystem::create_directories(outputFolder, folderError);
    // Comes before any scene is written, because objects are copied into a file as they are added
    // and later changes to them would be lost.
    FillResources(resources);
    const FileLayout layout = LayOutFiles();
    // The stored active flags, for the writers only (objects are copied as they are added).
    for (auto& [gameObject, active] : m_ActiveFlags)
        gameObject->SetSelfActiveInternal(active);
    bool written = true;
    // Stops at the first scene that fails, but without returning, so that the flags are still put
    // back below.
    for (size_t i = 0; i < m_Scenes.size() && written; ++i)
        written = WriteScene(i, layout, outputFolder, mainDataObjects, error);
    if (written)
    {
        SerializedFileWriter prefabs;
        prefabs.AddObjects(layout.prefabObjects);
        layout.AddExternals(prefabs, kResourcesFileName);
        written = WriteFile(prefabs, outputFolder / kResourcesFileName, layout.prefabObjects.size(), error);
    }
    // Reached after a failure too: the objects are inactive again whatever happened above.
    for (auto& [gameObject, active] : m_ActiveFlags)
        gameObject->SetSelfActiveInternal(false);
    return written && WriteAudioResource(outputFolder, error);
}
