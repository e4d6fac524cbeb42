#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class Transform;
class AwakeAfterLoadQueue;
struct MessageIdentifier;
struct MessageData;

// One entry of a game object's component list: the component's class ID and the component.
struct ComponentPair
{
    int classID;
    Component* component;
};

class GameObject;

// A list of active game objects in the order they became active.
struct ActiveGameObjectList
{
    GameObject* first = nullptr;
    GameObject* last = nullptr;
};

// Every game object that is active in hierarchy is in exactly one of the two lists.
struct ActiveGameObjectLists
{
    ActiveGameObjectList tagged;
    ActiveGameObjectList untagged;
};

// Null outside GameObject's class initialise .. clean-up.
ActiveGameObjectLists* GetActiveGameObjectLists();

// The node of the scene: a named holder of components with a layer, a tag and
// an active flag. The first Transform or RectTransform places it in the hierarchy.
class GameObject : public EditorExtension
{
public:
    DECLARE_CLASS_CONSTANTS(GameObject)
    static constexpr uint8_t kActiveNotComputed = 255;

    DECLARE_OBJECT_SERIALIZE()

    explicit GameObject(MemoryLabel label);
    ~GameObject() override;

    // Class callbacks: the active-object lists live from initialise to clean-up.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;
    int GetClassID() const override { return kClassID; }

    // Component list.
    int GetComponentCount() const { return int(m_Component.size()); }
    const ComponentPair& GetComponentPairAtIndex(int index) const { return m_Component[size_t(index)]; }
    Component* GetComponentAtIndex(int index) const { return m_Component[size_t(index)].component; }
    Transform* GetTransform() const;
    Component* FindComponentByExactClassID(int classID) const;
    Component* FindComponentOfClass(int classID) const;
    int CountDerivedComponents(int classID) const;
    int GetComponentIndex(const Component* component) const;
    // The first component of exactly classID here, else on the parents' game
    // objects up to the root; null when none has one.
    Component* FindComponentInParents(int classID) const;
    // Appends without any notification; for hidden auxiliary objects.
    void AttachComponent(Component* component);
    // Adds and awakes the component, then announces it to every component
    // ("OnDidAddComponent") unless announce is false: the caller then calls
    // AnnounceAddedComponent once the component is complete.
    void AddComponentInternal(Component* component, bool announce = true);
    void AnnounceAddedComponent(Component* component);
    // The component is detached, not destroyed.
    void RemoveComponentAtIndex(int index);
    // For loading: appends a pair as read, without touching the component.
    void AppendComponentPairInternal(int classID, Component* component);

    // Activation.
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool active);
    void Activate();
    // mode 0: plain deactivation; 2: the game object is being destroyed.
    void Deactivate(int mode);
    void RefreshActiveState();
    void UpdateActiveGONode();
    bool IsActivating() const { return m_IsActivating; }
    bool IsDestroying() const { return m_IsDestroying; }
    // Sets the own flag without an activation pass (loading and cloning).
    void SetSelfActiveInternal(bool active) { m_IsActive = active; }

    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);

    // Messages.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message) const;
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void RecomputeSupportedMessages();
    void UpdateSupportedMessages();
    void WillDestroyGameObject();

    // True when exactly one transform was found; merges or adds one otherwise.
    bool EnsureSingleTransform(bool preferTransform, bool fixPersistent);

    static void CopyFieldsForClone(const GameObject& source, GameObject& destination);

    // Scripts' add-component by type: an engine component class of the same
    // name, or a script behaviour of the class. Answers the new component's
    // script object, or null after reporting why nothing was added. Defined
    // with the other ways of adding components (ComponentUtility.cpp).
    static ScriptingObjectPtr AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr scriptType);

    // The serialized fields in their fixed order; defined in the class's source
    // file, which instantiates it for every transfer back-end.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Active-list links, for the list walkers.
    GameObject* GetNextActive() const { return m_NextActive; }

private:
    friend struct ActivationPass;

    void LinkActiveNode();
    void UnlinkActiveNode();
    void RemovePairAt(size_t index) { m_Component.erase(m_Component.begin() + index); }
    void RemoveDuplicatePairs();
    void RemoveUnloadablePairs();
    void RepairBackLinks();
    void SendComponentMessage(const MessageIdentifier& message, Component* component);

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    mutable uint8_t m_ActiveCache = kActiveNotComputed;
    bool m_IsDestroying = false;
    bool m_IsActivating = false;
    uint32_t m_SupportedMessages = 0;
    ConstantString m_Name;
    GameObject* m_PreviousActive = nullptr;
    GameObject* m_NextActive = nullptr;
    ActiveGameObjectList* m_ActiveOwner = nullptr;
};

// Scripts' new game object: active, with a Transform, named "New Game Object"
// when no name is given. Defined in ComponentUtility.cpp.
GameObject* CreateGameObjectWithName(const char* name);
// Sends the message to one object when its class handles it.
void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data);
// The first component conflicting with classID under the component rules, or null.
Component* FindConflictingComponent(const GameObject& gameObject, int classID);
// Recomputes the active state of the game object and its descendants; the
// components that became active are awoken with mode 8, children's first.
void ActivateAwakeRecursively(GameObject& gameObject, int mode);

inline bool IsTransformClassID(int classID)
{
    return classID == ClassID::Transform || classID == ClassID::RectTransform;
}
