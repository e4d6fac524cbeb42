#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class AnimationClip;
class MoxtarBehaviour;
struct AnimationSetBindings;
struct StateMachineBehaviourVectorDescription;
namespace motrix
{
struct ControllerConstant;
}

// What an Animator plays: the base of every controller. It keeps the
// objects that use it (the animators link their user lists to it) and is a
// user of each of its clips, so that a clip's change reaches the animators.
class RuntimeAnimatorController : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(RuntimeAnimatorController)

    explicit RuntimeAnimatorController(MemoryLabel label) : NamedObject(label) {}

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        NamedObject::Serialize(transfer);
    }

    // Tells the users, then unlinks the clips and the users.
    void CleanupBeforeDelete() override;
    int GetClassID() const override { return kClassID; }

    // The compiled constant, null before it was read.
    virtual motrix::ControllerConstant* GetAsset() const = 0;
    // The binding of the clips to the controller's values, null before the controller awoke.
    virtual AnimationSetBindings* GetAnimationSetBindings() const = 0;
    // The clip list itself.
    virtual dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() = 0;
    // The name an ID was made from; empty for an ID the controller does not know.
    virtual EngineString StringFromID(uint32_t id) const = 0;
    virtual const dynamic_array<PPtr<MoxtarBehaviour>>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourDescription() const = 0;
    // A copy of the clip list.
    virtual dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const = 0;

    // Makes the controller a user of each clip of its list that resolves (in
    // list order, loading when needed), and of nothing else.
    void RebuildClipLinks();
    // Links the user's list and the controller's both ways.
    void AddUser(UserList& user) { m_Users.AddLink(user); }
    // Sends "OnDidModifyAnimatorController" to every user, the most recently linked first.
    void NotifyUsers();

private:
    UserList m_Users{this};
    // Through it the controller is a user of its clips.
    UserList m_ClipLinks{this};
};
