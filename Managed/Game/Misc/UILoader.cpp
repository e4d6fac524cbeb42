/*
 * Loads a UI prefab straight from the engine's resources, with no cache of its own, and turns a
 * managed exception during the load into a logged message and a null, which CreateUI passes on.
 */
#include "Managed/Game/Misc/UILoader.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Resources.h"

namespace Game
{
OrvexEngine::GameObject* UILoader::LoadPrefab(System::String* path)
{
    try
    {
        // A load that returns null without raising goes back to the caller unlogged.
        return OrvexEngine::Resources::Load<OrvexEngine::GameObject>(path);
    }
    catch (const Moxtar::ManagedException& error)
    {
        OrvexEngine::Debug::LogError(error.Get()->get_Message());
        return nullptr;
    }
}

OrvexEngine::GameObject* UILoader::CreateUI(System::String* path)
{
    OrvexEngine::GameObject* prefab = LoadPrefab(path);
    if (prefab == nullptr)
        return nullptr;
    return OrvexEngine::Object::Instantiate<OrvexEngine::GameObject>(prefab);
}

namespace
{
const auto s_UILoader = Moxtar::ClassBuilder<UILoader>(kGameAssemblyName, "", "UILoader")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Method<&UILoader::LoadPrefab>("LoadPrefab")
                            .Method<&UILoader::CreateUI>("CreateUI");
} // namespace
} // namespace Game
