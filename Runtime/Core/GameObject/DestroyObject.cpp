/*
 * Destroys objects at once, or refuses with an error report. ImmediateDestroyObject picks the path
 * by class: a component is checked, deactivated, notified, taken off its game object and deleted,
 * while a game object takes its whole subtree along in one batch. The subtree is walked twice,
 * first to notify and count, then to fill the batch that is committed last. Callbacks run between
 * the steps, so components are looked up again and child lists are copied before use.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"

#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/RectTransform.h"

#include <vector>

namespace
{
constexpr int kDeactivateForDestroy = 1;
constexpr int kDeactivateHierarchyForDestroy = 2;

const char kDestroyingMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectBeingActivated[] = "Cannot destroy GameObject while it is being activated or deactivated.";

void ReportError(const char* message, InstanceID instanceID = 0)
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// The pointer may already dangle here, so it is compared but not dereferenced. Callers must copy
// the instance ID before they run callbacks.
bool IsStill(InstanceID instanceID, const Object* object)
{
    return FindLiveObject(instanceID) == object;
}

// Answers whether the component may go now, reporting why not.
bool CheckComponentCanBeDestroyed(Component& component, const GameObject& go, int flags)
{
    if (GetDisableImmediateDestruction())
    {
        ReportError("Destroying components immediately is not permitted during physics trigger/contact, animation "
                    "event callbacks or OnValidate. You must use Destroy instead.",
                    component.GetInstanceID());
        return false;
    }
    if (go.IsDestroying())
    {
        ReportError(kDestroyingMultipleTimes);
        return false;
    }
    if (go.IsActivating())
    {
        ReportError("Cannot destroy Component while GameObject is being activated or deactivated.", go.GetInstanceID());
        return false;
    }
    EngineString refusal;
    // kDestroySkipRemovalRule lifts only this test. The checks above and the RectTransform check
    // below still apply, so a caller that passes the flag can still be refused.
    if ((flags & kDestroySkipRemovalRule) == 0 && !CanRemoveComponent(component, &refusal))
    {
        ReportError(refusal.c_str(), component.GetInstanceID());
        return false;
    }
    if (component.GetClassID() == RectTransform::kClassID)
    {
        ReportError(Format("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                           "please call 'Destroy' on the game object instead. Destroying the RectTransform component "
                           "is not allowed.",
                           go.GetName())
                        .c_str(),
                    component.GetInstanceID());
        return false;
    }
    return true;
}

// Its own destroy notification may ask to destroy the behaviour again.
bool IsScriptBehaviourBeingDestroyed(Component& component)
{
    return component.GetClassID() == ClassID::MoxtarBehaviour &&
           GetScriptingBridge().IsBehaviourBeingDestroyed(&component);
}

void DestroyComponent(Component& component, int flags)
{
    if (IsScriptBehaviourBeingDestroyed(component))
    {
        ReportError(kDestroyingMultipleTimes);
        return;
    }
    GameObject* go = component.GetGameObjectPtr();
    // Without a game object there is no list to leave and no removal rule to ask about, so the
    // checks and the deactivation are skipped. The notification still comes before the deletion.
    if (go == nullptr)
    {
        component.WillDestroyGameObject();
        DeleteObjectAndForgetPersistent(&component);
        return;
    }
    if (!CheckComponentCanBeDestroyed(component, *go, flags))
        return;

    // Scripts run by the deactivation or the notification may destroy the
    // component themselves; it is looked up again after each.
    const InstanceID instanceID = component.GetInstanceID();
    if (go->IsActive())
    {
        component.Deactivate(kDeactivateForDestroy);
        if (!IsStill(instanceID, &component))
            return;
    }
    component.WillDestroyGameObject();
    if (!IsStill(instanceID, &component))
        return;
    // The index is taken only now, since the callbacks above may have added or removed components
    // and shifted it. RemoveComponentAtIndex clears the back link but does not delete, so the
    // deletion below is needed after a successful removal too.
    const int index = go->GetComponentIndex(&component);
    if (index == -1)
        ReportError("Component Removing internal failure");
    else
        go->RemoveComponentAtIndex(index);
    DeleteObjectAndForgetPersistent(&component);
}

// An activation pass walks the parent's child list by index, which a child leaving in the middle
// would disturb. A root, or a parent transform without a game object, counts as not activating.
bool IsParentActivating(const GameObject& go)
{
    const Transform* transform = go.GetTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr && parent->GetGameObjectPtr() != nullptr && parent->GetGameObjectPtr()->IsActivating();
}

void DestroyGameObject(GameObject& go)
{
    if (GetDisableImmediateDestruction())
        ReportError("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                    "event callbacks or OnValidate. You must use Destroy instead.",
                    go.GetInstanceID());
    else if (go.IsDestroying())
        ReportError(kDestroyingMultipleTimes);
    else if (go.IsActivating() || IsParentActivating(go))
        ReportError(kGameObjectBeingActivated, go.GetInstanceID());
    else
        DestroyGameObjectHierarchy(go);
}

// Returns a copy, because CollectForDeletion may detach a child while its parent's loop is still
// running, and notifications may change the hierarchy. Child transforms without a game object are
// left out.
std::vector<GameObject*> ChildGameObjects(const GameObject& go)
{
    std::vector<GameObject*> children;
    if (const Transform* transform = go.GetTransform())
    {
        for (int index = 0; index < transform->GetChildCount(); ++index)
        {
            if (GameObject* child = transform->GetChild(index)->GetGameObjectPtr())
                children.push_back(child);
        }
    }
    return children;
}

// Notifies a parent before its children and returns the object count for BeginBatchDelete. A game
// object with three components and one child that has a single component gives (3 + 1) + (1 + 1) =
// 6. Null component slots count too, although CollectForDeletion skips them. An activating game
// object gives 0 for its whole subtree, because its children are not visited.
int MarkForDestruction(GameObject& go)
{
    if (go.IsActivating())
    {
        ReportError(kGameObjectBeingActivated, go.GetInstanceID());
        return 0;
    }
    if (gGameObjectDestroyedHook != nullptr)
        gGameObjectDestroyedHook(go);
    go.WillDestroyGameObject();
    int count = go.GetComponentCount() + 1;
    for (GameObject* child : ChildGameObjects(go))
        count += MarkForDestruction(*child);
    return count;
}

void CollectForDeletion(GameObject& go, BatchDelete& batch)
{
    if (go.IsActivating())
    {
        // Left alive: it must not keep a link into the hierarchy going away.
        // RemoveFromParent leaves the father pointer for callers that destroy
        // the transform; this one lives on, so it becomes a root.
        if (Transform* transform = go.GetTransform())
        {
            transform->RemoveFromParent(false);
            transform->SetParentInternal(nullptr);
        }
        ReportError(kGameObjectBeingActivated, go.GetInstanceID());
        return;
    }
    // Child subtrees are added first, then this object's components, then the object itself, so an
    // owner follows what it holds.
    for (GameObject* child : ChildGameObjects(go))
        CollectForDeletion(*child, batch);
    for (int index = 0; index < go.GetComponentCount(); ++index)
    {
        if (Component* component = go.GetComponentAtIndex(index))
            AddToBatchDelete(component, batch);
    }
    AddToBatchDelete(&go, batch);
}
} // namespace

void DestroyGameObjectHierarchy(GameObject& go)
{
    // Deactivation comes first, so active components shut down before WillDestroyGameObject
    // reaches them. The root is detached only after the notifications, which therefore run with
    // its parent link still in place.
    go.Deactivate(kDeactivateHierarchyForDestroy);
    const int count = MarkForDestruction(go);
    if (Transform* transform = go.GetTransform())
        transform->RemoveFromParent(true);
    // A game object that is not refused counts itself, so 0 can only mean that the root was being
    // activated.
    if (count == 0)
        return;
    BatchDelete batch;
    BeginBatchDelete(batch, count);
    CollectForDeletion(go, batch);
    CommitBatchDelete(batch);
}

void ImmediateDestroyObject(Object* object, int flags)
{
    if (object == nullptr)
        return;
    const int classID = object->GetClassID();
    if (IsDerivedFrom(classID, Component::kClassID))
        DestroyComponent(*static_cast<Component*>(object), flags);
    else if (IsDerivedFrom(classID, GameObject::kClassID))
        DestroyGameObject(*static_cast<GameObject*>(object));
    else if (IsDerivedFrom(classID, ClassID::AssetBundle))
        ReportError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                    "AssetBundle.",
                    object->GetInstanceID());
    else
        DeleteObjectAndForgetPersistent(object);
}
