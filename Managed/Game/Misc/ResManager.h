#pragma once

#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Platform/Moxtar/Collections.h"

namespace Game
{
// Typed resources for the screens and controls, with an error logged for a
// path that names none. The cached loads keep a failed path too, so it is
// not loaded again until the caches are cleared.
class ResManager : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kMissingResourceText = u"Resource not found: ";
    static constexpr const char16_t* kMissingPrefabText = u"Prefab not found: ";
    static constexpr const char16_t* kMissingSpriteText = u"Sprite not found: ";
    static constexpr const char16_t* kMissingSoundText = u"Sound not found: ";
    static constexpr const char16_t* kEmptyPathText = u"Prefab path is empty";
    static constexpr const char16_t* kCheckedPrefabText = u"Prefab could not be loaded: ";
    static constexpr const char16_t* kBuiltPrefabText = u"No prefab at the built path: ";
    static constexpr const char16_t* kSoundFolder = u"Sounds/";

    template<class T>
    static T* Load(System::String* path)
    {
        T* asset = OrvexEngine::Resources::Load<T>(path);
        if (asset == nullptr)
            OrvexEngine::Debug::LogError(System::String::Concat(Moxtar::NewString(kMissingResourceText), path));
        return asset;
    }

    static OrvexEngine::GameObject* LoadPrefab(System::String* path);
    static OrvexEngine::Sprite* LoadSprite(System::String* path);
    static OrvexEngine::GameObject* LoadPrefabChecked(System::String* path);
    // The clip of the sound folder named `name`, cached under `name`.
    static OrvexEngine::AudioClip* LoadSound(System::String* name);
    // "Prefabs/<name>/<name>", or "Prefabs/<name>/<name>_<variant>" with a variant.
    static OrvexEngine::GameObject* BuildPrefabPath(System::String* name, System::String* variant);
    static OrvexEngine::GameObject* InstantiatePrefab(System::String* path);
    static OrvexEngine::GameObject* InstantiatePrefab(System::String* path, float x, float y, float z, float rx,
                                                      float ry, float rz, float rw);
    static void ClearCaches();

    template<class T>
    using Cache = System::Collections::Generic::Dictionary<System::String*, T*>;

private:
    static inline Cache<OrvexEngine::GameObject>* s_PrefabCache = nullptr;
    static inline Cache<OrvexEngine::Sprite>* s_SpriteCache = nullptr;
    static inline Cache<OrvexEngine::GameObject>* s_CheckedPrefabCache = nullptr;
    static inline Cache<OrvexEngine::AudioClip>* s_SoundCache = nullptr;
};
} // namespace Game
