/*
 * Moves an Animator's settings through a transfer function. The base class part goes first, then
 * the version, then the fields in a fixed order, with an alignment after each group of flags. Data
 * stored at version 2 or below gets one more step, which turns an old flag into an update mode.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
constexpr int kAnimatorVersion = 3;
// Files of this version and older say "m_AnimatePhysics" instead of an update mode.
constexpr int kLastVersionWithAnimatePhysics = 2;
// The settings are not animatable.
constexpr uint32_t kNotAnimatableMetaFlags = 0x800000;
} // namespace

template<class TransferFunction>
void Animator::Serialize(TransferFunction& transfer)
{
    DirectorPlayer::Serialize(transfer);
    transfer.SetVersion(kAnimatorVersion);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kNotAnimatableMetaFlags);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kNotAnimatableMetaFlags);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kNotAnimatableMetaFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kNotAnimatableMetaFlags);
    transfer.Align();
    // Compiled only for the reader that can ask for the stored version. It must stay after the
    // m_UpdateMode transfer, since the converted flag replaces whatever that left: true gives
    // kUpdateAnimatePhysics, false gives kUpdateNormal.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        if (transfer.IsStoredVersionAtMost(kLastVersionWithAnimatePhysics))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Animator)
