/*
 * Transfers the probe's fields by name, with one flagged as not animatable, so that the binding
 * tests have both fields that bind and fields that do not.
 */
#include "Runtime/Animation/Tests/AnimatedProbe.h"

#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
constexpr uint32_t kMetaNotAnimatableField = 0x800000u;
}

template<class TransferFunction>
void AnimatedProbe::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Locked, "m_Locked", kMetaNotAnimatableField);
    transfer.Transfer(m_Count, "m_Count");
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatedProbe)
