/*
 * Looks up prefabs and audio clips by path in two static dictionaries and loads on a miss. Both
 * public loads run through one template, which takes the dictionary by reference so that the first
 * call can create it.
 */
#include "Managed/Game/Misc/ResourceCache.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Resources.h"

namespace Game
{
namespace
{
template<class T>
T* LoadIntoResourceCache(System::Collections::Generic::Dictionary<System::String*, T*>*& map, System::String* path)
{
    if (map == nullptr)
        map = System::Collections::Generic::Dictionary<System::String*, T*>::New();
    T* cached = nullptr;
    // The engine's comparison treats a destroyed object as null, so an unloaded asset counts as a
    // miss, just as a stored null from a failed load does.
    if (map->TryGetValue(path, cached) && OrvexEngine::Object::op_Inequality(cached, nullptr))
        return cached;
    T* loaded = OrvexEngine::Resources::Load<T>(path);
    if (loaded == nullptr)
        OrvexEngine::Debug::LogError(System::String::Concat(Moxtar::NewString(ResourceCache::kMissingText), path));
    map->set_Item(path, loaded);
    return loaded;
}
} // namespace

OrvexEngine::GameObject* ResourceCache::LoadPrefab(System::String* path)
{
    return LoadIntoResourceCache(s_Prefabs, path);
}

OrvexEngine::AudioClip* ResourceCache::Load(System::String* path)
{
    return LoadIntoResourceCache(s_Clips, path);
}

namespace
{
const auto s_ResourceCache = Moxtar::ClassBuilder<ResourceCache>(kGameAssemblyName, "", "ResourceCache")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Method<&ResourceCache::LoadPrefab>("LoadPrefab")
                                 .Method<&ResourceCache::Load>("Load");
} // namespace
} // namespace Game
