/*
 * Adds components to game objects together with everything they require, and answers related
 * questions about removal, names, paths and lookup. An add by name, class or script type ends in
 * AddComponentWithRequirements, which works in two phases. The first recursively checks the rules
 * and collects a list with requirements ahead of their dependents, touching nothing; the second
 * creates, binds and awakes each entry. Script code can run in the second phase and destroy
 * objects, so instance IDs are kept to find out what survived. Failures travel as text in an
 * optional error string.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/ComponentRules.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/RectTransform.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace
{
constexpr int kGeneratedPrefabHideFlag = 8;
constexpr uint16_t kMainCameraTag = 5;
constexpr const char kEngineNamespacePrefix[] = "OrvexEngine.";

// The working lists of one request: short-lived, so on the temporary allocator.
typedef dynamic_array<ComponentToAdd> ComponentList;

// Returns false so that a check can report and leave in one statement. A null error means the
// caller does not want the text.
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
    // A class without a record counts as concrete, so this check alone does not refuse an unknown
    // ID.
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr && record->isAbstract;
}

bool IsScriptBehaviour(const Component& component)
{
    return component.GetClassID() == ClassID::MoxtarBehaviour;
}

bool ScriptClassDerivesFrom(ScriptingClassPtr scriptClass, ScriptingClassPtr baseClass)
{
    // Null on either side is no match, which lets callers pass on the class of an unbound
    // behaviour without testing it. A class counts as deriving from itself.
    if (scriptClass == nullptr || baseClass == nullptr)
        return false;
    return scriptClass == baseClass || GetScriptingBridge().ScriptClassIsSubclassOf(scriptClass, baseClass);
}

const char* ScriptClassNameOf(ScriptingClassPtr scriptClass)
{
    const char* name = GetScriptingBridge().ScriptClassName(scriptClass);
    // The name goes into %s formats, strings and class lookups, so a null from the bridge is
    // turned into an empty string.
    return name != nullptr ? name : "";
}

Object* FindScriptForClass(ScriptingClassPtr scriptClass)
{
    if (scriptClass == nullptr)
        return nullptr;
    return GetScriptingBridge().FindMoxtarScriptForClass(scriptClass);
}

ScriptingClassPtr ClassOfScript(Object* script)
{
    if (script == nullptr)
        return nullptr;
    return GetScriptingBridge().ScriptClassOfScript(script);
}

// Null for an engine component as well as for a behaviour whose class the bridge cannot give.
// Callers that must tell the two apart test the class ID themselves.
ScriptingClassPtr ScriptClassOfBehaviour(const Component& component)
{
    if (!IsScriptBehaviour(component))
        return nullptr;
    return GetScriptingBridge().BehaviourScriptClass(const_cast<Component*>(&component));
}

ScriptingClassPtr ScriptClassForNativeClass(int classID)
{
    return GetScriptingBridge().ScriptClassForClassID(classID);
}

// Derivation is tested because rules may name base classes: an entry of a derived class satisfies
// a requirement, or triggers a conflict, written for its base.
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

// An abstract requirement cannot be created automatically, since nothing says which derived class
// is wanted. The message lists the choices instead: concrete classes A and B give "'A' or 'B'".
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
    return Fail(error,
                Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                       list.c_str(), go.GetName()));
}

// The first rule that fails decides the message, so the order of the tests matters: a conflict is
// reported ahead of a duplicate, and a duplicate ahead of an abstract class.
bool CheckAddRules(const GameObject& go, int classID, const ComponentList& inProgress, EngineString* error)
{
    const char* className = ClassIDToName(classID);
    if (go.IsDestroying())
        return Fail(error, "Can't add component to object that is being destroyed.");
    if (!IsDerivedFrom(classID, Component::kClassID))
        return Fail(error, Format("Can't add component because '%s' is not derived from Component.", className));
    if (Component* existing = FindConflictingComponent(go, classID))
        return Fail(
            error,
            Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                   className, go.GetName(), GetObjectClassName(*existing)));
    // Nothing of this request is on the game object yet, so conflicts among the requested
    // component and its requirements show up only in the in-progress list.
    const int conflict = FindConflictInProgress(inProgress, classID);
    if (conflict != -1)
        return Fail(error,
                    Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                           className, go.GetName(), ClassIDToName(conflict)));
    // Conflicts on the game object have already been reported above, so what is left to fail here
    // is a class that is present and may not repeat.
    if (!CanAddComponent(go, classID))
        return Fail(
            error,
            Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                   className, go.GetName()));
    if (IsGeneratedPrefab(go))
        return Fail(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and "
                                  "can only be modified through an AssetPostprocessor.",
                                  className, go.GetName()));
    if (IsAbstractClass(classID))
        return Fail(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                                  "that is derived from '%s' instead.",
                                  className, className));
    return true;
}

// A script found for the class must be a valid behaviour script.
bool CheckScriptStatus(ScriptingClassPtr scriptClass, EngineString* error)
{
    Object* script = FindScriptForClass(scriptClass);
    // A class without a script asset gets status 0 and passes, so script is known to be non-null
    // below the next test.
    const int status = script != nullptr ? GetScriptingBridge().GetMoxtarScriptStatus(script) : 0;
    if (status == 0)
        return true;
    const char* name = script->GetName();
    // A name mismatch is reported ahead of the editor-script test, and that test ahead of the
    // remaining status codes. A nonzero code not listed in the switch gets the general message
    // about the base class.
    if (status == -3)
        return Fail(error, Format("Can't add script behaviour %s. The scripts file name does not match the name of the "
                                  "class defined in the script!",
                                  name));
    if (GetScriptingBridge().IsEditorScript(script))
        return Fail(error, Format("Can't add script behaviour %s because it is an editor script. To attach a script it "
                                  "needs to be outside the 'Editor' folder.",
                                  name));
    switch (status)
    {
    case -5: return Fail(error, Format("Can't add script behaviour %s. The script can't be an interface!", name));
    case -4: return Fail(error, Format("Can't add script behaviour %s. The script class can't be abstract!", name));
    case -1:
        return Fail(error, Format("Script %s has not finished compilation yet. Please wait until compilation of the "
                                  "script has finished and try again.",
                                  name));
    case -6:
        return Fail(error, Format("Can't add script behaviour %s. Generic MoxtarBehaviours are not supported!", name));
    default:
        return Fail(error,
                    Format("Can't add script behaviour %s. The script needs to derive from MoxtarBehaviour!", name));
    }
}

// A class marked as allowed once per game object (it or a base) may not join
// a behaviour whose script class already derives from the marked class.
bool CheckAllowedOnce(const GameObject& go, ScriptingClassPtr scriptClass, EngineString* error)
{
    if (scriptClass == nullptr)
        return true;
    ScriptingClassPtr once = GetScriptingBridge().CallGetParentTypeDisallowingMultipleInclusion(scriptClass);
    if (once == nullptr)
        return true;
    // Suppose B carries the mark and both D and E derive from it. Adding D beside an E finds that
    // E derives from B and gives the longer message naming B; beside a plain B, existing equals
    // once and the short message is enough.
    for (int index = 0; index < go.GetComponentCount(); ++index)
    {
        const Component* component = go.GetComponentAtIndex(index);
        ScriptingClassPtr existing = component != nullptr ? ScriptClassOfBehaviour(*component) : nullptr;
        if (!ScriptClassDerivesFrom(existing, once))
            continue;
        if (existing == once)
            return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                      ScriptClassNameOf(scriptClass), go.GetName(), ScriptClassNameOf(existing)));
        return Fail(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA "
                                  "GameObject can only contain one '%s' component",
                                  ScriptClassNameOf(scriptClass), go.GetName(), ScriptClassNameOf(existing),
                                  ScriptClassNameOf(once)));
    }
    return true;
}

bool InProgressHasScriptClass(const ComponentList& inProgress, ScriptingClassPtr scriptClass)
{
    for (const ComponentToAdd& entry : inProgress)
    {
        // Entries for engine classes carry no script class, so they are translated to the one that
        // represents them. Without this, a script requiring an engine type would not see that it
        // is already in progress.
        ScriptingClassPtr entryClass =
            entry.scriptClass != nullptr ? entry.scriptClass : ScriptClassForNativeClass(entry.classID);
        if (ScriptClassDerivesFrom(entryClass, scriptClass))
            return true;
    }
    return false;
}

bool GameObjectHasScriptClass(const GameObject& go, ScriptingClassPtr scriptClass)
{
    for (int index = 0; index < go.GetComponentCount(); ++index)
    {
        const Component* component = go.GetComponentAtIndex(index);
        if (component != nullptr && IsComponentOfScriptClass(*component, scriptClass))
            return true;
    }
    return false;
}

// An engine component class when the type is one, else the script behaviour
// of the class; false when the class has no script to add.
bool RequirementForScriptClass(ScriptingClassPtr required, ComponentToAdd& requirement)
{
    // The namespace must match exactly: a type in OrvexEngine.UI takes the script route below. So
    // does a type in OrvexEngine whose name is not that of a component class.
    const char* nameSpace = GetScriptingBridge().ScriptClassNamespace(required);
    if (nameSpace != nullptr && std::strcmp(nameSpace, "OrvexEngine") == 0)
    {
        const int classID = ClassNameToID(ScriptClassNameOf(required));
        if (classID != -1 && IsDerivedFrom(classID, Component::kClassID))
        {
            requirement = {classID, nullptr};
            return true;
        }
    }
    Object* script = FindScriptForClass(required);
    if (script == nullptr)
        return false;
    // The class is read back from the script asset found, not copied from the required type.
    requirement = {ClassID::MoxtarBehaviour, ClassOfScript(script)};
    return true;
}

// Declared ahead because it and CollectScriptRequirements call each other.
bool CollectComponentsToAdd(const GameObject& go, int classID, ScriptingClassPtr scriptClass, ComponentList& toAdd,
                            ComponentList& inProgress, EngineString* error);

bool CollectScriptRequirements(const GameObject& go, ScriptingClassPtr scriptClass, ComponentList& toAdd,
                               ComponentList& inProgress, EngineString* error)
{
    if (scriptClass == nullptr)
        return true;
    // A required type that is null, already present, already in progress or without a script is
    // skipped, and the add goes on. A requirement that can be added but breaks a rule makes the
    // whole request fail.
    for (ScriptingClassPtr required : GetScriptingBridge().CallGetRequiredComponents(scriptClass))
    {
        ComponentToAdd requirement;
        if (required == nullptr || InProgressHasScriptClass(inProgress, required) ||
            GameObjectHasScriptClass(go, required) || !RequirementForScriptClass(required, requirement))
            continue;
        if (!CheckRequiredClassIsConcrete(go, requirement.classID, error) ||
            !CollectComponentsToAdd(go, requirement.classID, requirement.scriptClass, toAdd, inProgress, error))
            return false;
    }
    return true;
}

// Walks the requirements depth first. For an AudioSource on an object without a transform,
// inProgress becomes AudioSource, Transform while toAdd becomes Transform, AudioSource, so the
// transform is created first. A failure at any depth returns false before anything has been
// created.
bool CollectComponentsToAdd(const GameObject& go, int classID, ScriptingClassPtr scriptClass, ComponentList& toAdd,
                            ComponentList& inProgress, EngineString* error)
{
    if (!CheckAddRules(go, classID, inProgress, error))
        return false;
    // Entered before the requirements are visited and not taken out again. That stops two classes
    // that require each other from recursing forever, and keeps a requirement shared by two
    // entries from being collected twice.
    inProgress.push_back({classID, scriptClass});
    for (int required : GetComponentRequirements(classID))
    {
        if (go.FindComponentOfClass(required) != nullptr || InProgressDerivesFrom(inProgress, required))
            continue;
        if (!CheckRequiredClassIsConcrete(go, required, error) ||
            !CollectComponentsToAdd(go, required, nullptr, toAdd, inProgress, error))
            return false;
    }
    // The script's own checks and requirements come after those of the native class, and still
    // before the entry is appended, so required scripts are created ahead of this one.
    if (classID == ClassID::MoxtarBehaviour &&
        (!CheckScriptStatus(scriptClass, error) || !CheckAllowedOnce(go, scriptClass, error) ||
         !CollectScriptRequirements(go, scriptClass, toAdd, inProgress, error)))
        return false;
    toAdd.push_back({classID, scriptClass});
    return true;
}

bool IsStillAlive(InstanceID instanceID, const Object* object)
{
    // The pointer is compared, not followed, so it may already be dangling. An ID that now belongs
    // to another object also counts as gone.
    return FindLiveObject(instanceID) == object;
}

// Binding runs script code, which may destroy the behaviour at once.
bool BindScript(Component& behaviour, ScriptingClassPtr scriptClass, Object* script)
{
    // Read before any script code runs, because the behaviour may no longer be there to ask
    // afterwards.
    const InstanceID instanceID = behaviour.GetInstanceID();
    // The script asset is preferred and the bare class is used when there is none. With neither,
    // the behaviour stays unbound and still counts as alive.
    if (script != nullptr)
        GetScriptingBridge().SetBehaviourScript(&behaviour, script);
    else if (scriptClass != nullptr)
        GetScriptingBridge().SetBehaviourScriptClass(&behaviour, scriptClass);
    return IsStillAlive(instanceID, &behaviour);
}

Component* CreateAndAddComponent(GameObject& go, int classID, ScriptingClassPtr scriptClass, Object* script,
                                 EngineString* error)
{
    // The class IDs are compared exactly, so this refuses a second plain Transform. Another kind
    // of transform gets past here and is settled by EnsureSingleTransform below.
    if (classID == Transform::kClassID && go.FindComponentByExactClassID(Transform::kClassID) != nullptr)
    {
        Fail(error, Format("Can't add a %s component because one is already added.", ClassIDToName(classID)));
        return nullptr;
    }
    Component* component =
        static_cast<Component*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    if (component == nullptr)
    {
        Fail(error,
             Format("Can't add component because the component '%s' can't be produced.", ClassIDToName(classID)));
        return nullptr;
    }
    component->Reset();
    // A script behaviour is announced to the other components once its script
    // is bound, so that they see what it implements (an audio listener or
    // source takes the script's audio filter at once).
    const bool isScript = classID == ClassID::MoxtarBehaviour;
    go.AddComponentInternal(component, !isScript);
    if (isScript)
    {
        // The binding destroyed the component, so the pointer must not be used any more. No text
        // is written to error in this case.
        if (!BindScript(*component, scriptClass, script))
            return nullptr;
        go.AnnounceAddedComponent(component);
    }
    // The first Reset ran on a detached component; this one runs with its game object set and its
    // script bound.
    component->Reset();
    component->ApplyContextDefaults();
    if (classID == Transform::kClassID || classID == RectTransform::kClassID)
    {
        // A second transform of the kind already there is merged into it and
        // deleted: the one left is the component this add produced.
        go.EnsureSingleTransform(classID == Transform::kClassID, true);
        component = go.GetTransform();
    }
    // The awake comes last, when the component is attached, bound and reset, and when any merging
    // of transforms has settled which object remains.
    component->AwakeAfterLoad(4);
    return component;
}

EngineString ComponentDisplayName(const Component& component)
{
    ScriptingClassPtr scriptClass = ScriptClassOfBehaviour(component);
    if (scriptClass != nullptr)
        return EngineString(ScriptClassNameOf(scriptClass)) + " (Script)";
    return GetObjectClassName(component);
}

bool IsSameKind(const Component& candidate, const Component& component)
{
    // The component counts as its own kind even when it is a behaviour without a script class,
    // which the last test would reject. CanRemoveComponent depends on this for its count.
    if (&candidate == &component)
        return true;
    if (candidate.GetClassID() != component.GetClassID())
        return false;
    if (component.GetClassID() != ClassID::MoxtarBehaviour)
        return true;
    // Two behaviours are of one kind when they share the very same script class; two unbound ones
    // are not.
    ScriptingClassPtr scriptClass = ScriptClassOfBehaviour(component);
    return scriptClass != nullptr && ScriptClassOfBehaviour(candidate) == scriptClass;
}

// IDs are compared for equality, so a requirement written for a base class of requiredClassID does
// not count.
bool RequiresExactly(int classID, int requiredClassID)
{
    for (int required : GetComponentRequirements(classID))
    {
        if (required == requiredClassID)
            return true;
    }
    return false;
}

// The names end at the first null pointer, so a null first adds nothing. A name that fails is
// reported and the rest are still tried. The caller starts and ends the va_list.
void AddComponentsFromList(GameObject& go, const char* first, va_list names)
{
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByName(go, name, &error) == nullptr)
            ReportMessage(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, go.GetInstanceID());
    }
}

// The shared first half of the creation functions: the object comes back named and awake but not
// activated and without components. The hide flags are set ahead of the reset and the awake, and
// are left untouched when setHideFlags is false.
GameObject* NewGameObject(const EngineString& name, int hideFlags, bool setHideFlags)
{
    GameObject* go =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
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

Component* AddComponentWithRequirements(GameObject& go, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    ComponentList toAdd(kMemTempAlloc);
    ComponentList inProgress(kMemTempAlloc);
    // All rules are checked for the whole request here, so a refusal leaves the game object as it
    // was.
    if (!CollectComponentsToAdd(go, classID, scriptClass, toAdd, inProgress, error) || toAdd.empty())
        return nullptr;
    Component* last = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        EngineString creationError;
        // The requested component is the last entry, because each entry is appended after its
        // requirements; last therefore ends up as the one asked for. Texts from several failed
        // creations are joined in error.
        last = AddComponentWithScriptClass(go, entry.classID, entry.scriptClass, &creationError);
        if (error != nullptr)
            *error += creationError;
    }
    return last;
}

Component* AddComponentWithScriptClass(GameObject& go, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    // Skips the rules and the requirements. When no script asset is found for the class, null is
    // passed and the binding falls back to the class itself.
    return CreateAndAddComponent(go, classID, scriptClass, FindScriptForClass(scriptClass), error);
}

Component* AddComponentByName(GameObject& go, const char* name, EngineString* error)
{
    // sizeof counts the terminating zero, so 1 is taken off: 13 becomes 12, and
    // "OrvexEngine.Camera" is looked up as "Camera".
    const size_t prefixLength = sizeof(kEngineNamespacePrefix) - 1;
    if (std::strncmp(name, kEngineNamespacePrefix, prefixLength) == 0)
        name += prefixLength;
    // An engine component wins over a script of the same name. An engine class that is not a
    // component does not end the search: a script of that name is still tried before the error is
    // chosen.
    const int classID = ClassNameToID(name);
    if (classID != -1 && IsDerivedFrom(classID, Component::kClassID))
        return AddComponentWithRequirements(go, classID, nullptr, error);
    Object* script = GetScriptingBridge().FindMoxtarScriptByClassName(name);
    if (script != nullptr)
        return AddComponentWithRequirements(go, ClassID::MoxtarBehaviour, ClassOfScript(script), error);
    if (classID == -1)
        Fail(error, Format("Can't add component because class '%s' doesn't exist!", name));
    else
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

// The list must end with a null pointer, since nothing else marks its end.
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
    // Activated before the components are added, so each of them joins an object that is already
    // active.
    go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsFromList(*go, firstComponent, names);
    va_end(names);
    return go;
}

GameObject* CreateGameObjectWithName(const char* name)
{
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

GameObject* CreateGameObjectWithHideFlags(const EngineString& name, bool activate, int hideFlags,
                                          const char* firstComponent, ...)
{
    GameObject* go = NewGameObject(name, hideFlags, true);
    // With activate false the object is returned bare: the component names are used only for an
    // object that is activated here.
    if (go == nullptr || !activate)
        return go;
    go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsFromList(*go, firstComponent, names);
    va_end(names);
    return go;
}

// Answers whether the component may go and explains a refusal in error. A component that is
// detached or not in its game object's list gives false without any text.
bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) == -1)
        return false;
    // Tested by exact class, so a component of a derived transform class is left to the dependency
    // test below.
    if (component.GetClassID() == Transform::kClassID)
        return Fail(
            error,
            Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                   "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                   go->GetName()));
    EngineString dependents;
    int sameKind = 0;
    // One pass gathers the classes that require this component and counts the components that
    // could stand in for it.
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
    // The count includes the component itself, so 2 means one of its kind stays behind. A Camera
    // beside a FlareLayer cannot be removed when it is the only one, but can when there is a
    // second Camera.
    if (dependents.empty() || sameKind >= 2)
    {
        // Cleared on success so that text from an earlier call is not taken for a refusal.
        if (error != nullptr)
            error->clear();
        return true;
    }
    return Fail(error, Format("Can't remove %s because %s depends on it", ComponentDisplayName(component).c_str(),
                              dependents.c_str()));
}

// The same closing steps as for a newly added component, but awoken with mode 0 instead of 4.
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
        // An object destroyed by an earlier receiver is skipped, and so is one that has been
        // deactivated by the time its turn comes. Game objects created during the sending are not
        // in the list and do not get the message.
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
        if (scriptClass != nullptr)
        {
            // A script class replaces the engine type name: Door in namespace Game is shown as
            // "Game.Door", and without a namespace as "Door".
            const char* nameSpace = GetScriptingBridge().ScriptClassNamespace(scriptClass);
            const char* name = ScriptClassNameOf(scriptClass);
            type = nameSpace != nullptr && nameSpace[0] != '\0' ? Format("%s.%s", nameSpace, name) : EngineString(name);
        }
    }
    return Format("%s (%s)", object->GetName(), type.c_str());
}

// Accepts a game object or a component; anything else, including null and a detached component,
// gives an empty path.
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
    // Climbs from the object to its root and puts each parent's name in front: for Hand under Arm
    // under Body the path grows from "Hand" to "Arm/Hand" to "Body/Arm/Hand". Without a transform
    // it is just the object's own name.
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        path = EngineString(parent->GetName()) + "/" + path;
    return path;
}

EngineString FormatSceneHierarchyPath(GameObject* go)
{
    const EngineString path = GetHierarchyPath(go);
    // An empty path gives an empty string, not a sentence with empty quotes.
    return path.empty() ? EngineString() : Format("Scene hierarchy path \"%s\"", path.c_str());
}

// Takes the first match in the tagged list, so with several enabled main cameras the list order
// decides. The list holds active objects, and one whose camera is missing or disabled is passed
// over.
Component* FindMainCamera()
{
    const ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObject* go = lists->tagged.first; go != nullptr; go = go->GetNextActive())
    {
        if (go->GetTag() != kMainCameraTag)
            continue;
        Component* camera = go->FindComponentByExactClassID(ClassID::Camera);
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return camera;
    }
    return nullptr;
}

bool IsComponentOfScriptClass(const Component& component, ScriptingClassPtr scriptClass)
{
    // Engine components are compared through the script class that represents them, so one test
    // serves both kinds and a script base class can match either.
    ScriptingClassPtr own = IsScriptBehaviour(component) ? ScriptClassOfBehaviour(component)
                                                         : ScriptClassForNativeClass(component.GetClassID());
    return ScriptClassDerivesFrom(own, scriptClass);
}

// For engine classes the script argument is ignored. For behaviours the script's class decides,
// and without one there is no match.
Component* FindComponentOfClassOrScript(GameObject& go, int classID, Object* script)
{
    if (classID != ClassID::MoxtarBehaviour)
        return go.FindComponentOfClass(classID);
    ScriptingClassPtr scriptClass = ClassOfScript(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int index = 0; index < go.GetComponentCount(); ++index)
    {
        Component* component = go.GetComponentAtIndex(index);
        // The class is taken from the live script object here, so a behaviour that has none yet
        // cannot match.
        if (component == nullptr || !IsScriptBehaviour(*component) || component->GetCachedScriptingObject() == nullptr)
            continue;
        if (ScriptClassDerivesFrom(GetScriptingBridge().ScriptObjectClass(component->GetCachedScriptingObject()),
                                   scriptClass))
            return component;
    }
    return nullptr;
}

// Turns a script-side type into an add request. Types derived from the behaviour base class are
// added as script behaviours, the others through the engine class of the same name. The result is
// the script object of the new component, or null after a message.
ScriptingObjectPtr GameObject::AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr scriptType)
{
    ScriptingClassPtr scriptClass =
        scriptType != nullptr ? GetScriptingBridge().ScriptClassFromSystemType(scriptType) : nullptr;
    if (scriptClass == nullptr)
    {
        ReportMessage("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeScriptingWarning, 0);
        return nullptr;
    }
    // Taken before the add, so that the error path can check for the game object without touching
    // it.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    ScriptingClassPtr behaviourBase = GetScriptingBridge().BehaviourBaseScriptClass();
    EngineString error;
    Component* component = nullptr;
    if (ScriptClassDerivesFrom(scriptClass, behaviourBase))
    {
        // The script asset is created before the add, which looks it up again by class for its
        // status check and for the binding.
        if (FindScriptForClass(scriptClass) == nullptr)
            GetScriptingBridge().CreateMoxtarScriptForClass(scriptClass);
        component = AddComponentWithRequirements(gameObject, ClassID::MoxtarBehaviour, scriptClass, &error);
    }
    else
    {
        const int classID = ClassNameToID(ScriptClassNameOf(scriptClass));
        if (classID == -1)
        {
            ReportMessage(Format("AddComponent asking for \"%s\" which is not a Orvex engine type.",
                                 ScriptClassNameOf(scriptClass))
                              .c_str(),
                          0, __FILE__, __LINE__, kLogModeScriptingWarning, 0);
            return nullptr;
        }
        // No test for a component class is needed here: CheckAddRules refuses a class not derived
        // from Component and supplies the text reported below.
        component = AddComponentWithRequirements(gameObject, classID, nullptr, &error);
    }
    if (component != nullptr)
        return GetScriptingBridge().GetOrCreateScriptObject(component);
    // Script code run by the add may have destroyed the game object.
    const InstanceID context = FindLiveObject(gameObjectID) != nullptr ? gameObjectID : 0;
    ReportMessage(error.c_str(), 0, __FILE__, __LINE__, kLogModeLog, context);
    return nullptr;
}
