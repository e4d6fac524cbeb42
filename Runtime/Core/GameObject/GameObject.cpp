/*
 * Keeps a game object's component list, its active state and the messages sent to its components.
 * The active state combines the object's own flag with its parents' state and is cached; Activate,
 * Deactivate and RefreshActiveState run ActivateAwakeRecursively, which recomputes it over the
 * subtree, deactivates components or queues them for awakening, and updates the global active
 * lists. Those lists exist only between InitializeClass and CleanupClass. Adding or removing a
 * component refreshes a mask of supported messages, and CheckConsistency repairs a damaged list in
 * steps whose order matters.
 */
#include "Runtime/Core/GameObject/GameObject.h"

#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/ComponentRules.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <utility>

namespace
{
constexpr int kMaxLayer = 32;
constexpr int kHiddenBrokenComponentFlags = 61;
// A class whose unloadable components are dropped without a report.
constexpr int kSilentlyDroppedClassID = AbsentClassID(17);

ActiveGameObjectLists* gActiveGameObjectLists = nullptr;

void ReportError(const EngineString& message, InstanceID instanceID)
{
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

InstanceID ComponentInstanceID(const ComponentPair& pair)
{
    return pair.component ? pair.component->GetInstanceID() : 0;
}
} // namespace

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return gActiveGameObjectLists;
}

GameObject::GameObject(MemoryLabel label) : EditorExtension(label), m_Component(label) {}

GameObject::~GameObject()
{
    // A game object destroyed while active must not stay reachable from the lists.
    UnlinkActiveNode();
}

void GameObject::InitializeClass()
{
    if (gActiveGameObjectLists == nullptr)
        gActiveGameObjectLists = new ActiveGameObjectLists();
}

void GameObject::CleanupClass()
{
    delete gActiveGameObjectLists;
    gActiveGameObjectLists = nullptr;
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

// Serialize and CopyFieldsForClone only fill fields; the message mask and the active list link
// that follow from them are built here.
void GameObject::AwakeAfterLoad(int /*mode*/)
{
    UpdateSupportedMessages();
    UpdateActiveGONode();
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component)
            pair.component->SetHideFlags(flags);
    }
}

// Goes by the class ID stored in the entry and does not ask the component, so a wrong ID would
// hide the transform; CheckConsistency corrects such IDs.
Transform* GameObject::GetTransform() const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (IsTransformClassID(pair.classID))
            return static_cast<Transform*>(pair.component);
    }
    return nullptr;
}

Component* GameObject::FindComponentByExactClassID(int classID) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.classID == classID)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::FindComponentOfClass(int classID) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (IsDerivedFrom(pair.classID, classID))
            return pair.component;
    }
    return nullptr;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        count += IsDerivedFrom(pair.classID, classID) ? 1 : 0;
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return int(i);
    }
    return -1;
}

// The search begins at this object itself and matches the exact class, so a derived component is
// passed over. It ends at a root or at a parent transform without a game object.
Component* GameObject::FindComponentInParents(int classID) const
{
    for (const GameObject* go = this; go != nullptr;)
    {
        if (Component* component = go->FindComponentByExactClassID(classID))
            return component;
        const Transform* transform = go->GetTransform();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void GameObject::AttachComponent(Component* component)
{
    m_Component.push_back(ComponentPair{component->GetClassID(), component});
    component->SetGameObjectInternal(this);
}

// Adds the entry alone and leaves the component's back link as it was, unlike AttachComponent.
// Neither of the two awakens or announces the component.
void GameObject::AppendComponentPairInternal(int classID, Component* component)
{
    m_Component.push_back(ComponentPair{classID, component});
}

void GameObject::SendComponentMessage(const MessageIdentifier& message, Component* component)
{
    MessageData data;
    data.SetData(component, Component::kClassID);
    SendMessage(message, data);
}

// The entry and the back link are in place before AwakeAfterLoad, so awakening code can reach the
// game object. With announce false this method leaves the supported message mask as it was, and
// AnnounceAddedComponent remains for the caller.
void GameObject::AddComponentInternal(Component* component, bool announce)
{
    m_Component.push_back(ComponentPair{component->GetClassID(), component});
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->AwakeAfterLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    if (announce)
        AnnounceAddedComponent(component);
}

void GameObject::AnnounceAddedComponent(Component* component)
{
    SendComponentMessage(kOnDidAddComponent, component);
    UpdateSupportedMessages();
}

// The index must be valid. The entry is gone and the back link cleared before the message goes
// out, so the remaining components receive it and the removed one doesn't. The message still
// carries the removed component's pointer, so the caller may delete it only after this returns.
void GameObject::RemoveComponentAtIndex(int index)
{
    Component* component = m_Component[size_t(index)].component;
    RemovePairAt(size_t(index));
    if (component)
        component->SetGameObjectInternal(nullptr);
    SendComponentMessage(kOnDidRemoveComponent, component);
    UpdateSupportedMessages();
}

// Needs the own flag set, a non-persistent object and an active parent, if there is one. With the
// flag set under an inactive parent, the first store caches 1 and the second corrects it to 0. The
// result stays cached until a pass or CopyFieldsForClone resets it, so a change of m_IsActive or
// of the parent doesn't show by itself.
bool GameObject::IsActive() const
{
    if (m_ActiveCache != kActiveNotComputed)
        return m_ActiveCache != 0;
    bool active = m_IsActive && !IsPersistent();
    m_ActiveCache = active;
    if (!active)
        return false;
    Transform* transform = GetTransform();
    Transform* father = transform ? transform->GetParent() : nullptr;
    if (father && father->GetGameObjectPtr())
    {
        active = father->GetGameObjectPtr()->IsActive();
        m_ActiveCache = active;
    }
    return active;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

// Under an inactive parent the pass still runs, but IsActive stays false and nothing is awakened.
// The flag is kept and takes effect once the parent becomes active.
void GameObject::Activate()
{
    if (IsActive())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(*this, 0);
}

void GameObject::Deactivate(int mode)
{
    // Read before the flag changes: with no cached state, IsActive would otherwise compute false
    // and the pass that deactivates the components would be skipped.
    bool wasActive = IsActive();
    m_IsActive = false;
    if (wasActive)
        ActivateAwakeRecursively(*this, mode);
}

void GameObject::RefreshActiveState()
{
    // An uncomputed state needs no pass, since the next IsActive works it out from the current
    // parents.
    if (m_ActiveCache != kActiveNotComputed)
        ActivateAwakeRecursively(*this, 0);
}

// The node must be unlinked beforehand, because its links are overwritten without regard to their
// old values. New nodes go to the end, so a list keeps the order of linking.
void GameObject::LinkActiveNode()
{
    if (gActiveGameObjectLists == nullptr)
        return;
    ActiveGameObjectList& list = m_Tag != 0 ? gActiveGameObjectLists->tagged : gActiveGameObjectLists->untagged;
    m_ActiveOwner = &list;
    m_PreviousActive = list.last;
    m_NextActive = nullptr;
    if (list.last)
        list.last->m_NextActive = this;
    else
        list.first = this;
    list.last = this;
}

// m_ActiveOwner, not the tag, tells which list to repair, so this works even after SetTag has
// stored the new tag. A null owner means not linked, and the call then has no effect.
void GameObject::UnlinkActiveNode()
{
    if (m_ActiveOwner == nullptr)
        return;
    if (m_PreviousActive)
        m_PreviousActive->m_NextActive = m_NextActive;
    else
        m_ActiveOwner->first = m_NextActive;
    if (m_NextActive)
        m_NextActive->m_PreviousActive = m_PreviousActive;
    else
        m_ActiveOwner->last = m_PreviousActive;
    m_PreviousActive = nullptr;
    m_NextActive = nullptr;
    m_ActiveOwner = nullptr;
}

void GameObject::UpdateActiveGONode()
{
    UnlinkActiveNode();
    if (IsActive())
        LinkActiveNode();
}

void GameObject::SetLayer(int layer)
{
    // The unsigned cast rejects negative layers with the same comparison: -1 becomes 4294967295
    // and is refused like 32, while 31 passes.
    if (unsigned(layer) >= unsigned(kMaxLayer))
    {
        ReportMessage("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0,
                      __FILE__, __LINE__, kLogModeError);
        return;
    }
    m_Layer = uint32_t(layer);
    MessageData data;
    SendMessage(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    // Only a change between zero and nonzero moves the node: 0 to 5 takes it from the untagged to
    // the tagged list, 5 to 7 leaves it in place. An inactive object has no node and gets its list
    // when it is linked.
    bool movesList = (m_Tag != 0) != (tag != 0);
    m_Tag = tag;
    if (movesList && m_ActiveOwner)
        UpdateActiveGONode();
}

void GameObject::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    // A handler may add or remove components: the count is read again each time.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Copied, since a handler that adds a component can make the list reallocate and leave a
        // reference dangling.
        const ComponentPair pair = m_Component[i];
        if (pair.component && registry.HasMessage(message.messageID, pair.classID))
            registry.HandleMessage(pair.classID, pair.component, message.messageID, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    const MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component && registry.HasMessage(message.messageID, pair.classID) &&
            registry.WillHandle(pair.component, pair.classID, message.messageID))
            return true;
    }
    return false;
}

void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    int classID = object->GetRegisteredClassID();
    if (registry.HasMessage(message.messageID, classID))
        registry.HandleMessage(classID, object, message.messageID, data);
}

void GameObject::RecomputeSupportedMessages()
{
    m_SupportedMessages = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component)
            m_SupportedMessages |= pair.component->GetSupportedMessagesMask();
    }
}

// Components are told only if the combined mask differs: adding one with mask 2 to an object
// holding 3 changes nothing, since 3 | 2 is 3. Once destruction has begun, the mask is left at 0
// and no component is told.
void GameObject::UpdateSupportedMessages()
{
    uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    RecomputeSupportedMessages();
    if (m_SupportedMessages == oldMask)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->SupportedMessagesChanged(m_SupportedMessages);
    }
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are notified, so code run by the notification already finds the
    // object marked as going away.
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->WillDestroyGameObject();
    }
}

// Components are not copied. The active state is left uncomputed because it depends on the clone's
// own parents, not on the source's.
void GameObject::CopyFieldsForClone(const GameObject& source, GameObject& destination)
{
    destination.m_Layer = source.m_Layer;
    destination.m_Tag = source.m_Tag;
    destination.m_IsActive = source.m_IsActive;
    destination.m_Name = source.m_Name;
    destination.m_ActiveCache = kActiveNotComputed;
}

Component* FindConflictingComponent(const GameObject& gameObject, int classID)
{
    const ComponentClassSet& conflicts = GetComponentConflicts(classID);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const ComponentPair& pair = gameObject.GetComponentPairAtIndex(i);
        for (int conflicting : conflicts)
        {
            if (IsDerivedFrom(pair.classID, conflicting))
                return pair.component;
        }
    }
    return nullptr;
}

// The recursive step of an activation pass over one game object and its subtree.
struct ActivationPass
{
    AwakeAfterLoadQueue& queue;
    int mode;

    void Visit(GameObject& gameObject)
    {
        // The flag stays set until the whole subtree is done, so a second pass started from a
        // component's Deactivate is turned away here instead of running inside the first.
        if (gameObject.m_IsActivating)
        {
            ReportMessage("GameObject is already being activated or deactivated.", 0, __FILE__, __LINE__, kLogModeError,
                          gameObject.GetInstanceID());
            return;
        }
        gameObject.m_IsActivating = true;
        // The parent's state is recomputed before its children are visited, since their IsActive
        // reads its cache. Its components are handled after theirs, so on deactivation the
        // children shut down first.
        bool changed = RecomputeState(gameObject);
        if (Transform* transform = gameObject.GetTransform())
        {
            for (int i = 0; i < transform->GetChildCount(); ++i)
            {
                if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                    Visit(*child);
            }
        }
        if (changed)
            ApplyState(gameObject);
        gameObject.m_IsActivating = false;
    }

    static bool RecomputeState(GameObject& gameObject)
    {
        uint8_t old = gameObject.m_ActiveCache;
        gameObject.m_ActiveCache = GameObject::kActiveNotComputed;
        bool active = gameObject.IsActive();
        // A state that was never computed counts as a change whatever the result. Otherwise only a
        // flip does: old 1 and new 0 gives true, old 1 and new 1 gives false.
        return old == GameObject::kActiveNotComputed || active != (old != 0);
    }

    void ApplyState(GameObject& gameObject)
    {
        bool active = gameObject.m_ActiveCache != 0;
        for (size_t i = 0; i < gameObject.m_Component.size(); ++i)
        {
            Component* component = gameObject.m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(&gameObject);
                queue.Add(*component);
            }
            else
                component->Deactivate(mode);
        }
        if (active)
            gameObject.UpdateActiveGONode();
        else
            gameObject.UnlinkActiveNode();
    }
};

void ActivateAwakeRecursively(GameObject& gameObject, int mode)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    ActivationPass pass{queue, mode};
    pass.Visit(gameObject);
    // Awakening waits for the end of the walk, when the new states and list links are in place and
    // this pass has cleared m_IsActivating again. Awakened code that activates or destroys objects
    // in this subtree is then not refused because of this pass.
    queue.AwakeAll(kActivateAwakeFromLoad);
}

// Null entries share the ID 0 and so count as duplicates of each other. After a removal j stays
// put, because another entry now has that index: the IDs 5, 7, 5, 5 lose index 2 twice and end as
// 5, 7.
void GameObject::RemoveDuplicatePairs()
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        InstanceID id = ComponentInstanceID(m_Component[i]);
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (ComponentInstanceID(m_Component[j]) != id)
            {
                ++j;
                continue;
            }
            ReportError(Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                               ClassIDToName(GetClassID()), GetName(), ClassIDToName(m_Component[j].classID)),
                        GetInstanceID());
            RemovePairAt(j);
        }
    }
}

void GameObject::RemoveUnloadablePairs()
{
    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair pair = m_Component[i];
        InstanceID id = ComponentInstanceID(pair);
        if (IsInstanceIDLoadable(id))
        {
            ++i;
            continue;
        }
        RemovePairAt(i);
        if (pair.classID == kSilentlyDroppedClassID)
            DestroyObjectByInstanceID(id);
        else
            ReportError(Format("Component %s could not be loaded when loading game object. Cleaning up!",
                               ClassIDToName(pair.classID)),
                        GetInstanceID());
    }
}

// A component without an owner is adopted. One that belongs to another game object loses its entry
// here but is not deleted, and a null entry is reported by its stored class ID.
void GameObject::RepairBackLinks()
{
    for (size_t i = 0; i < m_Component.size();)
    {
        ComponentPair& pair = m_Component[i];
        Component* component = pair.component;
        if (component && component->GetGameObjectPtr() == nullptr)
        {
            ReportError(Format("Component (%s) has a broken GameObject reference. Fixing!",
                               ClassIDToName(component->GetClassID())),
                        GetInstanceID());
            component->SetGameObjectInternal(this);
        }
        if (component && component->GetGameObjectPtr() == this)
        {
            ++i;
            continue;
        }
        ReportError(Format("Failed to load component (%s)! Removing it!",
                           ClassIDToName(component ? component->GetClassID() : pair.classID)),
                    GetInstanceID());
        if (component)
            component->SetHideFlags(kHiddenBrokenComponentFlags);
        RemovePairAt(i);
    }
}

// Duplicates go first: EnsureSingleTransform would take two entries for one transform as two
// transforms, merge it into itself and delete it. Class IDs are corrected before that step as
// well, since it recognises transforms by the entry's ID.
void GameObject::CheckConsistency()
{
    RemoveDuplicatePairs();
    RemoveUnloadablePairs();
    for (ComponentPair& pair : m_Component)
    {
        if (pair.component && pair.classID != pair.component->GetRegisteredClassID())
            pair.classID = pair.component->GetRegisteredClassID();
    }
    RepairBackLinks();
    if (EnsureSingleTransform(false, false))
        return;
    ReportMessage(IsPersistent()
                      ? "Prefab has multiple Transform components! Removing them automatically would not be safe."
                      : "GameObject has multiple Transform components! Merged into single one.",
                  0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

// Folds extra transforms into a single one and moves it to the front. The first argument of
// MergeTransform is the one deleted afterwards. With preferTransform false a RectTransform wins
// over a plain one in either order: for Transform A, RectTransform B and RectTransform C, A is
// folded into B, then C into B.
bool GameObject::EnsureSingleTransform(bool preferTransform, bool fixPersistent)
{
    Transform* kept = nullptr;
    bool merged = false;
    int found = 0;
    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair pair = m_Component[i];
        if (!IsTransformClassID(pair.classID) || pair.component == nullptr)
        {
            ++i;
            continue;
        }
        ++found;
        Transform* transform = static_cast<Transform*>(pair.component);
        if (kept == nullptr)
        {
            kept = transform;
            ++i;
            continue;
        }
        // Without fixPersistent, the second transform of a persistent object ends the work before
        // anything is merged, deleted or moved.
        if (!fixPersistent && IsPersistent())
            return false;
        if (transform->GetClassID() == kept->GetClassID() || merged)
        {
            Transform::MergeTransform(*transform, *kept, false);
            RemovePairAt(i);
            DeleteObjectAndForgetPersistent(transform);
        }
        else if (kept->GetClassID() == RectTransform::kClassID && !preferTransform)
        {
            Transform::MergeTransform(*transform, *kept, true);
            RemovePairAt(i);
            DeleteObjectAndForgetPersistent(transform);
        }
        else
        {
            Transform::MergeTransform(*kept, *transform, true);
            RemovePairAt(size_t(GetComponentIndex(kept)));
            DeleteObjectAndForgetPersistent(kept);
            kept = transform;
        }
        merged = true;
    }
    if (kept == nullptr)
    {
        ReportMessage("Transform component could not be found on game object. Adding one!", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        kept = static_cast<Transform*>(AddComponentWithScriptClass(*this, Transform::kClassID, nullptr, nullptr));
        if (kept == nullptr)
            return false;
    }
    // kept must be in the list by now, so a transform created above has to have been attached by
    // AddComponentWithScriptClass. The former first entry takes the place that kept leaves.
    std::swap(m_Component[0], m_Component[size_t(GetComponentIndex(kept))]);
    return found == 1;
}

template<class TransferFunction>
void GameObject::Serialize(TransferFunction& transfer)
{
    using namespace SceneGraphSerialization;
    EditorExtension::Serialize(transfer);
    transfer.SetVersion(kGameObjectVersion);
    // A clone transfer leaves the component list out, as CopyFieldsForClone does, so the source's
    // entries don't end up in the clone.
    if (!transfer.HasFlag(kSerializeClone))
        transfer.Transfer(m_Component, "m_Component", kOwnedReferenceMeta);
    transfer.Transfer(m_Layer, "m_Layer");
    // The name goes through a temporary so that reading can end in SetName, which assigns it under
    // this object's memory label. When writing, the temporary only carries the current name.
    EngineString name(m_Name.c_str());
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    // The requires test removes this block at compile time for transfer types that have no stored
    // version to ask about. For persistent objects in data of that age, true replaces whatever the
    // transfer above left in m_IsActive.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithoutActiveFlag); })
    {
        if (transfer.IsStoredVersionAtMost(kLastVersionWithoutActiveFlag) && IsPersistent())
            m_IsActive = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject)
INSTANTIATE_OBJECT_SERIALIZE(GameObject)
