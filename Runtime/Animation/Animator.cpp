/*
 * Handles an animator's message registration, teardown and visibility tracking, while the
 * evaluation itself is reached through calls such as Prepare and CatchUp. Messages arrive through
 * small static handlers that cast the receiver and forward to one method. Visibility starts in
 * InitializeVisibilityCulling, which gathers the renderers of the hierarchy and subscribes to
 * them; their events then come back through OnRendererEvent and end in SetVisible. The renderer
 * list and the subscriptions must stay in step, because each subscription carries a raw pointer to
 * the animator.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <algorithm>

namespace
{
// The renderer events an animator follows.
enum RendererEvent
{
    kRendererBecameVisible = 0,
    kRendererBecameInvisible = 1,
    kRendererDestroyed = 2,
};

void HandleDidAddComponent(Object* receiver, int, MessageData& data)
{
    // Any component can be added, so only a renderer causes the list to be gathered again.
    const Object* added = data.GetData<Object*>();
    if (added != nullptr && IsDerivedFrom(added->GetClassID(), ClassID::Renderer))
        static_cast<Animator*>(receiver)->InitializeVisibilityCulling();
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void HandleAssetChanged(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearRuntimeData();
}

// Goes depth first, a parent before its children, and takes at most one renderer from each game
// object.
void CollectRenderers(Transform& transform, dynamic_array<Component*>& renderers)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
        if (Component* renderer = gameObject->FindComponentOfClass(ClassID::Renderer))
            renderers.push_back(renderer);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        CollectRenderers(*transform.GetChild(i), renderers);
}
} // namespace

int32_t Animator::StringToHash(const char* name)
{
    // The cast keeps the bits, so a hash of 0x80000000 or more comes out negative: 0xFFFFFFFF
    // becomes -1.
    return static_cast<int32_t>(motrix::HashName(name));
}

Animator::~Animator()
{
    // A job may still be using the avatar memory and bindings, so it has to finish before they are
    // freed.
    if (!m_JobFence.IsEmpty())
        SyncJobFence(m_JobFence);
    DestroyAvatarMemory();
    DestroyControllerBindings();
    // Already null when CleanupBeforeDelete has run, so the playable is not destroyed twice.
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetController(nullptr);
        m_ControllerPlayable->DestroySubtree(m_Allocator);
    }
}

void Animator::InitializeClass()
{
    // A message whose ID is negative is skipped rather than registered.
    if (kOnDidAddComponent.messageID >= 0)
        RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleDidAddComponent, ClassID::Component);
    if (kOnTransformChanged.messageID >= 0)
        RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    for (MessageIdentifier* message :
         {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion, &kOnDidModifyAvatar})
        if (message->messageID >= 0)
            RegisterMessageHandler(kClassID, *message, &HandleAssetChanged, 0);
    // The root-motion and humanoid value names and their IDs, before any clip
    // asks whether it is humanoid.
    motrix::InitClipMuscleValueTable();
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

void Animator::Deactivate(int mode)
{
    DirectorPlayer::Deactivate(mode);
    ResetAnimatedMaterials();
    ClearRuntimeData();
    UnregisterFromRenderers();
}

// Needs m_ControllerBindings to be set. It adds to the list without clearing it, and the search
// keeps IDs unique: three material curves on one renderer store one ID.
void Animator::CollectAnimatedMaterialRenderers()
{
    for (const BoundCurve& curve : m_ControllerBindings->m_Floats)
    {
        if (curve.kind != kBoundRendererMaterial || curve.target == nullptr)
            continue;
        const InstanceID renderer = curve.target->GetInstanceID();
        if (std::find(m_AnimatedMaterialRenderers.begin(), m_AnimatedMaterialRenderers.end(), renderer) ==
            m_AnimatedMaterialRenderers.end())
            m_AnimatedMaterialRenderers.push_back(renderer);
    }
}

// The animated values live in the renderers' own property blocks, which go
// with the Animator's work; the materials show through again.
void Animator::ResetAnimatedMaterials()
{
    for (InstanceID id : m_AnimatedMaterialRenderers)
    {
        // The ID is resolved afresh, so a renderer destroyed since it was collected gives null and
        // is passed over.
        Object* renderer = PPtrToObject(id);
        if (renderer != nullptr && IsDerivedFrom(renderer->GetClassID(), ClassID::Renderer))
            static_cast<Renderer*>(renderer)->ClearCustomProperties();
    }
    m_AnimatedMaterialRenderers.clear();
}

void Animator::CleanupBeforeDelete()
{
    m_AvatarLink.Clear();
    m_Users.Clear();
    ClearRuntimeData();
    if (m_ControllerPlayable != nullptr)
    {
        AnimationPlayable::ReleaseSubtree(*m_ControllerPlayable);
        m_ControllerPlayable->DestroySubtree(m_Allocator);
        // Both pointers are cleared because the destructor tests the first and the second may
        // point into the destroyed subtree.
        m_ControllerPlayable = nullptr;
        m_CurrentPlayable = nullptr;
    }
    UnregisterFromRenderers();
    DirectorPlayer::CleanupBeforeDelete();
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    const TimeManager* time = GetTimeManagerPtr();
    // Catching up happens only on the change from hidden to visible, and only while time advances
    // and a graph exists. Prepare stands last because it may build data, which the cheaper tests
    // can spare.
    if (visible && !wasVisible && time != nullptr && time->GetDeltaTime() != 0.0f && m_Graph != nullptr && Prepare())
        CatchUp();
}

void Animator::UnregisterFromRenderers()
{
    // Removal passes the same function and user data as the registration in
    // InitializeVisibilityCulling.
    for (Component* renderer : m_Renderers)
        renderer->RemoveEventCallback(&Animator::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animator::InitializeVisibilityCulling()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Dropping the old subscriptions first lets this run repeatedly, for instance after each added
    // renderer, without registering twice.
    UnregisterFromRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        SetVisible(true);
        return;
    }
    CollectRenderers(*gameObject->GetTransform(), m_Renderers);
    for (Component* renderer : m_Renderers)
        renderer->AddEventCallback(&Animator::OnRendererEvent, this);
    // With no renderer there is no event to wait for, so the animator counts as hidden at once.
    if (m_Renderers.empty())
        SetVisible(false);
}

// False for an empty list. The cast holds because CollectRenderers stores only components found by
// the Renderer class.
bool Animator::AnyRendererVisible() const
{
    return std::any_of(m_Renderers.begin(), m_Renderers.end(), [](const Component* component) {
        const Renderer& renderer = *static_cast<const Renderer*>(component);
        return renderer.IsVisible() && renderer.GetSceneIndex() != -1;
    });
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventKind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (eventKind)
    {
    case kRendererBecameVisible: animator.SetVisible(true); break;
    // One renderer going out of view does not hide the animator while another is still visible, so
    // the whole list is asked.
    case kRendererBecameInvisible: animator.SetVisible(animator.AnyRendererVisible()); break;
    case kRendererDestroyed:
    {
        // The destroyed renderer leaves the list before visibility is computed, so it is not
        // queried. Order does not matter, so the last entry fills the gap: removing A from A, B, C
        // leaves C, B.
        dynamic_array<Component*>& renderers = animator.m_Renderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i] == sender)
            {
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        animator.SetVisible(animator.AnyRendererVisible());
        break;
    }
    default: break;
    }
}
