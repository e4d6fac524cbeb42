/*
 * Writes physics settings as a stored file would hold them, so that a test can pick values and
 * have a PhysicsManager read the bytes. The order of the transfers is the layout and must stay as
 * it is.
 */
#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/PhysicMaterial.h"

#include <cstdint>
#include <vector>

// The stored layout with the values a test chooses; version 1 names the
// trigger flag differently, and older files misspell the bounce threshold.
struct StoredPhysicsSettings
{
    int version = 2;
    Vector3f gravity{0.0f, -1.0f, 0.0f};
    float bounceThreshold = 3.0f;
    float sleepThreshold = 0.5f;
    float contactOffset = 0.02f;
    int32_t solverIterationCount = 7;
    bool queriesHitTriggers = false;
    bool enableAdaptiveForce = true;
    // One row of 32 bits for each layer; with all bits set no pair is ignored. Clearing bit 3 of
    // row 0 turns off layer 3 for layer 0.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    const char* bounceName = "m_BounceThreshold";

    static const char* GetTypeString() { return "PhysicsManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        // Left empty, so the settings name no default material.
        PPtr<PhysicMaterial> material;
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(bounceThreshold, bounceName);
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(solverIterationCount, "m_SolverIterationCount");
        transfer.Transfer(queriesHitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(enableAdaptiveForce, "m_EnableAdaptiveForce");
        // Pads after the two bools, so the matrix starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};
