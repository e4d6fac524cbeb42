#pragma once

// Game flow on the engine's natives, with recording stand-ins for what the
// flow reaches beyond them: the frame time, the animator, the audio source
// and clip calls, the scene load and its operation. Prefabs are game objects listed under
// resource paths. The natives are the same
// functions in every test, since a wrapper keeps the native it first resolved.

#include "Managed/Game/Tests/GameTestFixture.h"
#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GameTests
{
// What the stand-ins answer and what they were asked.
struct FlowNatives
{
    float frameTime = 0.02f;
    float clipLength = 1.0f;
    bool sourcePlaying = false;
    // Every animator's state: where it is and whether it loops.
    float animatorTime = 1.0f;
    bool animatorLoops = false;
    // Animator::Play calls: a shown animation restarting its state.
    int animatorPlays = 0;
    bool loadDone = false;
    std::string loadedLevel;
    // "oneshot <clip name>", "play <clip name>", "stop", "load <scene>", ...
    std::vector<std::string> calls;
};
FlowNatives& Natives();

class FlowTest : public GameTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    OrvexEngine::GameObject* NewGameObject(const char16_t* name);
    // A game object found by Resources.Load under `path`, with an Animator when asked.
    OrvexEngine::GameObject* AddPrefab(const std::u16string& path, bool withAnimator = false);
    // Lets Resources.Load find `prefab` under `path`.
    void ListPrefab(const std::u16string& path, OrvexEngine::GameObject* prefab);
    // An audio clip found by Resources.Load under `path`, named after it.
    OrvexEngine::AudioClip* AddClip(const std::u16string& path);
    // An empty sprite found by Resources.Load under `path`, named after it.
    OrvexEngine::Sprite* AddSprite(const std::u16string& path);
    // The windows' prefabs, built in code (WindowTestSupport.cpp).
    void AddWindowPrefabs();
    // The model started on the authored tables.
    void StartGameModel() { StartModel(); }
    // The live components of a script class. The engine makes the array as
    // the runtime's plain array, so it is read as one.
    template<class T>
    static std::vector<T*> LiveComponents()
    {
        const System::Array* found = OrvexEngine::Object::FindObjectsOfType(OrvexEngine::TypeOf<T>());
        auto* elements = reinterpret_cast<System::Object* const*>(found->GetData());
        std::vector<T*> components;
        for (int32_t i = 0; i < found->get_Length(); ++i)
            components.push_back(static_cast<T*>(elements[i]));
        return components;
    }
    template<class T>
    static int CountLive()
    {
        return static_cast<int>(LiveComponents<T>().size());
    }
    // The texts of the message boxes shown since the last call,
    // "<title>|<text>"; the boxes go.
    std::vector<std::string> TakeBoxTexts();
    // The objects of the live components of T go with the test.
    template<class T>
    void CollectObjectsOf()
    {
        for (T* component : LiveComponents<T>())
            m_Objects.push_back(component->get_gameObject()->GetInstanceID());
    }

    std::optional<ScopedObject<ResourceManager>> m_Resources;
    std::vector<::Object*> m_Assets;

private:
    template<class Function>
    void Fake(const char* name, Function* function)
    {
        m_Natives.push_back(std::make_unique<ScopedNative>(name, function));
    }

    std::vector<std::unique_ptr<ScopedNative>> m_Natives;
};
} // namespace GameTests
