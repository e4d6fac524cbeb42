/*
 * Moves a particle system's settings between the component and its stored form, with one template
 * serving both reading and writing. The modules go through in a fixed order, and the run-time
 * state is not stored: two of its flags are refreshed after a read.
 */
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/TransferFunctions.h"

// The component's field, the main settings, then the sixteen modules, each
// as a node named and typed by its class; the modules with a consistency
// step clamp their settings right after their own transfer.
template<class TransferFunction>
void ParticleSystem::Serialize(TransferFunction& transfer)
{
    Component::Serialize(transfer);
    // Called directly instead of through Transfer, so these fields sit at the component's top
    // level and not in a node of their own.
    m_ReadOnlyState->Serialize(transfer);
    transfer.Transfer(m_InitialModule, "InitialModule");
    // The check is not limited to reading; on a read it clamps stored values before the next
    // module is transferred.
    m_InitialModule.CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_SizeModule, "SizeModule");
    transfer.Transfer(*m_RotationModule, "RotationModule");
    transfer.Transfer(*m_ColorModule, "ColorModule");
    transfer.Transfer(*m_UVModule, "UVModule");
    m_UVModule->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
    m_SizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
    m_RotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
    m_ColorBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");
    if (TransferFunction::IsReading())
    {
        // Reading can change the settings, so the closed-form capability is worked out again once
        // the last module is in.
        m_State->proceduralCapable = CanSimulateProcedurally();
        m_State->proceduralInvalid = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)
INSTANTIATE_OBJECT_SERIALIZE(ParticleSystem)
