#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cstddef>
#include <cstdint>

class Mesh;
struct ParticleBounds;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// Where a new particle is born relative to its emitter and where it heads:
// thirteen shapes drawn from the module's own generator, the mesh shape from
// caches of its mesh that follow the mesh's change and delete messages.
class ShapeModule : public ParticleSystemModule
{
public:
    enum Type
    {
        kSphere = 0,
        kSphereShell = 1,
        kHemisphere = 2,
        kHemisphereShell = 3,
        kCone = 4,
        kBox = 5,
        kMesh = 6,
        kConeShell = 7,
        kConeVolume = 8,
        kConeVolumeShell = 9,
        kCircle = 10,
        kCircleEdge = 11,
        kSingleSidedEdge = 12,
    };
    enum PlacementMode
    {
        kVertex = 0,
        kEdge = 1,
        kTriangle = 2,
    };
    static constexpr int kSerializedVersion = 2;

    // The owner is the system that receives the mesh's messages.
    explicit ShapeModule(Object* owner) : ParticleSystemModule(true), m_MeshUser(owner) {}

    int32_t type = kCone;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    float arc = 360.0f;
    int32_t placementMode = kVertex;
    PPtr<Mesh> m_Mesh;
    bool randomDirection = false;

    // Places the particles from first to the end of the buffer and turns
    // their start velocity into the shape's direction.
    void Start(const ParticleSystemState& st, ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix,
               size_t first);
    // Replaces the bounds by the shape's box, in the emitter's scale,
    // widened by the directions over the near and far travel.
    void CalculateProceduralBounds(ParticleBounds& bounds, const Vector3f& emitterScale, float nearTravel,
                                   float farTravel) const;
    // Binds the mesh and reseeds; after loading or creation.
    void AwakeFromLoad(const ParticleSystemReadOnlyState& ro);
    // Reseeds the generator from the main settings' seed.
    void ResetSeed(const ParticleSystemReadOnlyState& ro);
    // The mesh's messages: its data changed, or it goes.
    void DidModifyMesh();
    void DidDeleteMesh();
    // Leaves the mesh's users; before the system goes.
    void Cleanup();
    void CheckConsistency();

    // The mesh in use: none until a mesh shape's mesh has been bound.
    const Mesh* GetBoundMesh() const { return m_BoundMesh; }
    float GetMeshArea() const { return m_TotalArea; }

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    struct MeshVertex
    {
        Vector3f position;
        Vector3f normal;
        ColorRGBA32 color;
    };
    struct MeshTriangle
    {
        float area;
        uint16_t indices[3];
    };
    // One drawn shape point before the emitter's matrix.
    struct ShapeSample
    {
        Vector3f position;
        Vector3f direction;
    };

    float DrawFloat() { return RandomFloatFromOutput(m_Random.Get()); }
    ShapeSample SampleShape(float sinAngle, float cosAngle);
    void ApplySample(ShapeSample sample, bool randomizeDirection, const ParticleSystemState& st,
                     ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix, size_t index);
    void StartOnMesh(const ParticleSystemState& st, ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix,
                     size_t first);
    // A point of the mesh's triangles, or of their edges, and its colour.
    MeshVertex GetRandomMeshPoint(bool onEdge);
    // Forgets the mesh: nothing is emitted from it until it is bound again.
    void ForgetMesh();
    // The caches from the mesh; false when the mesh gives none that can be used.
    bool BuildMeshCaches(const Mesh& mesh);

    ParticleRandom m_Random;
    const Mesh* m_BoundMesh = nullptr;
    dynamic_array<MeshVertex> m_Vertices;
    dynamic_array<MeshTriangle> m_Triangles;
    float m_TotalArea = 0.0f;
    UserListNode m_MeshUser;
};

template<class TransferFunction>
void ShapeModule::Serialize(TransferFunction& transfer)
{
    // The first layout's cone emitted in random directions.
    constexpr int kRandomConeVersion = 1;
    ParticleSystemModule::Serialize(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    if constexpr (requires { transfer.IsStoredVersion(kRandomConeVersion); })
    {
        if (transfer.IsStoredVersion(kRandomConeVersion) && type == kCone)
            randomDirection = true;
    }
}
