#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Tools/DataBuilder/DescriptionText.h"
#include "Tools/DataBuilder/PlaceholderAssets.h"
#include "Tools/DataBuilder/RealtimeGIText.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

class BuildSettings;
class GameObject;
class MoxtarScript;
class Object;
class RenderTexture;
class ResourceManager;
class SerializedFileWriter;
class Sprite;
class Texture2D;
namespace Moxtar
{
class Class;
}
typedef Moxtar::Class ScriptClass;

// A game object with a Transform, inactive: no component added to it wakes.
GameObject* CreateInactiveGameObject(const char* name);

// The game's content, built with the engine's own classes from the readable
// sources of a data folder: the scenes that ProjectSettings/Scenes.txt lists
// in build order, every asset below Resources/ (loadable at run time by its
// path there without the extension) and every asset they refer to.
//
// Assets are files below the data folder, named by their path with the
// extension: scene and prefab descriptions (.scene, .prefab;
// DescriptionText.h), placeholder textures and sprites (.texture, .sprite;
// PlaceholderAssets.h), generated sounds (.sound) and wave files (.wav),
// animation clips and controllers (.clip, .controller; AnimationClipText.h,
// AnimatorControllerText.h), fonts over font files (.font) and text assets
// (.json, .txt). A controller
// names its clips by file name, without folder or extension.
//
// Files written (Write): "mainData" (the global managers and the first
// scene), "level<n>" (scene n + 1), "sharedassets<n>.assets" (the preload
// list of scene n; the first also holds every asset but the prefabs, and its
// ".resS" file the sounds' samples), "resources.assets" (the prefabs).
class ContentBuilder
{
public:
    static constexpr const char* kResourcesFileName = "resources.assets";

    explicit ContentBuilder(std::filesystem::path sourceFolder);
    ~ContentBuilder();
    ContentBuilder(const ContentBuilder&) = delete;
    ContentBuilder& operator=(const ContentBuilder&) = delete;

    // False with "<file>:<line>: <problem>" (or "<file>: <problem>").
    bool Build(std::string& error);

    // The serialized fields of a class (a component's as it comes onto a new
    // object), as SerializedFields::Describe gives them; false with a message
    // for a name that is no class.
    bool DescribeFields(const std::string& className, std::string& fields, std::string& error);

    // The scene paths in build order, for the build settings.
    std::vector<std::string> ScenePaths() const;
    // Fills the container (and the dependency records of the prefabs) and
    // writes the files, "mainData" opening with `mainDataObjects`.
    bool Write(const std::filesystem::path& outputFolder, const std::vector<Object*>& mainDataObjects,
               ResourceManager& resources, std::string& error);

private:
    struct Asset
    {
        // The main object first; for a prefab its root, then every object
        // of its hierarchy in file order.
        std::vector<Object*> objects;
        bool isPrefab = false;
        // The path below Resources/ without extension, or empty.
        std::string resourcePath;
    };
    // The objects of one scene or prefab description, while it is built.
    struct BuiltDescription
    {
        std::string file;
        std::vector<GameObject*> roots;
        std::vector<Object*> objects;
        // Each object by its path of names from a root; the first of equal paths.
        std::map<std::string, GameObject*> byPath;
    };
    struct Scene
    {
        std::string path;
        std::vector<Object*> objects;
        RealtimeGIDescription realtimeGI;
    };

    // The ids the tables name, by the data's rules for them, when it gives any.
    bool CheckTables(std::string& error) const;
    bool ReadSceneList(std::vector<std::string>& paths, std::string& error);
    bool BuildResources(std::string& error);
    // The asset at the path, built on first use; null with a message.
    const Asset* GetAsset(const std::string& path, std::string& error);
    bool BuildAsset(const std::string& path, Asset& asset, std::string& error);
    bool BuildSharedAsset(const std::string& path, const std::string& text, Asset& asset, std::string& error);
    bool BuildAudioClip(const std::string& path, const std::vector<uint8_t>& wave, Asset& asset, std::string& error);
    // A dynamic font over a font file ("file <path>", absolute or below the
    // system's font folder, and "size <points>"), with its material over the
    // built-in font shader and its glyph texture.
    bool BuildFont(const std::string& path, const std::string& text, Asset& asset, std::string& error);
    // A render texture's serialized fields, one "<field> <value>" a line.
    static bool BuildRenderTexture(const std::string& text, RenderTexture& texture, std::string& error);

    // The description's root objects with every copy resolved; with
    // `settings`, a scene's, with the blocks of its own settings.
    bool ReadDescription(const std::string& path, std::vector<ObjectDescription>& roots, std::string& error,
                         std::vector<ComponentDescription>* settings = nullptr);
    bool ResolveCopies(const std::string& file, ObjectDescription& object, const std::string& objectPath,
                       std::string& error);
    // Makes the scene's settings objects and the objects of the roots
    // (inactive while they are built), sets their fields and places them in
    // the hierarchy. `registerObjects` runs once the objects exist, before
    // any field refers to them.
    template<class Register>
    bool BuildDescription(const std::string& file, const std::vector<ObjectDescription>& roots,
                          const std::vector<ComponentDescription>& settings, BuiltDescription& built,
                          Register registerObjects, std::string& error);
    // Takes the scene's RealtimeGI block out of its settings blocks, parsed.
    static bool TakeRealtimeGI(const std::string& path, std::vector<ComponentDescription>& settings,
                               RealtimeGIDescription& realtimeGI, std::string& error);
    // Adds the systems to the GI mapping of the scene's lightmap settings
    // (made when the scene has none) and sets their renderers' realtime
    // lightmap index.
    bool ApplyRealtimeGI(const RealtimeGIDescription& realtimeGI, BuiltDescription& built, std::string& error);
    // A scene's own manager of the block's class (LightmapSettings), stored
    // with the scene; null with a message for a class that is none.
    Object* CreateSceneSettings(const ComponentDescription& description, std::string& error);
    struct PendingComponent;
    bool CreateObject(const ObjectDescription& description, const std::string& objectPath, BuiltDescription& built,
                      std::vector<PendingComponent>& pending, std::vector<std::pair<GameObject*, GameObject*>>& parents,
                      GameObject* parent, std::string& error);
    bool AddComponent(GameObject& gameObject, const ComponentDescription& description, std::set<Object*>& claimed,
                      Object*& component, std::string& problem);
    MoxtarScript* ScriptAssetFor(ScriptClass* klass);
    bool ResolveReference(const BuiltDescription& built, const struct ObjectReferenceText& reference,
                          std::string_view typeName, InstanceID& target, std::string& error);

    // Which objects each file holds, and where each of them is stored.
    struct FileLayout
    {
        struct Location
        {
            const char* file;
            int64_t localIdentifier;
        };
        // The first shared assets: the script assets, then every asset but the prefabs.
        std::vector<Object*> sharedAssets;
        std::vector<Object*> prefabObjects;
        std::map<InstanceID, Location> locations;

        // References to the objects of the other files.
        void AddExternals(SerializedFileWriter& writer, const std::string& file) const;
    };
    // The resource paths and the prefabs' dependency records.
    void FillResources(ResourceManager& resources);
    FileLayout LayOutFiles() const;
    // The scene's preload list in its shared assets (the first one also
    // holding the assets), then the scene.
    bool WriteScene(size_t index, const FileLayout& layout, const std::filesystem::path& outputFolder,
                    const std::vector<Object*>& mainDataObjects, std::string& error);
    bool WriteAudioResource(const std::filesystem::path& outputFolder, std::string& error) const;

    // What the objects of one unit (a scene or a prefab) refer to outside it,
    // built-in objects left out, with what the prefabs they reach refer to;
    // scripts first.
    std::vector<InstanceID> ExternalReferences(const std::vector<Object*>& objects);
    void CollectExternalReferences(const std::vector<Object*>& objects, std::set<const Asset*>& visited,
                                   std::vector<InstanceID>& found);

    std::filesystem::path m_SourceFolder;
    std::map<std::string, Asset> m_Assets;
    // Build order of the assets, for the files.
    std::vector<std::string> m_AssetOrder;
    // Paths being built and descriptions being read, against cycles.
    std::set<std::string> m_Building;
    std::set<std::string> m_Reading;
    // The script assets the components use, made here, in order of first use.
    std::map<ScriptClass*, MoxtarScript*> m_Scripts;
    std::vector<MoxtarScript*> m_ScriptOrder;
    std::set<InstanceID> m_ScriptIDs;
    // The clip files by file name, for the controllers.
    std::map<std::string, std::string> m_ClipFiles;
    std::vector<Scene> m_Scenes;
    // The object each instance ID of an asset's belongs to.
    std::map<InstanceID, const Asset*> m_AssetOfObject;
    // Whether each built game object is active itself, set for the files only.
    std::vector<std::pair<GameObject*, bool>> m_ActiveFlags;
    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Created;
    // The sounds' samples, in the shared assets' resource file.
    std::vector<uint8_t> m_AudioResource;

    // A sprite drawn from an atlas, with the image it was made from.
    struct PackedSprite
    {
        std::string path;
        PlaceholderImage image;
        Sprite* sprite = nullptr;
        // Its image as a texture of its own, where a reference asks for its texture.
        Texture2D* ownTexture = nullptr;
    };
    // Packs every sprite that takes part into atlases, one group per folder
    // and filter, each atlas an asset of its own that its sprites refer to.
    void PackSprites();
    // Null for a path that is no sprite drawn from an atlas.
    Texture2D* OwnTextureOfPackedSprite(const std::string& path);
    std::vector<PackedSprite> m_PackedSprites;
};
