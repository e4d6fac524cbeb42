/*
 * Loads prefabs, sprites and sounds by path through static dictionaries that are made at first
 * use. The plain prefab, sprite and sound loads go through LoadRemembered, which keeps failures as
 * null entries, while LoadPrefabChecked has a cache of its own and stores successes alone.
 * BuildPrefabPath and both InstantiatePrefab overloads sit on top of LoadPrefab, so they share its
 * cache and its error log. ClearCaches empties all four dictionaries, after which a failed path
 * gets a fresh attempt.
 */
#include "Managed/Game/Misc/ResManager.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
using OrvexEngine::GameObject;

namespace
{
template<class T>
ResManager::Cache<T>* EnsureResManagerCache(ResManager::Cache<T>*& cache)
{
    if (cache == nullptr)
        cache = ResManager::Cache<T>::New();
    return cache;
}

void LogMissingResManagerEntry(const char16_t* text, System::String* key)
{
    OrvexEngine::Debug::LogError(System::String::Concat(Moxtar::NewString(text), key));
}

// The cached value under `key`, loading `path` once when there is none; a
// failed load is kept as null. A value the engine has unloaded since (the
// unused assets go after a scene load) is loaded again.
template<class T>
T* LoadRemembered(ResManager::Cache<T>*& cache, System::String* key, System::String* path, const char16_t* missingText)
{
    T* value = nullptr;
    const bool cached = EnsureResManagerCache(cache)->TryGetValue(key, value);
    // A stored null is a remembered failure and skips the load; a non-null pointer that tests
    // false is an object the engine has destroyed, and that one is loaded again.
    if (!cached || (value != nullptr && !OrvexEngine::Object::op_Implicit(value)))
    {
        value = OrvexEngine::Resources::Load<T>(path);
        // set_Item overwrites, which the reload needs because the key is already present then.
        cache->set_Item(key, value);
    }
    // Outside the load branch, so a path that failed once logs its error at every request, not
    // just at the first.
    if (value == nullptr)
        LogMissingResManagerEntry(missingText, key);
    return value;
}
} // namespace

GameObject* ResManager::LoadPrefab(System::String* path)
{
    return LoadRemembered(s_PrefabCache, path, path, kMissingPrefabText);
}

OrvexEngine::Sprite* ResManager::LoadSprite(System::String* path)
{
    return LoadRemembered(s_SpriteCache, path, path, kMissingSpriteText);
}

OrvexEngine::AudioClip* ResManager::LoadSound(System::String* name)
{
    // For the name click the path is Sounds/click, while the cache key and the logged name stay
    // click.
    return LoadRemembered(s_SoundCache, name, System::String::Concat(Moxtar::NewString(kSoundFolder), name),
                          kMissingSoundText);
}

GameObject* ResManager::LoadPrefabChecked(System::String* path)
{
    if (System::String::IsNullOrEmpty(path))
    {
        OrvexEngine::Debug::LogError(Moxtar::NewString(kEmptyPathText));
        return nullptr;
    }
    GameObject* value = nullptr;
    EnsureResManagerCache(s_CheckedPrefabCache)->TryGetValue(path, value);
    if (value == nullptr)
    {
        // Load logs its own error on failure and the check below logs a second one; as the null is
        // not stored, the next request tries the path again.
        value = Load<GameObject>(path);
        if (value != nullptr)
            s_CheckedPrefabCache->set_Item(path, value);
    }
    if (value == nullptr)
        LogMissingResManagerEntry(kCheckedPrefabText, path);
    return value;
}

GameObject* ResManager::BuildPrefabPath(System::String* name, System::String* variant)
{
    System::String* folder = System::String::Concat(u"Prefabs/"_s, name, u"/"_s);
    // With name Shop and no variant the path is Prefabs/Shop/Shop; with variant Red it is
    // Prefabs/Shop/Shop_Red. The method returns the loaded prefab, not the path.
    System::String* path = System::String::IsNullOrEmpty(variant)
                               ? System::String::Concat(folder, name)
                               : System::String::Concat(folder, name, System::String::Concat(u"_"_s, variant));
    GameObject* prefab = LoadPrefab(path);
    if (prefab == nullptr)
        LogMissingResManagerEntry(kBuiltPrefabText, path);
    return prefab;
}

GameObject* ResManager::InstantiatePrefab(System::String* path)
{
    GameObject* prefab = LoadPrefab(path);
    return prefab != nullptr ? OrvexEngine::Object::Instantiate<GameObject>(prefab) : nullptr;
}

GameObject* ResManager::InstantiatePrefab(System::String* path, float x, float y, float z, float rx, float ry, float rz,
                                          float rw)
{
    GameObject* prefab = LoadPrefab(path);
    if (prefab == nullptr)
        return nullptr;
    return Moxtar::As<GameObject>(OrvexEngine::Object::Instantiate(prefab, OrvexEngine::Vector3{x, y, z},
                                                                   OrvexEngine::Quaternion{rx, ry, rz, rw}));
}

void ResManager::ClearCaches()
{
    // A cache that has not been used yet is still null here. Clearing drops the references but
    // does not itself unload the assets.
    for (auto* cache : {s_PrefabCache, s_CheckedPrefabCache})
        if (cache != nullptr)
            cache->Clear();
    if (s_SoundCache != nullptr)
        s_SoundCache->Clear();
    if (s_SpriteCache != nullptr)
        s_SpriteCache->Clear();
}

namespace
{
const auto s_ResManager = Moxtar::ClassBuilder<ResManager>(kGameAssemblyName, "", "ResManager")
                              .Parent<OrvexEngine::MoxtarBehaviour>()
                              .Method<&ResManager::LoadPrefab>("LoadPrefab")
                              .Method<&ResManager::LoadSprite>("LoadSprite")
                              .Method<&ResManager::LoadPrefabChecked>("LoadPrefabChecked")
                              .Method<&ResManager::LoadSound>("LoadSound")
                              .Method<&ResManager::BuildPrefabPath>("BuildPrefabPath")
                              .Method<&ResManager::ClearCaches>("ClearCaches");
} // namespace
} // namespace Game
