#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A component that records its awake and deactivate calls and the messages
// it receives into SceneLog(), as "<game object name>:<event>".
class ProbeComponent : public Component
{
public:
    static constexpr int kClassID = 250;
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "ProbeComponent";
    static constexpr bool kIsAbstract = false;

    explicit ProbeComponent(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
};

// The same records without any message handler.
class QuietComponent : public ProbeComponent
{
public:
    static constexpr int kClassID = 251;
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "QuietComponent";

    explicit QuietComponent(MemoryLabel label) : ProbeComponent(label) {}
    int GetClassID() const override { return kClassID; }
};

// Called from ProbeComponent::Deactivate while set.
inline void (*gProbeDeactivateHook)(ProbeComponent& probe) = nullptr;

// Registers the probe classes; for a test program's registerProgram.
void RegisterSceneTestClasses();

std::vector<std::string>& SceneLog();
// The entries of SceneLog() that contain text, in order.
std::vector<std::string> SceneLogWith(const std::string& text);

// A message registry in which ProbeComponent handles the transform and component messages.
// Objects made through the fixture are destroyed after each test.
class SceneTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a Transform (or a RectTransform).
    GameObject& MakeObject(const char* name, bool rect = false);
    GameObject& MakeInactiveObject(const char* name, bool rect = false);
    template<class T>
    T& Add(GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.GetTransform(); }
    static RectTransform& RectOf(GameObject& gameObject)
    {
        return *static_cast<RectTransform*>(gameObject.GetTransform());
    }

private:
    std::vector<GameObject*> m_Objects;
};
