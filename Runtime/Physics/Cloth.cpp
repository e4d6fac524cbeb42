/*
 * Simulates a skinned mesh as cloth and writes the result over its skinned vertices. Setup turns
 * the mesh into particles and triangles and builds the kit's fabric and cloth from them.
 * UpdateFromSkinning hands the kit a pose, constraints and collision spheres, and remembers the
 * buffers that ReadBack later fills. PhysicsManager::UpdateCloth orders the frame: skinning, a
 * step if time has passed, read-back, upload. Particles are kept in the renderer's frame with its
 * scale baked in, and m_VertexToParticle links mesh vertices to them.
 */
#include "Runtime/Physics/Cloth.h"

#include "Runtime/Camera/Renderer/SkinnedMeshes.h"
#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Summed normals no longer than this become zero vectors instead of being divided by a tiny
// length.
constexpr float kMinimumNormalLength = 0.00001f;
// The tethers' stretch limit: a particle stays within its rest distance.
constexpr float kTetherStretchLimit = 1.0f;
// What a stretching stiffness of 0 or less becomes after its message: the
// least stiffness the kit still solves.
constexpr float kLeastStretchingStiffness = 0.0001f;

void ReportRange(const char* message)
{
    ErrorString(message);
}

// Clamps to 0..1 with the setters' messages.
float ClampUnit(float value)
{
    if (value < 0.0f)
    {
        ReportRange("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ReportRange("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

float AtLeastZero(float value)
{
    if (value < 0.0f)
    {
        ReportRange("value must be greater than or equal to 0");
        return 0.0f;
    }
    return value;
}

bool IsUnconstrained(float distance)
{
    // Written as a negated comparison so that infinity and NaN count as unconstrained too, not
    // just the largest float.
    return !(distance < FLT_MAX);
}

Vector3f MultipliedBy(const Matrix3x3f& matrix, const Vector3f& v)
{
    // Sums the matrix columns weighted by the vector's components, which is the matrix times a
    // column vector.
    return matrix.GetColumn(0) * v.x + matrix.GetColumn(1) * v.y + matrix.GetColumn(2) * v.z;
}

Vector3f& VertexAt(uint8_t* buffer, int stride, size_t index)
{
    // The stride is in bytes, so vertices may be interleaved with other data: at stride 32, index
    // 3 starts at byte 96.
    return *reinterpret_cast<Vector3f*>(buffer + size_t(stride) * index);
}

template<class T>
T* ResolveCollider(InstanceID id)
{
    // The class is checked before the cast, so an id that resolves to nothing or to an object of
    // another class gives null. Callers use that to skip dead colliders.
    Object* object = PPtrToObject(id);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}
} // namespace

Cloth::~Cloth()
{
    Release();
}

SkinnedMeshRenderer* Cloth::Renderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentOfClass(SkinnedMeshRenderer::kClassID))
               : nullptr;
}

// ---- Settings --------------------------------------------------------------

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampUnit(value);
    if (m_KitCloth != nullptr)
    {
        // The phase's config is read back first so that only its stiffness changes and its other
        // values stay as the kit has them.
        PhysicsKitClothStretchConfig config = m_KitCloth->GetStretchConfig(kPhysicsKitClothPhaseBending);
        config.stiffness = m_BendingStiffness;
        m_KitCloth->SetStretchConfig(kPhysicsKitClothPhaseBending, config);
    }
}

void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        ReportRange("value must be greater than 0");
        // Zero and negative values end up at 0.0001 and 1.5 ends up at 1, so the stored stiffness
        // is above 0 and at most 1.
        value = kLeastStretchingStiffness;
    }
    else if (value > 1.0f)
    {
        ReportRange("value must be smaller than or equal to 1");
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_KitCloth == nullptr)
        return;
    // Stretching covers both the vertical and the horizontal phase; the bending phase has its own
    // setter.
    for (PhysicsKitClothFabricPhaseType phase : {kPhysicsKitClothPhaseVertical, kPhysicsKitClothPhaseHorizontal})
    {
        PhysicsKitClothStretchConfig config = m_KitCloth->GetStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_KitCloth->SetStretchConfig(phase, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    // Tethers hold particles to fixed ones, so without a fixed particle the stiffness is 0 even
    // when tethers are on. The stored wish is kept, and Setup applies it again once it has counted
    // the fixed particles.
    if (m_KitCloth != nullptr)
        m_KitCloth->SetTetherConfig({value && m_HasFixedParticles ? 1.0f : 0.0f, kTetherStretchLimit});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    // The kit's flag disables gravity, hence the negation.
    if (m_KitCloth != nullptr)
        m_KitCloth->SetActorFlag(kPhysicsKitActorDisableGravity, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampUnit(value);
    // The same coefficient is used for all three components.
    if (m_KitCloth != nullptr)
        m_KitCloth->SetDampingCoefficient({m_Damping, m_Damping, m_Damping});
}

void Cloth::SetInertiaScale(float value)
{
    m_InertiaScale = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->SetInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampUnit(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = AtLeastZero(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->SetClothFlag(kPhysicsKitClothSweptContact, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_KitCloth == nullptr)
        return;
    // One set of weights, a third for each corner, puts a virtual particle at the centre of its
    // triangle.
    const PhysicsKitVec3 weights{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    dynamic_array<uint32_t> entries(kMemTempAlloc);
    if (value)
    {
        for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
        {
            // Each entry is four numbers: three particle indices and the index of the weights, 0
            // for the only set. Two triangles give 8 numbers, and so 2 virtual particles.
            for (uint32_t corner : {uint32_t(m_Indices[t]), uint32_t(m_Indices[t + 1]), uint32_t(m_Indices[t + 2]), 0u})
                entries.push_back(corner);
        }
    }
    // When switched off the list is empty and the count is 0, which takes away the virtual
    // particles set before.
    m_KitCloth->SetVirtualParticles(uint32_t(entries.size() / 4), entries.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    if (value == 0)
    {
        // Zero is the only value an unsigned frequency can have below the limit, so it alone is
        // raised to 1.
        ReportRange("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->SetSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = AtLeastZero(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::ApplySettings()
{
    // Each setter is given its own stored value, so the kit receives it by the same path as a
    // later change. The tethers depend on m_HasFixedParticles and the virtual particles on
    // m_Indices, so both must be up to date before this runs.
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetInertiaScale(m_InertiaScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// ---- Set-up ----------------------------------------------------------------

void Cloth::Release()
{
    // The cloth goes before the fabric it was created from. Both pointers are then cleared, so a
    // second call, such as the destructor's, releases nothing twice.
    if (m_KitCloth != nullptr)
        m_KitCloth->Release();
    if (m_Fabric != nullptr)
        m_Fabric->Release();
    m_KitCloth = nullptr;
    m_Fabric = nullptr;
    // The renderer is detached only if it still points at this cloth; one that has since been
    // given another cloth keeps it.
    if (SkinnedMeshRenderer* renderer = Renderer(); renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
    m_ParticleCount = 0;
    m_VertexCount = 0;
}

void Cloth::ComputeParticleNormals()
{
    m_ParticleNormals.clear();
    m_ParticleNormals.resize(m_Particles.size(), Vector3f());
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        const uint16_t a = m_Indices[t];
        const uint16_t b = m_Indices[t + 1];
        const uint16_t c = m_Indices[t + 2];
        // The cross product is left at its full length, twice the triangle's area, so large
        // triangles weigh more in a corner's normal. Corners (0,0,0), (1,0,0) and (0,1,0) add
        // (0,0,1) to each of the three particles.
        const Vector3f face = Cross(m_Particles[b] - m_Particles[a], m_Particles[c] - m_Particles[a]);
        for (uint16_t corner : {a, b, c})
            m_ParticleNormals[corner] = m_ParticleNormals[corner] + face;
    }
    for (Vector3f& normal : m_ParticleNormals)
    {
        const float length = Magnitude(normal);
        // A particle that no triangle uses, or whose faces cancel out, gets a zero normal.
        normal = length > kMinimumNormalLength ? normal / length : Vector3f();
    }
}

void Cloth::StoreWorldBounds()
{
    // Needs a kit cloth. The kit gives two corners while AABB takes a centre and half sizes:
    // (0,0,0) and (2,4,6) become centre (1,2,3) and extent (1,2,3).
    const PhysicsKitBounds bounds = m_KitCloth->GetWorldBounds(1.0f);
    const Vector3f minimum = FromKit(bounds.minimum);
    const Vector3f maximum = FromKit(bounds.maximum);
    m_Bounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void Cloth::Setup()
{
    // What the last set-up recorded, before the release clears it.
    const uint32_t recordedVertexCount = m_VertexCount;
    // The old kit objects go before anything can fail, so every early return below leaves the
    // component without a kit cloth.
    Release();
    SkinnedMeshRenderer* renderer = Renderer();
    if (renderer == nullptr)
    {
        ReportMessage("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        return;
    }
    // Attached before the checks below, so the renderer keeps its link to this component even when
    // they fail.
    renderer->SetCloth(this);
    const Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    // The coefficients are kept for the mesh they were set for, unless its
    // vertex count changed since the last set-up.
    const Mesh* recorded = static_cast<const Mesh*>(PPtrToObject(m_Mesh));
    if (recorded != nullptr && (recorded != mesh || recorded->GetVertexCount() != recordedVertexCount))
        m_Coefficients.clear();
    m_Mesh = mesh->GetInstanceID();
    // Recorded with the mesh: a set-up that fails below is not tried again
    // by the skinning until the mesh or its vertex count changes.
    m_VertexCount = mesh->GetVertexCount();

    // Fills the particle positions, the triangles as particle indices, and the particle of each
    // mesh vertex. Several vertices may share a particle, so particle and vertex counts can differ
    // and must not be mixed up.
    if (!GetCollisionMeshData(*mesh, m_Particles, m_Indices, m_VertexToParticle))
    {
        ReportMessage("Cannot initialize Cloth: Unable to extract collision mesh", 0, __FILE__, __LINE__, kLogModeError,
                      GetInstanceID());
        return;
    }
    m_ParticleCount = uint32_t(m_Particles.size());
    m_VertexCount = uint32_t(m_VertexToParticle.size());
    // Triangles with two equal corners go; the last one takes their place.
    for (size_t t = 0; t + 2 < m_Indices.size();)
    {
        const uint16_t a = m_Indices[t];
        const uint16_t b = m_Indices[t + 1];
        const uint16_t c = m_Indices[t + 2];
        if (a != b && b != c && a != c)
        {
            t += 3;
            continue;
        }
        // The index t stays put after a removal because the triangle moved into its place has not
        // been tested yet. With 9 indices and a bad triangle at 3, indices 6 to 8 move to 3, the
        // size becomes 6, and 3 is tested again.
        const size_t last = m_Indices.size() - 3;
        std::copy_n(m_Indices.begin() + last, 3, m_Indices.begin() + t);
        m_Indices.resize(last);
    }
    ComputeParticleNormals();

    PhysicsKitScene* scene = GetClothScene();
    // There is one coefficient entry per particle, not per vertex. Entries already set are kept,
    // and added ones get the default largest float, which leaves their particles free.
    m_Coefficients.resize(m_ParticleCount, ClothConstrainCoefficients());
    const Transform& transform = *renderer->GetGameObjectPtr()->GetTransform();
    const Matrix3x3f scale = transform.GetWorldScaleMatrix();
    dynamic_array<PhysicsKitClothParticle> particles(kMemTempAlloc);
    m_HasFixedParticles = 0;
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        // The kit's pose carries only rotation and position, so the scale has to be put into the
        // particles themselves.
        m_Particles[i] = MultipliedBy(scale, m_Particles[i]);
        // A maximum distance of 0 or less fixes the particle, which the kit is told by a 0 beside
        // its position; free particles get 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        anyFree = anyFree || free;
        m_HasFixedParticles = m_HasFixedParticles || !free;
        particles.push_back({ToKit(m_Particles[i]), free ? 1.0f : 0.0f});
    }
    // With nothing free to move there is nothing to simulate, so this stops before a fabric is
    // made.
    if (!anyFree)
    {
        ReportMessage("All cloth particles are fixed so the Cloth component is not initialized", 0, __FILE__, __LINE__,
                      kLogModeLog, GetInstanceID());
        return;
    }

    PhysicsKitClothMeshDesc desc;
    // The descriptor only points at the arrays, so they have to outlive the fabric's creation. The
    // triangle stride is three 16-bit indices, 6 bytes.
    desc.points = {m_ParticleCount, sizeof(PhysicsKitClothParticle), particles.data()};
    desc.triangles = {uint32_t(m_Indices.size() / 3), 3 * sizeof(uint16_t), m_Indices.data()};
    // Must match the element type of m_Indices; without the flag the kit would not know that the
    // indices are 16 bits wide.
    desc.flags = kPhysicsKitMesh16BitIndices;
    // The particles are in the renderer's frame, so gravity is turned into it by the inverse
    // rotation. For a transform turned 180 degrees about z, a gravity of (0,-10,0) becomes
    // (0,10,0).
    const Vector3f gravity = RotateVector(Conjugate(transform.GetRotation()), FromKit(scene->GetGravity()));
    m_Fabric = PhysicsKitClothFabricCreate(*GetKitPhysics(), desc, ToKit(gravity), true);
    if (m_Fabric == nullptr)
    {
        ReportMessage("Cannot initialize Cloth: Could not create PhysX PxClothFabric", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        return;
    }
    // The cloth starts at the identity pose; UpdateFromSkinning supplies the renderer's pose.
    m_KitCloth = GetKitPhysics()->CreateCloth(PhysicsKitTransform(), *m_Fabric, particles.data(), 0);
    SetupCollisionShapes();
    // UpdateCloth casts this back to a Cloth pointer. The class has two bases, so reading it as
    // any other type could give a wrong address.
    m_KitCloth->userData = this;
    scene->AddCloth(*m_KitCloth);
    // The remembered buffers belong to the former set-up. With them cleared, ReadBack does nothing
    // until the next UpdateFromSkinning supplies new ones.
    m_LastVertices = nullptr;
    m_LastNormals = nullptr;
    m_LastStride = 0;
    StoreWorldBounds();
    // Comes last because the setters reach the kit only once m_KitCloth is set.
    ApplySettings();
}

// ---- Collision shapes ------------------------------------------------------

void Cloth::ComputeCollisionSpheres()
{
    // Lists the spheres in a fixed order: the distinct live sphere colliders as the pairs first
    // name them, then two for each live capsule collider. SetupCollisionShapes builds its indices
    // on this order. Pairs (A,B) and (B,C) give A, B, C at 0 to 2, and the first capsule takes 3
    // and 4.
    m_UniqueSpheres.clear();
    m_CollisionSpheres.clear();
    for (const ClothSphereColliderPair& pair : m_SphereColliderPairs)
    {
        for (InstanceID id : {pair.first, pair.second})
        {
            // A collider shared by several pairs, or named twice in one, still makes a single
            // sphere.
            if (ResolveCollider<SphereCollider>(id) != nullptr &&
                std::find(m_UniqueSpheres.begin(), m_UniqueSpheres.end(), id) == m_UniqueSpheres.end())
                m_UniqueSpheres.push_back(id);
        }
    }
    Vector3f position;
    Quaternionf rotation;
    Renderer()->GetGameObjectPtr()->GetTransform()->GetPositionAndRotation(position, rotation);
    const Quaternionf toLocal = Conjugate(rotation);
    // Undoes the renderer's position first and its rotation second. Scale is left out, as it is
    // already in the particles and in the colliders' global sizes.
    const auto local = [&](const Vector3f& world) { return RotateVector(toLocal, world - position); };
    for (InstanceID id : m_UniqueSpheres)
    {
        // The result can be used unchecked because the loop above admitted only ids that resolve
        // to a sphere collider.
        const SphereCollider& sphere = *ResolveCollider<SphereCollider>(id);
        m_CollisionSpheres.push_back({ToKit(local(sphere.GetGlobalCenter())), sphere.GetGlobalRadius()});
    }
    for (InstanceID id : m_CapsuleColliders)
    {
        const CapsuleCollider* capsule = ResolveCollider<CapsuleCollider>(id);
        if (capsule == nullptr)
            continue;
        float radius = 0.0f;
        float length = 0.0f;
        capsule->GetGlobalExtents(Vector3f(1, 1, 1), radius, length);
        Vector3f centre;
        Quaternionf axis;
        capsule->GetGlobalPose(centre, axis);
        // The capsule runs along the x axis of its pose, so a length of 2 puts the sphere centres
        // 1 to either side of its centre.
        for (float end : {0.5f * length, -0.5f * length})
            m_CollisionSpheres.push_back({ToKit(local(centre + RotateVector(axis, Vector3f(end, 0, 0)))), radius});
    }
}

void Cloth::SetupCollisionShapes()
{
    ComputeCollisionSpheres();
    // The spheres are set before the capsules, which refer to them by index.
    m_KitCloth->SetCollisionSpheres(m_CollisionSpheres.data(), uint32_t(m_CollisionSpheres.size()));
    const auto indexOf = [this](InstanceID id) {
        return uint32_t(std::find(m_UniqueSpheres.begin(), m_UniqueSpheres.end(), id) - m_UniqueSpheres.begin());
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliderPairs)
    {
        // A pair with a dead collider, or with the same one twice, forms no capsule; its live
        // sphere still collides on its own. The test also ensures that indexOf finds both ids.
        if (pair.first != pair.second && ResolveCollider<SphereCollider>(pair.first) != nullptr &&
            ResolveCollider<SphereCollider>(pair.second) != nullptr)
            m_KitCloth->AddCollisionCapsule(indexOf(pair.first), indexOf(pair.second));
    }
    // Each capsule collider's two spheres follow the unique spheres.
    uint32_t next = uint32_t(m_UniqueSpheres.size());
    for (InstanceID id : m_CapsuleColliders)
    {
        // Skips the same colliders as ComputeCollisionSpheres does; otherwise next would drift
        // away from the spheres it stands for.
        if (ResolveCollider<CapsuleCollider>(id) == nullptr)
            continue;
        // With 3 unique spheres the first capsule joins 3 and 4, the second 5 and 6.
        m_KitCloth->AddCollisionCapsule(next, next + 1);
        next += 2;
    }
}

// ---- Skinning and read-back ------------------------------------------------

void Cloth::UpdateFromSkinning(uint8_t* vertices, uint8_t* normals, int stride)
{
    SkinnedMeshRenderer* renderer = Renderer();
    if (renderer == nullptr)
        return;
    const Mesh* mesh = renderer->GetMesh();
    // A changed mesh or vertex count makes the particle mapping stale, so the cloth is rebuilt
    // before it is used. Setup may fail, which is why the kit cloth is tested afterwards.
    if (mesh == nullptr || mesh->GetInstanceID() != m_Mesh || mesh->GetVertexCount() != m_VertexCount)
        Setup();
    if (m_KitCloth == nullptr || vertices == nullptr || mesh == nullptr)
        return;
    const Transform& transform = *renderer->GetGameObjectPtr()->GetTransform();
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    const PhysicsKitTransform target{ToKit(rotation), ToKit(position)};
    m_KitCloth->SetTargetPose(target);
    // Keeps the loops within both the particle mapping and the mesh's vertices.
    const size_t vertexCount = std::min<size_t>(m_VertexCount, mesh->GetVertexCount());

    if (m_NeedsTeleport)
    {
        // Cleared only here, past the early returns, so a request made while there is no kit cloth
        // waits for one.
        m_NeedsTeleport = 0;
        const PhysicsKitClothParticleData data = m_KitCloth->LockParticleData();
        dynamic_array<PhysicsKitClothParticle> copy(kMemTempAlloc);
        // Starting from a copy of the current particles keeps their weights, so fixed ones stay
        // fixed; only the positions are replaced.
        copy.assign(data.particles, data.particles + m_ParticleCount);
        for (size_t v = 0; v < vertexCount; ++v)
            copy[m_VertexToParticle[v]].pos = ToKit(VertexAt(vertices, stride, v));
        // The same array serves as current and previous particles, so the jump does not turn into
        // velocity. Setting the pose and clearing the interpolation do the same for the cloth's
        // frame.
        m_KitCloth->SetParticles(copy.data(), copy.data());
        m_KitCloth->SetGlobalPose(target);
        m_KitCloth->ClearInterpolation();
    }

    const Vector3f lossy = transform.GetWorldScaleLossy();
    // A sphere has a single radius, so the three scale factors are averaged. At scale (1,2,3) s is
    // 2, and a maximum distance of 0.5 allows 1 unit around the skinned vertex.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    m_MotionConstraints.clear();
    m_MotionConstraints.resize(m_ParticleCount, PhysicsKitClothSphere{{}, FLT_MAX});
    // A blend needs the skinned positions held in the constraints, so they are set even if no
    // particle is limited.
    bool anyConstrained = m_Blend != 1.0f;
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t p = m_VertexToParticle[v];
        const float distance = m_Coefficients[p].maxDistance;
        const bool unconstrained = IsUnconstrained(distance);
        // The largest float is passed on unscaled, since multiplying it by more than 1 would
        // overflow to infinity.
        m_MotionConstraints[p] = {ToKit(VertexAt(vertices, stride, v)), unconstrained ? FLT_MAX : distance * s};
        anyConstrained = anyConstrained || !unconstrained;
    }
    // If nothing is constrained, null removes the constraints of an earlier update, but only when
    // there are some to remove.
    if (anyConstrained)
        m_KitCloth->SetMotionConstraints(m_MotionConstraints.data());
    else if (m_KitCloth->GetNbMotionConstraints() > 0)
        m_KitCloth->SetMotionConstraints(nullptr);

    if (normals != nullptr)
    {
        // The half diagonal of the mesh bounds caps the size of the separation spheres.
        const float g = Magnitude(mesh->GetBounds().m_Extent);
        dynamic_array<PhysicsKitClothSphere> separation(m_ParticleCount, PhysicsKitClothSphere(), kMemTempAlloc);
        bool anySeparated = false;
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const uint16_t p = m_VertexToParticle[v];
            const ClothConstrainCoefficients& coefficients = m_Coefficients[p];
            const float e =
                IsUnconstrained(coefficients.maxDistance) ? g : std::min(g, 2.0f * coefficients.maxDistance);
            if (IsUnconstrained(coefficients.collisionSphereDistance))
                continue;
            // Puts a sphere behind the surface, its near side collisionSphereDistance below the
            // skinned vertex. At scale 1 with a unit normal, g 2, a maximum distance of 0.5 and a
            // sphere distance of 0.1, e is 1 and d is 1.1, so the sphere reaches up to 0.1 below
            // the surface.
            const float d = coefficients.collisionSphereDistance + e;
            separation[p] = {ToKit(VertexAt(vertices, stride, v) - VertexAt(normals, stride, v) * d), e * s};
            anySeparated = true;
        }
        if (anySeparated)
            m_KitCloth->SetSeparationConstraints(separation.data());
        else if (m_KitCloth->GetNbSeparationConstraints() > 0)
            m_KitCloth->SetSeparationConstraints(nullptr);
    }

    // ReadBack writes through these pointers, so the buffers must stay valid and in place until it
    // has run.
    m_LastVertices = vertices;
    m_LastNormals = normals;
    m_LastStride = stride;
    // Colliders and renderer may have moved, so the spheres are placed anew. The capsules added at
    // set-up refer to them by index, so the order has to stay as it was then.
    ComputeCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_KitCloth->SetCollisionSpheres(m_CollisionSpheres.data(), uint32_t(m_CollisionSpheres.size()));
}

void Cloth::ReadBack()
{
    if (m_KitCloth == nullptr || m_LastVertices == nullptr)
        return;
    const PhysicsKitClothParticle* simulated = m_KitCloth->LockParticleData().particles;
    // Blending needs motion constraints in the kit, because the skinned position is taken from
    // their centres.
    const bool blended = m_Blend != 1.0f && m_KitCloth->GetNbMotionConstraints() > 0;
    for (size_t v = 0; v < m_VertexCount; ++v)
    {
        const uint16_t p = m_VertexToParticle[v];
        Vector3f output = FromKit(simulated[p].pos);
        // The blend is the simulated share: at 0.25, a simulated x of 4 and a skinned x of 0 give
        // 1.
        if (blended)
            output = m_Blend * output + (1.0f - m_Blend) * FromKit(m_MotionConstraints[p].pos);
        // Kept for ComputeParticleNormals, which works from m_Particles. Vertices that share a
        // particle all receive its position, so they stay together.
        m_Particles[p] = output;
        VertexAt(m_LastVertices, m_LastStride, v) = output;
    }
    if (m_LastNormals != nullptr)
    {
        // Runs after the loop above because a normal depends on the final positions of
        // neighbouring particles.
        ComputeParticleNormals();
        for (size_t v = 0; v < m_VertexCount; ++v)
            VertexAt(m_LastNormals, m_LastStride, v) = m_ParticleNormals[m_VertexToParticle[v]];
    }
    StoreWorldBounds();
}

// ---- The frame hook --------------------------------------------------------

void PhysicsManager::UpdateCloth()
{
    // Without a cloth scene there is nothing to drive, so the skinning for cloth is not run
    // either.
    PhysicsKitScene* scene = FindClothScene();
    if (scene == nullptr)
        return;
    // Skinning comes before the step so that the cloths are simulated against this frame's
    // vertices. It also gathers the renderers whose results are copied at the end.
    UpdateAllSkinnedMeshes(kSkinForCloth, &m_ClothSkinningRenderers);
    // Counted after the skinning; once no cloth is left the scene is given up, and later frames
    // return early until there is one again.
    if (scene->GetNbActors(kPhysicsKitActorCloth) == 0)
        ReleaseClothScene();
    else
    {
        // A paused frame steps nothing; the cloths are written back all the
        // same, so that the freshly skinned vertices keep their simulated shape.
        const TimeManager* time = GetTimeManagerPtr();
        const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
        if (dt > 0.0f)
            SimulateClothScene(dt);
        ScopedTempArray<PhysicsKitCloth*> cloths(scene->GetNbActors(kPhysicsKitActorCloth));
        scene->GetCloths(cloths.data(), uint32_t(cloths.size()));
        // The user data is the Cloth that Setup stored there.
        for (PhysicsKitCloth* cloth : cloths)
            static_cast<Cloth*>(cloth->userData)->ReadBack();
    }
    // The skinning ends by uploading what the cloths wrote (or, without a
    // cloth, what it skinned).
    SkinnedMeshRenderer::CopyClothResults(m_ClothSkinningRenderers);
    // Emptied so that the next frame gathers its renderers from scratch.
    m_ClothSkinningRenderers.clear();
}
