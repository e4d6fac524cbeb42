#pragma once

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"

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
} // namespace Game
