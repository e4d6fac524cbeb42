#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Color.h"

namespace OrvexEngine
{
// A particle as the particle system stores it.
struct Particle
{
    Vector3 m_Position;
    Vector3 m_Velocity;
    float m_Size;
    float m_Rotation;
    float m_AngularVelocity;
    float m_Energy;
    float m_StartEnergy;
    Color m_Color;

    Vector3 get_position() const { return m_Position; }
    void set_position(Vector3 value) { m_Position = value; }
    Vector3 get_velocity() const { return m_Velocity; }
    void set_velocity(Vector3 value) { m_Velocity = value; }
    float get_energy() const { return m_Energy; }
    void set_energy(float value) { m_Energy = value; }
    float get_startEnergy() const { return m_StartEnergy; }
    void set_startEnergy(float value) { m_StartEnergy = value; }
    float get_size() const { return m_Size; }
    void set_size(float value) { m_Size = value; }
    float get_rotation() const { return m_Rotation; }
    void set_rotation(float value) { m_Rotation = value; }
    float get_angularVelocity() const { return m_AngularVelocity; }
    void set_angularVelocity(float value) { m_AngularVelocity = value; }
    Color get_color() const { return m_Color; }
    void set_color(Color value) { m_Color = value; }
};

class ParticleSystem : public Component
{
public:
    void Internal_Play();
    void Internal_Stop();
    // With children, every system of CollectHierarchy in its order.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);

    // The root, then each child system followed by its own child systems, in
    // child order; a child without a system hides its whole subtree. Null
    // for a null or destroyed root.
    static Moxtar::Array<ParticleSystem*>* CollectHierarchy(ParticleSystem* root);
    static void CollectChildSystems(Transform* parent, System::Collections::Generic::List<ParticleSystem*>* systems);
};
} // namespace OrvexEngine
