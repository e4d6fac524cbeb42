/*
 * Maps the names of the engine's built-in objects to instance IDs and loads those objects on
 * request. InitializeResources turns a fixed table of names, classes and file identifiers into
 * rows with instance IDs, then sorts them so that lookups can use binary search. ResourceManager's
 * built-in calls go through these lookups: one loads the object and checks its class, the other
 * returns just the ID. The manager must have been created by the start-up callbacks before any of
 * this is called, and an ID of 0 stands for a resource that was not found.
 */
#include "Runtime/Player/Resources/BuiltinResourceManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace
{
// A name alone does not identify a row: "Arial.ttf" occurs as a Material, a Font and a Texture2D,
// each with its own identifier. Lookups therefore need the class ID as well.
struct BuiltinRow
{
    const char* name;
    int classID;
    int64_t localIdentifier;
};

// The objects of the shipped built-in file, under the identifiers they are stored with there.
constexpr BuiltinRow kBuiltinRows[] = {
    {"Internal-ErrorShader.shader", ClassID::Shader, 17},
    {"Camera-DepthNormalTexture.shader", ClassID::Shader, 62},
    {"Internal-PrePassCollectShadows.shader", ClassID::Shader, 64},
    {"Internal-CombineDepthNormals.shader", ClassID::Shader, 65},
    {"Internal-BlitCopy.shader", ClassID::Shader, 66},
    {"Internal-Clear.shader", ClassID::Shader, 68},
    {"Internal-Colored.shader", ClassID::Shader, 69},
    {"Internal-SplashShadowCaster.shader", ClassID::Shader, 70},
    {"Internal-SplashShadowBlur.shader", ClassID::Shader, 71},
    {"Internal-SplashShadowReceiver.shader", ClassID::Shader, 72},
    {"Internal-SplashShadowReceiverSimple.shader", ClassID::Shader, 73},
    {"Internal-Flare.shader", ClassID::Shader, 102},
    {"Internal-Halo.shader", ClassID::Shader, 105},
    {"Internal-BlitScaleCopy.shader", ClassID::Shader, 111},
    {"Soft.psd", ClassID::Texture2D, 10001},
    {"Internal-GUITextureClip.shader", ClassID::Shader, 9000},
    {"Internal-GUITextureClipText.shader", ClassID::Shader, 9001},
    {"Internal-GUITexture.shader", ClassID::Shader, 9002},
    {"Internal-GUITextureBlit.shader", ClassID::Shader, 9003},
    {"Arial.ttf", ClassID::Material, 10100},
    {"Font.shader", ClassID::Shader, 10101},
    {"Arial.ttf", ClassID::Font, 10102},
    {"Arial.ttf", ClassID::Texture2D, 10103},
    {"Cube.fbx", ClassID::Mesh, 10202},
    {"New-Cylinder.fbx", ClassID::Mesh, 10206},
    {"New-Sphere.fbx", ClassID::Mesh, 10207},
    {"New-Capsule.fbx", ClassID::Mesh, 10208},
    {"New-Plane.fbx", ClassID::Mesh, 10209},
    {"Quad.fbx", ClassID::Mesh, 10210},
    {"icosphere.fbx", ClassID::Mesh, 10211},
    {"icosahedron.fbx", ClassID::Mesh, 10212},
    {"pyramid.fbx", ClassID::Mesh, 10213},
    {"Sphere.fbx", ClassID::Mesh, 10200},
    {"Cylinder.fbx", ClassID::Mesh, 10203},
    {"Plane.fbx", ClassID::Mesh, 10204},
    {"Capsule.fbx", ClassID::Mesh, 10205},
    {"EscToExit_back.png", ClassID::Texture2D, 10401},
    {"EscToExit_text.png", ClassID::Texture2D, 10402},
    {"WarningSign.psd", ClassID::Texture2D, 10411},
    {"Sprites-Default.shader", ClassID::Shader, 10753},
    {"Sprites-Default.mat", ClassID::Material, 10754},
    {"GameSkin/GameSkin.guiskin", ClassID::MoxtarBehaviour, 11000},
    {"GameSkin/box.png", ClassID::Texture2D, 11001},
    {"GameSkin/button active.png", ClassID::Texture2D, 11002},
    {"GameSkin/button hover.png", ClassID::Texture2D, 11003},
    {"GameSkin/button on hover.png", ClassID::Texture2D, 11004},
    {"GameSkin/button on.png", ClassID::Texture2D, 11005},
    {"GameSkin/button.png", ClassID::Texture2D, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", ClassID::Texture2D, 11007},
    {"GameSkin/horizontal scrollbar.png", ClassID::Texture2D, 11008},
    {"GameSkin/horizontalslider.png", ClassID::Texture2D, 11009},
    {"GameSkin/slider thumb active.png", ClassID::Texture2D, 11010},
    {"GameSkin/slider thumb.png", ClassID::Texture2D, 11011},
    {"GameSkin/slidert humb hover.png", ClassID::Texture2D, 11012},
    {"GameSkin/toggle active.png", ClassID::Texture2D, 11013},
    {"GameSkin/toggle hover.png", ClassID::Texture2D, 11014},
    {"GameSkin/toggle on hover.png", ClassID::Texture2D, 11015},
    {"GameSkin/toggle on.png", ClassID::Texture2D, 11016},
    {"GameSkin/toggle on active.png", ClassID::Texture2D, 11017},
    {"GameSkin/toggle.png", ClassID::Texture2D, 11018},
    {"GameSkin/vertical scrollbar thumb.png", ClassID::Texture2D, 11019},
    {"GameSkin/vertical scrollbar.png", ClassID::Texture2D, 11020},
    {"GameSkin/verticalslider.png", ClassID::Texture2D, 11021},
    {"GameSkin/window on.png", ClassID::Texture2D, 11022},
    {"GameSkin/window.png", ClassID::Texture2D, 11023},
    {"GameSkin/textfield.png", ClassID::Texture2D, 11024},
    {"GameSkin/textfield on.png", ClassID::Texture2D, 11025},
    {"GameSkin/textfield hover.png", ClassID::Texture2D, 11026},
    {"DeveloperConsole", ClassID::MoxtarScript, 11998},
    {"UserAuthorizationDialog", ClassID::MoxtarScript, 11999},
    {"GUISkin", ClassID::MoxtarScript, 12001},
};
// Adding or removing a row means changing this count too, otherwise the build stops here.
static_assert(std::size(kBuiltinRows) == 71, "the built-in file holds 71 objects that the engine names");

// Served while the table is still empty: what may be asked for before graphics start-up fills it.
constexpr std::array<std::string_view, 6> kEarlyResources = {
    "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

// By name in byte order, then by class ID.
bool RowLess(const char* nameA, int classA, const char* nameB, int classB)
{
    // The class ID decides only between equal names, so rows sharing a name end up next to each
    // other. FindDerivedResourceInstanceID depends on that.
    const int order = strcmp(nameA, nameB);
    return order != 0 ? order < 0 : classA < classB;
}

BuiltinResourceManager* gBuiltinResourceManager = nullptr;

void CreateBuiltinResourceManager(void*)
{
    gBuiltinResourceManager = new BuiltinResourceManager();
}

void DestroyBuiltinResourceManager(void*)
{
    delete gBuiltinResourceManager;
    gBuiltinResourceManager = nullptr;
}
} // namespace

void BuiltinResourceManager::InitializeResources()
{
    // The path has to be set before the loop, because RegisterResource combines it with each local
    // identifier to obtain the instance ID.
    m_ResourcePath = kResourcePath;
    m_ServeAll = true;
    for (const BuiltinRow& row : kBuiltinRows)
        RegisterResource(row.localIdentifier, row.name, row.classID);
    // The table above is not in name order, and both lookups bisect m_Resources, so they work only
    // after this sort. Being stable, it keeps rows with the same name and class in the order they
    // were registered.
    std::stable_sort(m_Resources.begin(), m_Resources.end(), [](const Resource& a, const Resource& b) {
        return RowLess(a.name, a.classID, b.name, b.classID);
    });
}

// Appends at the end without restoring the order, so whoever adds rows must sort m_Resources again
// before the next lookup.
InstanceID BuiltinResourceManager::RegisterResource(int64_t localIdentifier, const char* name, int classID)
{
    PersistentManager* manager = GetPersistentManager();
    const InstanceID instanceID =
        manager != nullptr ? manager->InstanceIDFromPathAndLocalID(m_ResourcePath.c_str(), localIdentifier) : 0;
    m_Resources.push_back({name, int32_t(classID), localIdentifier, instanceID});
    return instanceID;
}

// Needs the exact class the row is stored with; a base class of it finds nothing.
// FindDerivedResourceInstanceID is the lookup that accepts base classes.
InstanceID BuiltinResourceManager::GetResourceInstanceID(int classID, const char* name) const
{
    // The sort key has two parts but lower_bound passes a single value, so the comparison ignores
    // its second parameter and takes name and classID from the capture.
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), name, [&](const Resource& row, const char*) {
        return RowLess(row.name, row.classID, name, classID);
    });
    // lower_bound gives the first row that is not less than the key, which may be a different
    // resource or the end, so both parts are compared again.
    if (it == m_Resources.end() || it->classID != classID || strcmp(it->name, name) != 0)
        return 0;
    return it->instanceID;
}

InstanceID BuiltinResourceManager::FindDerivedResourceInstanceID(int classID, const char* name) const
{
    // Comparing names alone is valid on this table because the name is the leading part of its
    // order. The result is the first row of that name, whatever its class.
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
                               [](const Resource& row, const char* key) { return strcmp(row.name, key) < 0; });
    for (; it != m_Resources.end() && strcmp(it->name, name) == 0; ++it)
    {
        // The stored class must be the requested one or derive from it, so asking for a base class
        // of Texture2D finds "Soft.psd". Where several rows of one name qualify, the lowest class
        // ID wins: the three "Arial.ttf" rows are tried in that order.
        if (IsDerivedFrom(it->classID, classID))
            return it->instanceID;
    }
    return 0;
}

void BuiltinResourceManager::UnloadAllResources()
{
    for (const Resource& row : m_Resources)
    {
        // FindLiveObject limits this to objects that exist at the moment, so rows that were never
        // requested are not loaded just to be deleted.
        if (Object* object = FindLiveObject(row.instanceID))
            DeleteObjectAndForgetPersistent(object);
    }
    // The IDs are needed by the loop above, so the rows go last. From here on, lookups return 0
    // until the table is filled again.
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *gBuiltinResourceManager;
}

void InitializeBuiltinResources()
{
    // Dereferences the global manager, so the start-up callbacks must have run first.
    GetBuiltinResourceManager().InitializeResources();
}

void RegisterBuiltinResourceManagerStartup()
{
    RegisterStartupCleanupCallbacks(&CreateBuiltinResourceManager, &DestroyBuiltinResourceManager, 0, nullptr);
}

Object* ResourceManager::GetBuiltinResource(int classID, const char* name)
{
    const BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    // Until all resources are served, a name outside the early list gives null quietly, without
    // the error below. The comparison is by content, through string_view, so name must not be
    // null.
    if (!builtins.ServesAllResources() &&
        std::find(kEarlyResources.begin(), kEarlyResources.end(), name) == kEarlyResources.end())
        return nullptr;
    Object* object = PPtrToObject(builtins.FindDerivedResourceInstanceID(classID, name));
    // The table only states which class a row should have; the object actually read is checked as
    // well, since callers will treat it as the requested class.
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), classID))
        return object;
    // Reached when the name is unknown for that class, when the object could not be brought in,
    // and when it has the wrong class; the message is the same for all three.
    ErrorString((std::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

// Unlike GetBuiltinResource, this neither consults the early list nor loads the object nor reports
// an error; a miss shows only as 0.
InstanceID ResourceManager::FindBuiltinResourceInstanceID(int classID, const char* name)
{
    return GetBuiltinResourceManager().FindDerivedResourceInstanceID(classID, name);
}
