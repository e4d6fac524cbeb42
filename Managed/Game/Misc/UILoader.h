#pragma once

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Resources.h"

namespace Game
{
// Loads UI prefabs by resource path and makes their instances.
class UILoader : public OrvexEngine::MoxtarBehaviour
{
public:
    // The prefab, or null when the load raises an error (logged).
    static OrvexEngine::GameObject* LoadPrefab(System::String* path);
    // A new, unparented instance of the prefab; null when there is no prefab.
    static OrvexEngine::GameObject* CreateUI(System::String* path);
};

// Typed resources, with an error logged for a path that names none.
class ResManager : public System::Object
{
public:
    static constexpr const char16_t* kMissingResourceText = u"Resource not found: ";

    template<class T>
    static T* Load(System::String* path)
    {
        T* asset = OrvexEngine::Resources::Load<T>(path);
        if (asset == nullptr)
            OrvexEngine::Debug::LogError(System::String::Concat(Moxtar::NewString(kMissingResourceText), path));
        return asset;
    }
};
} // namespace Game
