#pragma once

// What the game's windows share: made once from their prefab on an object of
// their own, their children found by name, and opened over the hub, which
// they hold still until they close.

#include "Managed/Game/Flow/BaseState.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/UILoader.h"

namespace Game
{
class GameWindows : public System::Object
{
public:
    // A new window component on a new object named `objectName`, its root a
    // fresh instance of the prefab at `prefabPath` (none when the prefab is
    // missing; the load logs it).
    template<class W>
    static W* Create(const char16_t* objectName, const char16_t* prefabPath)
    {
        auto* host = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(objectName));
        W* window = host->AddComponent<W>();
        window->set_Root(UILoader::CreateUI(Moxtar::NewString(prefabPath)));
        return window;
    }

    // The window in `instance`, made first when there is none: its object,
    // component and root, then its enter operation, which binds its children.
    template<class W>
    static W* GetOrCreate(W*& instance)
    {
        if (OrvexEngine::Object::op_Equality(instance, nullptr))
        {
            instance = Create<W>(W::kObjectName, W::kPrefabPath);
            instance->OnEnter();
        }
        return instance;
    }

    // The component of the first object under root, inactive ones included,
    // named `name`; null when there is none.
    template<class T>
    static T* Child(OrvexEngine::GameObject* root, const char16_t* name)
    {
        return GenericHelper::FindInChildren<T>(root, Moxtar::NewString(name), true);
    }

    // The window's canvas and the animator of its animated panel, which
    // opening the window restarts.
    static void BindCanvasAndPanel(SceneState* window, const char16_t* panelName);
    // The same for a panel whose opening animation grows it from nothing:
    // it starts at scale 0.
    static void BindGrowingPanel(SceneState* window, const char16_t* panelName);
    // Shows the window's canvas, restarts its panel's animation and holds the hub.
    static void Open(SceneState* window);
    // Hides the window's canvas and lets the hub run again.
    static void Close(SceneState* window);
    // Whether the hub's sub-screen is held still, when there is a hub.
    static void SetHubPaused(bool paused);
};
} // namespace Game
