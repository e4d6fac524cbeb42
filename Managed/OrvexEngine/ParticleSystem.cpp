/*
 * Starts and stops particle systems, either one alone or a whole hierarchy. Play and Stop with
 * children first have CollectHierarchy build an array of systems by a depth-first walk over the
 * transforms, then make the native call on each in array order. The walk is finished before the
 * first system is started or stopped.
 */
#include "Managed/OrvexEngine/ParticleSystem.h"

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
void ParticleSystem::Internal_Play()
{
    InternalCall<"OrvexEngine.ParticleSystem::Internal_Play()", void(ParticleSystem*)>()(this);
}

void ParticleSystem::Internal_Stop()
{
    InternalCall<"OrvexEngine.ParticleSystem::Internal_Stop()", void(ParticleSystem*)>()(this);
}

void ParticleSystem::Play(bool withChildren)
{
    if (!withChildren)
    {
        Internal_Play();
        return;
    }
    // CollectHierarchy gives null when this system's engine object is destroyed, and NotNull
    // catches that before the loop reads the length.
    Moxtar::Array<ParticleSystem*>* systems = Moxtar::NotNull(CollectHierarchy(this));
    for (int32_t i = 0; i < systems->get_Length(); ++i)
        Moxtar::NotNull((*systems)[i])->Internal_Play();
}

void ParticleSystem::Stop(bool withChildren)
{
    if (!withChildren)
    {
        Internal_Stop();
        return;
    }
    Moxtar::Array<ParticleSystem*>* systems = Moxtar::NotNull(CollectHierarchy(this));
    for (int32_t i = 0; i < systems->get_Length(); ++i)
        Moxtar::NotNull((*systems)[i])->Internal_Stop();
}

// For a root A with children B and D, where B has a child C, the result is A, B, C, D.
Moxtar::Array<ParticleSystem*>* ParticleSystem::CollectHierarchy(ParticleSystem* root)
{
    // op_Implicit is false for a destroyed root as well as a null one, so get_transform below is
    // called only on a live system.
    if (!Object::op_Implicit(root))
        return nullptr;
    auto* systems = System::Collections::Generic::List<ParticleSystem*>::New();
    systems->Add(root);
    CollectChildSystems(root->get_transform(), systems);
    return systems->ToArray();
}

void ParticleSystem::CollectChildSystems(Transform* parent,
                                         System::Collections::Generic::List<ParticleSystem*>* systems)
{
    System::Collections::IEnumerator* children = Moxtar::NotNull(parent)->GetEnumerator();
    while (children->MoveNext())
    {
        Transform* child = CastTo<Transform>(children->get_Current());
        ParticleSystem* system = Moxtar::NotNull(child)->get_gameObject()->GetComponent<ParticleSystem>();
        // This comparison also treats a destroyed component as missing, which a pointer test would
        // not.
        if (Object::op_Inequality(system, nullptr))
        {
            // Adding the system before descending puts each parent ahead of its children. The
            // descent sits inside this branch, so a child without a system ends the walk there,
            // even if its own children have systems.
            systems->Add(system);
            CollectChildSystems(child, systems);
        }
    }
}

namespace
{
// Registers the fields under the names managed code knows them by, in the struct's order.
const auto s_Particle = Moxtar::ClassBuilder<Particle>("OrvexEngine.dll", "OrvexEngine", "Particle")
                            .Field("m_Position", &Particle::m_Position)
                            .Field("m_Velocity", &Particle::m_Velocity)
                            .Field("m_Size", &Particle::m_Size)
                            .Field("m_Rotation", &Particle::m_Rotation)
                            .Field("m_AngularVelocity", &Particle::m_AngularVelocity)
                            .Field("m_Energy", &Particle::m_Energy)
                            .Field("m_StartEnergy", &Particle::m_StartEnergy)
                            .Field("m_Color", &Particle::m_Color);
const auto s_ParticleSystem =
    Moxtar::ClassBuilder<ParticleSystem>("OrvexEngine.dll", "OrvexEngine", "ParticleSystem").Parent<Component>();
} // namespace
} // namespace OrvexEngine
