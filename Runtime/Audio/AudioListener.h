#pragma once

#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// The base of the audio components; it has nothing of its own.
class AudioBehaviour : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(AudioBehaviour)

    explicit AudioBehaviour(MemoryLabel label) : Behaviour(label) {}

    int GetClassID() const override { return kClassID; }
};

// The ear: while it is enabled on an active game object it is in the audio
// manager's listener list and sends its position, velocity and orientation
// to the kit as listener 0. Sources measure their distance to the first
// listener of the list.
class AudioListener : public AudioBehaviour, public IAudioListener
{
public:
    DECLARE_CLASS_CONSTANTS(AudioListener)
    DECLARE_OBJECT_SERIALIZE()

    explicit AudioListener(MemoryLabel label);

    int GetClassID() const override { return kClassID; }
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Post-initialisation: the "OnDidAddComponent" handler.
    static void InitializeClass();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Sends the transform's position, velocity and orientation to the kit.
    void Update3DAttributes();
    void ApplyFilters() override;
    Vector3f GetLastPosition() const override { return m_LastPosition; }
    const Matrix4x4f& GetWorldToLocalMatrix() const override { return m_WorldToLocal; }

private:
    // Decided at the first update, then kept.
    int GetVelocityUpdateMode();

    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    int32_t m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};
