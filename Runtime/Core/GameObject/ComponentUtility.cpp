#include "Runtime/Core/GameObject/ComponentUtility.h"

#include "Runtime/Core/Behaviour/Behaviour.h"

#include "Runtime/Core/GameObject/ComponentRules.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/RectTransform.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace
{
constexpr int kMoxtarBehaviourClassID = 114;
constexpr int kGeneratedPrefabHideFlag = 8;
constexpr int kCameraClassID = 20;
constexpr uint16_t kMainCameraTag = 5;
constexpr const char kEngineNamespacePrefix[] = "OrvexEngine.";

typedef std::vector<ComponentToAdd> ComponentList;

bool Fail(EngineString* error, const EngineString& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

bool IsGeneratedPrefab(const GameObject& go)
{
    return go.IsPersistent() && (go.GetHideFlags() & kGeneratedPrefabHideFlag) != 0;
}

bool IsAbstractClass(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr && record->isAbstract;
}

bool InProgressDerivesFrom(const ComponentList& inProgress, int baseClassID)
{
    for (const ComponentToAdd& entry : inProgress)
    {
        if (IsDerivedFrom(entry.classID, baseClassID))
            return true;
    }
    return false;
}

// The rule class of classID's conflicts that an entry in progress derives from, or -1.
int FindConflictInProgress(const ComponentList& inProgress, int classID)
{
    for (int conflicting : GetComponentConflicts(classID))
    {
        if (InProgressDerivesFrom(inProgress, conflicting))
            return conflicting;
    }
    return -1;
}

bool CanAddComponent(const GameObject& go, int classID)
{
    const bool unique = go.FindComponentOfClass(classID) == nullptr || AllowsMultipleComponents(classID);
    return unique && FindConflictingComponent(go, classID) == nullptr;
}

bool CheckRequiredClassIsConcrete(const GameObject& go, int classID, EngineString* error)
{
    if (!IsAbstractClass(classID))
        return true;
    std::vector<int> concrete;
    FindAllDerivedClasses(classID, concrete, true);
    EngineString list;
    for (int derived : concrete)
    {
        if (!list.empty())
            list += " or ";
        list += Format("'%s'", ClassIDToName(derived));
    }
    return Fail(error, Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                              list.c_str(), go.GetName()));
}

bool CheckAddRules(const GameObject& go, int classID, const ComponentList& inProgress, EngineString* error)
{
    const char* className = ClassIDToName(classID);
    if (go.IsDestroying())
        return Fail(error, "Can't add component to object that is being destroyed.");
    if (!IsDerivedFrom(classID, Component::kClassID))
        return Fail(error, Format("Can't add component because '%s' is not derived from Component.", className));
    if (Component* existing = FindConflictingComponent(go, classID))
        return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                  className, go.GetName(), GetObjectClassName(*existing)));
    const int conflict = FindConflictInProgress(inProgress, classID);
    if (conflict != -1)
        return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                  className, go.GetName(), ClassIDToName(conflict)));
    if (!CanAddComponent(go, classID))
        return Fail(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                                  className, go.GetName()));
    if (IsGeneratedPrefab(go))
        return Fail(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                                  className, go.GetName()));
    if (IsAbstractClass(classID))
        return Fail(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                  className, className));
    return true;
}

bool CollectComponentsToAdd(const GameObject& go, int classID, ScriptingClassPtr scriptClass, ComponentList& toAdd,
                            ComponentList& inProgress, EngineString* error)
{
    if (!CheckAddRules(go, classID, inProgress, error))
        return false;
    inProgress.push_back({classID, scriptClass});
    for (int required : GetComponentRequirements(classID))
    {
        if (go.FindComponentOfClass(required) != nullptr || InProgressDerivesFrom(inProgress, required))
            continue;
        if (!CheckRequiredClassIsConcrete(go, required, error) ||
            !CollectComponentsToAdd(go, required, nullptr, toAdd, inProgress, error))
            return false;
    }
    toAdd.push_back({classID, scriptClass});
    return true;
}

bool IsStillAlive(InstanceID instanceID, const Object* object)
{
    return FindLiveObject(instanceID) == object;
}

Component* CreateAndAddComponent(GameObject& go, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    if (classID == Transform::kClassID && go.FindComponentByExactClassID(Transform::kClassID) != nullptr)
    {
        Fail(error, Format("Can't add a %s component because one is already added.", ClassIDToName(classID)));
        return nullptr;
    }
    Component* component =
        static_cast<Component*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    if (component == nullptr)
    {
        Fail(error, Format("Can't add component because the component '%s' can't be produced.", ClassIDToName(classID)));
        return nullptr;
    }
    component->Reset();
    go.AddComponentInternal(component);
    if (classID == kMoxtarBehaviourClassID && gScriptingBridge.CreateScriptInstance != nullptr)
    {
        // Script code run by the new instance may destroy the component at once.
        const InstanceID instanceID = component->GetInstanceID();
        gScriptingBridge.CreateScriptInstance(component, scriptClass, nullptr, nullptr);
        if (!IsStillAlive(instanceID, component))
            return nullptr;
    }
    component->Reset();
    component->ApplyContextDefaults();
    if (classID == Transform::kClassID || classID == RectTransform::kClassID)
        go.EnsureSingleTransform(classID == Transform::kClassID, true);
    component->AwakeAfterLoad(4);
    return component;
}

ScriptingClassPtr ScriptClassOfBehaviour(const Component& component)
{
    if (component.GetClassID() != kMoxtarBehaviourClassID || gScriptingBridge.ScriptObjectClass == nullptr ||
        component.GetCachedScriptingObject() == nullptr)
        return nullptr;
    return gScriptingBridge.ScriptObjectClass(component.GetCachedScriptingObject());
}

EngineString ComponentDisplayName(const Component& component)
{
    ScriptingClassPtr scriptClass = ScriptClassOfBehaviour(component);
    if (scriptClass != nullptr && gScriptingBridge.ScriptClassName != nullptr)
        return EngineString(gScriptingBridge.ScriptClassName(scriptClass)) + " (Script)";
    return GetObjectClassName(component);
}

bool IsSameKind(const Component& candidate, const Component& component)
{
    if (&candidate == &component)
        return true;
    if (candidate.GetClassID() != component.GetClassID())
        return false;
    if (component.GetClassID() != kMoxtarBehaviourClassID)
        return true;
    ScriptingClassPtr scriptClass = ScriptClassOfBehaviour(component);
    return scriptClass != nullptr && ScriptClassOfBehaviour(candidate) == scriptClass;
}

bool RequiresExactly(int classID, int requiredClassID)
{
    for (int required : GetComponentRequirements(classID))
    {
        if (required == requiredClassID)
            return true;
    }
    return false;
}

void AddComponentsFromList(GameObject& go, const char* first, va_list names)
{
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByName(go, name, &error) == nullptr)
            ReportMessage(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, go.GetInstanceID());
    }
}

GameObject* NewGameObject(const EngineString& name, int hideFlags, bool setHideFlags)
{
    GameObject* go = static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (go == nullptr)
        return nullptr;
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name.c_str());
    go->AwakeAfterLoad(4);
    return go;
}
} // namespace

Component* AddComponentWithRequirements(GameObject& go, int classID, ScriptingClassPtr scriptClass,
                                        EngineString* error)
{
    ComponentList toAdd;
    ComponentList inProgress;
    if (!CollectComponentsToAdd(go, classID, scriptClass, toAdd, inProgress, error) || toAdd.empty())
        return nullptr;
    Component* last = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        EngineString creationError;
        last = AddComponentWithScriptClass(go, entry.classID, entry.scriptClass, &creationError);
        if (error != nullptr)
            *error += creationError;
    }
    return last;
}

Component* AddComponentWithScriptClass(GameObject& go, int classID, ScriptingClassPtr scriptClass,
                                       EngineString* error)
{
    return CreateAndAddComponent(go, classID, scriptClass, error);
}

Component* AddComponentByName(GameObject& go, const char* name, EngineString* error)
{
    const size_t prefixLength = sizeof(kEngineNamespacePrefix) - 1;
    if (std::strncmp(name, kEngineNamespacePrefix, prefixLength) == 0)
        name += prefixLength;
    const int classID = ClassNameToID(name);
    if (classID == -1)
    {
        Fail(error, Format("Can't add component because class '%s' doesn't exist!", name));
        return nullptr;
    }
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", name));
        return nullptr;
    }
    return AddComponentWithRequirements(go, classID, nullptr, error);
}

void AddComponentsByName(GameObject& go, const char* first, ...)
{
    va_list names;
    va_start(names, first);
    AddComponentsFromList(go, first, names);
    va_end(names);
}

GameObject* CreateGameObject(const EngineString& name, const char* firstComponent, ...)
{
    GameObject* go = NewGameObject(name, 0, false);
    if (go == nullptr)
        return nullptr;
    go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsFromList(*go, firstComponent, names);
    va_end(names);
    return go;
}

GameObject* CreateGameObjectWithHideFlags(const EngineString& name, bool activate, int hideFlags,
                                          const char* firstComponent, ...)
{
    GameObject* go = NewGameObject(name, hideFlags, true);
    if (go == nullptr || !activate)
        return go;
    go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsFromList(*go, firstComponent, names);
    va_end(names);
    return go;
}

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) == -1)
        return false;
    if (component.GetClassID() == Transform::kClassID)
        return Fail(error, Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                  go->GetName()));
    EngineString dependents;
    int sameKind = 0;
    for (int index = 0; index < go->GetComponentCount(); ++index)
    {
        const Component* other = go->GetComponentAtIndex(index);
        if (other == nullptr)
            continue;
        if (RequiresExactly(other->GetClassID(), component.GetClassID()))
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += GetObjectClassName(*other);
        }
        if (IsSameKind(*other, component))
            ++sameKind;
    }
    if (dependents.empty() || sameKind >= 2)
    {
        if (error != nullptr)
            error->clear();
        return true;
    }
    return Fail(error, Format("Can't remove %s because %s depends on it", ComponentDisplayName(component).c_str(),
                              dependents.c_str()));
}

void ResetAndAwakeFromCode(Object& object)
{
    object.Reset();
    object.ApplyContextDefaults();
    object.AwakeAfterLoad(0);
}

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    if (gInstanceIDToObject == nullptr)
        return;
    // Receivers may create or destroy objects: IDs first, each resolved again in turn.
    std::vector<InstanceID> ids;
    for (const auto& entry : *gInstanceIDToObject)
    {
        if (entry.second != nullptr && entry.second->GetClassID() == GameObject::kClassID)
            ids.push_back(entry.first);
    }
    for (InstanceID id : ids)
    {
        Object* object = FindLiveObject(id);
        if (object != nullptr && static_cast<GameObject*>(object)->IsActive())
            static_cast<GameObject*>(object)->SendMessage(message, data);
    }
}

EngineString ObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    EngineString type = Format("OrvexEngine.%s", GetObjectClassName(*object));
    if (IsDerivedFrom(object->GetClassID(), Component::kClassID))
    {
        ScriptingClassPtr scriptClass = ScriptClassOfBehaviour(*static_cast<Component*>(object));
        if (scriptClass != nullptr && gScriptingBridge.ScriptClassName != nullptr)
        {
            const char* nameSpace = gScriptingBridge.ScriptClassNamespace != nullptr
                                        ? gScriptingBridge.ScriptClassNamespace(scriptClass)
                                        : "";
            const char* name = gScriptingBridge.ScriptClassName(scriptClass);
            type = nameSpace != nullptr && nameSpace[0] != '\0' ? Format("%s.%s", nameSpace, name) : EngineString(name);
        }
    }
    return Format("%s (%s)", object->GetName(), type.c_str());
}

EngineString GetHierarchyPath(Object* object)
{
    if (object == nullptr)
        return EngineString();
    const GameObject* go = nullptr;
    if (IsDerivedFrom(object->GetClassID(), GameObject::kClassID))
        go = static_cast<const GameObject*>(object);
    else if (IsDerivedFrom(object->GetClassID(), Component::kClassID))
        go = static_cast<const Component*>(object)->GetGameObjectPtr();
    if (go == nullptr)
        return EngineString();
    EngineString path = go->GetName();
    const Transform* transform = go->GetTransform();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        path = EngineString(parent->GetName()) + "/" + path;
    return path;
}

EngineString FormatSceneHierarchyPath(GameObject* go)
{
    const EngineString path = GetHierarchyPath(go);
    return path.empty() ? EngineString() : Format("Scene hierarchy path \"%s\"", path.c_str());
}

Component* FindMainCamera()
{
    const ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObject* go = lists->tagged.first; go != nullptr; go = go->GetNextActive())
    {
        if (go->GetTag() != kMainCameraTag)
            continue;
        Component* camera = go->FindComponentByExactClassID(kCameraClassID);
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return camera;
    }
    return nullptr;
}
