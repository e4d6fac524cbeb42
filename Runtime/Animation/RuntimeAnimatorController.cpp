/*
 * Links a controller into the user lists of its clips and passes its own changes on to its users;
 * rebuild the links whenever the clip list changes.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions.h"

void RuntimeAnimatorController::CleanupBeforeDelete()
{
    // Must come before the clearing, since an emptied user list would reach nobody.
    NotifyUsers();
    m_ClipLinks.Clear();
    m_Users.Clear();
    NamedObject::CleanupBeforeDelete();
}

void RuntimeAnimatorController::NotifyUsers()
{
    m_Users.SendMessage(kOnDidModifyAnimatorController);
}

void RuntimeAnimatorController::RebuildClipLinks()
{
    // A copy, so the loop does not depend on the list staying unchanged while references load.
    const dynamic_array<PPtr<AnimationClip>> clips = CopyAnimationClips();
    m_ClipLinks.Clear();
    m_ClipLinks.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        // A reference to an object of another class links nothing.
        Object* object = PPtrToObject(reference.GetInstanceID());
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::AnimationClip))
            static_cast<AnimationClip*>(object)->AddUser(m_ClipLinks);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
