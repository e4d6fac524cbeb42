/*
 * Supplies a scene test fixture and a probe component that writes the messages and lifecycle calls
 * it receives to one process-wide log, as "name:event". SetUp builds the message registry,
 * connects the probe's handlers and empties the log. Objects made during a test are remembered in
 * creation order, and TearDown destroys them in reverse before it cleans up the registry.
 */
#include "TestSupport/SceneTestSupport.h"

#include "Runtime/Core/Modules/RegistrationLists.h"

namespace
{
// The cast requires the receiver to be a component. One without a game object is logged as "?".
std::string NameOf(const Object* object)
{
    const Component* component = static_cast<const Component*>(object);
    return component->GetGameObjectPtr() ? component->GetGameObjectPtr()->GetName() : "?";
}

void Record(Object* receiver, const std::string& event)
{
    SceneLog().push_back(NameOf(receiver) + ":" + event);
}

// Reads the int announced by kMessageParameterInt at registration: 5 sent to an object named A
// logs "A:changed 5".
void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    Record(receiver, "changed " + std::to_string(data.GetData<int>()));
}

void OnParentChanged(Object* receiver, int, MessageData&)
{
    Record(receiver, "parent");
}

void OnBeforeParentChanged(Object* receiver, int, MessageData&)
{
    Record(receiver, "before-parent");
}

void OnChildrenChanged(Object* receiver, int, MessageData&)
{
    Record(receiver, "children");
}

void OnDimensionsChanged(Object* receiver, int, MessageData&)
{
    Record(receiver, "dimensions");
}

void OnRectTransformRemoved(Object* receiver, int, MessageData&)
{
    Record(receiver, "removed");
}

void OnLayersChanged(Object* receiver, int, MessageData&)
{
    Record(receiver, "layers");
}

} // namespace

void RegisterSceneTestClasses()
{
    RegisterObjectClassCallbacks<ProbeComponent>();
    RegisterObjectClassCallbacks<QuietComponent>();
}

void ProbeComponent::AwakeAfterLoad(int mode)
{
    Record(this, "awake " + std::to_string(mode));
}

void ProbeComponent::Deactivate(int mode)
{
    Record(this, "deactivate " + std::to_string(mode));
    // Runs after the event is logged, so entries the hook adds come after it.
    if (gProbeDeactivateHook)
        gProbeDeactivateHook(*this);
}

std::vector<std::string>& SceneLog()
{
    static std::vector<std::string> log;
    return log;
}

// Matches any part of an entry and keeps the log's order: "parent" finds both "A:parent" and
// "A:before-parent", while ":parent" finds only the first.
std::vector<std::string> SceneLogWith(const std::string& text)
{
    std::vector<std::string> result;
    for (const std::string& entry : SceneLog())
    {
        if (entry.find(text) != std::string::npos)
            result.push_back(entry);
    }
    return result;
}

void SceneTest::SetUp()
{
    GameObject::InitializeClass();
    BuildMessageRegistry();
    RectTransform::InitializeClass();
    RegisterMessageHandler(ProbeComponent::kClassID, kOnTransformChanged, &OnTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnTransformParentChanged, &OnParentChanged, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnBeforeTransformParentChanged, &OnBeforeParentChanged, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnTransformChildrenChanged, &OnChildrenChanged, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnRectTransformDimensionsChange, &OnDimensionsChanged, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnLayersChanged, &OnLayersChanged, 0);
    RegisterMessageHandler(ProbeComponent::kClassID, kOnRectTransformRemoved, &OnRectTransformRemoved, 0);
    FinalizeMessageHandlers();
    // Emptied last, so a test starts without entries from earlier tests or from this set-up.
    SceneLog().clear();
}

void SceneTest::TearDown()
{
    // Children first, so that no destroyed transform is left in a live child list.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        GameObject* gameObject = *it;
        // Takes the first component until none is left, so each pass must remove one.
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(0);
            if (IsTransformClassID(component->GetClassID()))
            {
                Transform* transform = static_cast<Transform*>(component);
                transform->RemoveFromParent(false);
                // A child created before its parent is still alive here and must be detached.
                // Counting down keeps the remaining indices valid as children leave the list.
                for (int i = transform->GetChildCount() - 1; i >= 0; --i)
                    transform->GetChild(i)->SetParentInternal(nullptr);
            }
            // Taken off the object before it is deleted, so the object does not keep a pointer to
            // a destroyed component.
            gameObject->RemoveComponentAtIndex(0);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    m_Objects.clear();
    CleanupMessageHandlerRegistry();
}

GameObject& SceneTest::MakeInactiveObject(const char* name, bool rect)
{
    GameObject* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    // TearDown deletes the object from here on, so a test must not delete it itself.
    m_Objects.push_back(gameObject);
    if (rect)
        Add<RectTransform>(*gameObject);
    else
        Add<Transform>(*gameObject);
    return *gameObject;
}

GameObject& SceneTest::MakeObject(const char* name, bool rect)
{
    // Activation follows once the transform is in place. A test that needs further components
    // present before activation should use MakeInactiveObject and activate the object itself.
    GameObject& gameObject = MakeInactiveObject(name, rect);
    gameObject.Activate();
    return gameObject;
}
