/*
 * Turns triangle meshes into cloth fabrics and runs cloths made from them on Bullet soft bodies.
 * Creating a fabric checks and copies the mesh, sorts its edges into phases and finds tethers to
 * the fixed particles; creating a cloth copies the tethers and turns the edges into solver links,
 * so the cloth does not point back at the fabric. The setters mostly store values that the next
 * step reads. A step carries the frame from its pose to its target in equal iterations and then
 * copies the nodes into the particle arrays, while writes to those arrays reach the nodes only
 * through SetParticles.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <BulletSoftBody/btSoftBody.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

// A cloth is a solver soft body of nodes and links in the cloth's own frame:
// the fabric's edges and bending links are its links, and each solver
// iteration moves the nodes by their velocity and gravity and solves the
// links; after it the kit holds the particles to their tethers, motion and
// separation constraints and outside the collision spheres and capsules, and
// takes the velocity from the positions.

namespace
{
// Marks a tether without an anchor. No particle can have this index, because indices are checked
// to be below a 32-bit count.
constexpr uint32_t kNoAnchor = std::numeric_limits<uint32_t>::max();
// The solver's link stiffness must be above zero.
constexpr float kMinimumStiffness = 1e-6f;
constexpr float kDefaultSolverFrequency = 60.0f;
// Counts slot 0, which is not a usable phase: loops and checks start at 1, leaving phases 1 to 3.
constexpr uint32_t kPhaseCount = 4;

// Two particle indices and the phase that picks the link's material when a cloth is built.
struct FabricEdge
{
    uint32_t a;
    uint32_t b;
    PhysicsKitClothFabricPhaseType phase;
};

// The limit on how far one particle may be from a fixed one. A length of zero belongs to a
// particle that is fixed itself or lies on its anchor, and such a tether pulls nothing.
struct Tether
{
    uint32_t anchor = kNoAnchor;
    float length = 0.0f;
};

// Blends rotation and origin separately, so the frame turns evenly while its origin moves in a
// straight line; t runs from 0 to 1.
btTransform Interpolated(const btTransform& from, const btTransform& to, float t)
{
    return btTransform(from.getRotation().slerp(to.getRotation(), t), from.getOrigin().lerp(to.getOrigin(), t));
}

bool IsFinitePose(const PhysicsKitTransform& pose)
{
    return IsFinite(pose);
}

// Pushes the point out of the sphere; answers the outward normal, or zero
// when it was outside.
btVector3 PushOutOfSphere(btVector3& point, const btVector3& centre, float radius)
{
    const btVector3 offset = point - centre;
    const float distance = offset.length();
    // Written as a negated test so that a distance that is not a number counts as outside. A
    // radius of zero or less never pushes.
    if (!(distance < radius))
        return btVector3(0, 0, 0);
    // A point exactly at the centre has no direction to leave by, so it goes out along +Y instead
    // of dividing by zero.
    const btVector3 normal = distance > 0.0f ? offset / distance : btVector3(0, 1, 0);
    point = centre + normal * radius;
    return normal;
}

// The point on the capsule's axis nearest to the point and the radius there.
void NearestOnCapsule(const btVector3& point, const PhysicsKitClothSphere& a, const PhysicsKitClothSphere& b,
                      btVector3& centre, float& radius)
{
    const btVector3 start = ToSolver(a.pos);
    const btVector3 axis = ToSolver(b.pos) - start;
    const float lengthSquared = axis.length2();
    // The projection is clamped to the segment, so points beyond an end use that end's sphere.
    // When both spheres share a centre, t stays 0 and the first sphere is used. With radii 1 and
    // 3, a point level with the middle gets t = 0.5 and radius 2.
    const float t = lengthSquared > 0.0f ? std::clamp((point - start).dot(axis) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    centre = start + axis * t;
    radius = a.radius + (b.radius - a.radius) * t;
}
} // namespace

// The fabric's rest state. Positions, weights and tethers run in parallel, one entry per particle
// index; edges refer to the same indices.
struct PhysicsKitClothFabric::Solver
{
    PhysicsKitVector<PhysicsKitVec3> restPositions;
    PhysicsKitVector<float> invWeights;
    PhysicsKitVector<FabricEdge> edges;
    PhysicsKitVector<Tether> tethers;
    uint32_t tetherCount = 0;
};

// All state of one cloth. Particles, previous, tethers and the body's nodes share one index order,
// and motion and separation are either empty or hold one entry per particle.
struct PhysicsKitCloth::Solver
{
    PhysicsKitScene* scene = nullptr;
    // The soft body keeps a pointer to this, so it must stay in place and outlive the body.
    btSoftBodyWorldInfo worldInfo;
    btSoftBody* body = nullptr;
    // Owned by the soft body. Slot 0 stays null, which is why phase 0 has to be refused before
    // indexing here.
    btSoftBody::Material* materials[kPhaseCount] = {};
    PhysicsKitVector<Tether> tethers;
    PhysicsKitVector<PhysicsKitClothParticle> particles;
    PhysicsKitVector<PhysicsKitClothParticle> previous;
    PhysicsKitVector<PhysicsKitClothSphere> motion;
    PhysicsKitVector<PhysicsKitClothSphere> separation;
    PhysicsKitVector<PhysicsKitClothSphere> spheres;
    PhysicsKitVector<std::pair<uint32_t, uint32_t>> capsules;
    // Four entries per virtual particle: three particle indices, then an index into
    // virtualWeights.
    PhysicsKitVector<uint32_t> virtualIndices;
    PhysicsKitVector<PhysicsKitVec3> virtualWeights;
    btTransform pose = btTransform::getIdentity();
    // Where the frame will be at the end of the next step; equal to pose when no motion is
    // pending.
    btTransform target = btTransform::getIdentity();
    PhysicsKitClothStretchConfig stretch[kPhaseCount];
    PhysicsKitClothTetherConfig tether;
    uint32_t actorFlags = 0;
    PhysicsKitVec3 damping;
    float inertiaScale = 1.0f;
    float friction = 0.0f;
    float collisionMassScale = 0.0f;
    uint32_t clothFlags = 0;
    float solverFrequency = kDefaultSolverFrequency;
    float sleepLinearVelocity = 0.0f;

    btSoftBody::Node& NodeAt(size_t i) { return body->m_nodes[int(i)]; }
    size_t NodeCount() const { return size_t(body->m_nodes.size()); }
    void Step(float dt, const btVector3& gravity);
    void MoveFrame(const btTransform& from, const btTransform& to);
    void HoldParticles(float h);
    void Collide(btVector3& point, const btVector3& previousPoint) const;
    void CollideVirtualParticles();
    void CopyNodesToParticles();
};

// ---- Fabric ----------------------------------------------------------------

namespace
{
// The nearest fixed particle of every particle and the distance to it: along
// the edges (geodesic) or straight.
PhysicsKitVector<Tether> MakeTethers(const PhysicsKitClothFabric::Solver& fabric, bool geodesic)
{
    const size_t count = fabric.restPositions.size();
    PhysicsKitVector<Tether> tethers(count);
    PhysicsKitVector<uint32_t> fixed;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (fabric.invWeights[i] == 0.0f)
            fixed.push_back(i);
    }
    // Without a fixed particle the tethers keep kNoAnchor, and HoldParticles passes over them.
    if (fixed.empty())
        return tethers;
    const auto distance = [&fabric](uint32_t a, uint32_t b) {
        return (ToSolver(fabric.restPositions[a]) - ToSolver(fabric.restPositions[b])).length();
    };
    if (!geodesic)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            for (uint32_t anchor : fixed)
            {
                const float d = distance(i, anchor);
                // The strict comparison keeps the first of equally near anchors. A fixed particle
                // finds a distance of zero and so gets a tether that does nothing.
                if (tethers[i].anchor == kNoAnchor || d < tethers[i].length)
                    tethers[i] = {anchor, d};
            }
        }
        return tethers;
    }
    PhysicsKitVector<PhysicsKitVector<uint32_t>> neighbours(count);
    for (const FabricEdge& edge : fabric.edges)
    {
        // Bending links cut across the surface and would shorten the paths. On a unit square of
        // two triangles, the corners off the shared diagonal are 2 apart along the edges, but only
        // about 1.41 along the bending link.
        if (edge.phase == kPhysicsKitClothPhaseBending)
            continue;
        neighbours[edge.a].push_back(edge.b);
        neighbours[edge.b].push_back(edge.a);
    }
    using Entry = std::pair<float, uint32_t>;
    // Shortest paths grow from all fixed particles at once, nearest entry first, so a particle
    // takes the anchor whose path reaches it soonest. Particles with no path to a fixed one keep
    // kNoAnchor.
    std::priority_queue<Entry, PhysicsKitVector<Entry>, std::greater<Entry>> open;
    for (uint32_t anchor : fixed)
    {
        tethers[anchor] = {anchor, 0.0f};
        open.push({0.0f, anchor});
    }
    while (!open.empty())
    {
        const auto [length, particle] = open.top();
        open.pop();
        // The queue cannot lower an entry already in it, so a shorter path is pushed as a second
        // entry and the outdated longer one is dropped here.
        if (length > tethers[particle].length)
            continue;
        for (uint32_t next : neighbours[particle])
        {
            const float through = length + distance(particle, next);
            if (tethers[next].anchor == kNoAnchor || through < tethers[next].length)
            {
                tethers[next] = {tethers[particle].anchor, through};
                open.push({through, next});
            }
        }
    }
    return tethers;
}

// Edges along gravity at rest are vertical, the others horizontal; the two
// corners facing each other across an inner edge are joined by a bending link.
void MakeEdges(PhysicsKitClothFabric::Solver& fabric, const PhysicsKitVector<uint32_t>& triangles,
               const btVector3& gravityDirection)
{
    // Maps each edge to the third corner of the first triangle that had it. That first triangle
    // adds the edge itself; later triangles on the same edge only add bending links to the stored
    // corner.
    PhysicsKitMap<std::pair<uint32_t, uint32_t>, uint32_t> opposite;
    // A gravity direction of about zero cannot be normalized, so -Y stands in for it.
    const btVector3 down = gravityDirection.fuzzyZero() ? btVector3(0, -1, 0) : gravityDirection.normalized();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t a = triangles[t + size_t(e)];
            const uint32_t b = triangles[t + size_t(e + 1) % 3];
            const uint32_t c = triangles[t + size_t(e + 2) % 3];
            // Ordering the two ends makes 3-7 and 7-3 the same edge, as neighbouring triangles
            // usually walk their shared edge in opposite directions.
            const auto key = std::minmax(a, b);
            const auto [found, added] = opposite.emplace(key, c);
            if (!added)
            {
                // The same triangle listed twice would otherwise link a corner to itself.
                if (found->second != c)
                    fabric.edges.push_back({found->second, c, kPhysicsKitClothPhaseBending});
                continue;
            }
            const btVector3 along = ToSolver(fabric.restPositions[b]) - ToSolver(fabric.restPositions[a]);
            const float length = along.length();
            // The bound is the cosine of 45 degrees, and the absolute value makes the edge's
            // direction irrelevant. With gravity along -Y, an edge of (1, -2, 0) gives 2 / 2.236 =
            // 0.894 and is vertical. An edge of zero length counts as horizontal.
            const bool vertical = length > 0.0f && std::fabs(along.dot(down)) / length > 0.70710677f;
            fabric.edges.push_back({a, b, vertical ? kPhysicsKitClothPhaseVertical : kPhysicsKitClothPhaseHorizontal});
        }
    }
}
} // namespace

PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics&, const PhysicsKitClothMeshDesc& desc,
                                                   const PhysicsKitVec3& gravityDirection, bool useGeodesicTether)
{
    // Checks the description before reading through its pointers, and the contents once they are
    // copied. Either failure is reported and gives null. The gravity direction need not have unit
    // length, since MakeEdges normalizes it.
    const bool shortIndices = (desc.flags & kPhysicsKitMesh16BitIndices) != 0;
    const uint32_t indexSize = shortIndices ? 2 : 4;
    const bool valid = desc.points.count > 0 && desc.points.data != nullptr &&
                       desc.points.stride >= sizeof(PhysicsKitClothParticle) && desc.triangles.count > 0 &&
                       desc.triangles.data != nullptr && desc.triangles.stride >= 3 * indexSize &&
                       IsFinite(gravityDirection);
    if (!valid)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a fabric needs particles and triangles");
        return nullptr;
    }
    auto* solver = PhysicsKitNew<PhysicsKitClothFabric::Solver>();
    const auto* points = static_cast<const uint8_t*>(desc.points.data);
    bool finite = true;
    for (uint32_t i = 0; i < desc.points.count; ++i)
    {
        PhysicsKitClothParticle particle;
        // Copied bytewise because the caller's stride need not keep the particles aligned; the
        // indices below are read the same way.
        std::memcpy(&particle, points + size_t(i) * desc.points.stride, sizeof(particle));
        // A bad particle only clears the flag, so that the loop stays simple and one report after
        // the copying covers both particles and indices.
        finite = finite && IsFinite(particle.pos) && std::isfinite(particle.invWeight) && particle.invWeight >= 0.0f;
        solver->restPositions.push_back(particle.pos);
        solver->invWeights.push_back(particle.invWeight);
    }
    PhysicsKitVector<uint32_t> triangles;
    const auto* indices = static_cast<const uint8_t*>(desc.triangles.data);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        for (uint32_t c = 0; c < 3; ++c)
        {
            const uint8_t* index = indices + size_t(t) * desc.triangles.stride + size_t(c) * indexSize;
            uint32_t value = 0;
            if (shortIndices)
            {
                uint16_t shortValue;
                std::memcpy(&shortValue, index, 2);
                value = shortValue;
            }
            else
                std::memcpy(&value, index, 4);
            triangles.push_back(value);
        }
    }
    // Has to pass before MakeEdges and MakeTethers run, because they index the rest positions
    // without checks.
    const bool inRange =
        std::all_of(triangles.begin(), triangles.end(), [&desc](uint32_t index) { return index < desc.points.count; });
    if (!finite || !inRange)
    {
        PhysicsKitDelete(solver);
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter,
                           "the fabric's particles are not finite or its triangles name none of them");
        return nullptr;
    }
    // The edges come first, since geodesic tethers are measured along them.
    MakeEdges(*solver, triangles, ToSolver(gravityDirection));
    solver->tethers = MakeTethers(*solver, useGeodesicTether);
    // Counts only tethers that can pull, leaving out fixed particles and those without an anchor.
    // Ten separate particles in one connected strip, two of them fixed, give 8.
    solver->tetherCount = uint32_t(std::count_if(solver->tethers.begin(), solver->tethers.end(), [](const Tether& t) {
        return t.anchor != kNoAnchor && t.length > 0.0f;
    }));
    // Built in place in memory from the kit's allocator, so Release must run the destructor by
    // hand and return the memory with PhysicsKitFree.
    auto* fabric = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitClothFabric))) PhysicsKitClothFabric();
    fabric->m_Solver = solver;
    return fabric;
}

// Ends the fabric's life; the pointer is invalid afterwards. Cloths already made from it go on
// working with their own tethers and rest lengths.
void PhysicsKitClothFabric::Release()
{
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitClothFabric();
    PhysicsKitFree(this);
}

uint32_t PhysicsKitClothFabric::GetNbParticles() const
{
    return uint32_t(m_Solver->restPositions.size());
}

uint32_t PhysicsKitClothFabric::GetNbTethers() const
{
    return m_Solver->tetherCount;
}

// ---- Cloth -----------------------------------------------------------------

PhysicsKitCloth* PhysicsKitPhysics::CreateCloth(const PhysicsKitTransform& globalPose, PhysicsKitClothFabric& fabric,
                                                const PhysicsKitClothParticle* particles, uint32_t clothFlags)
{
    // Swept contact is the one flag accepted here; another bit refuses the cloth. The particle
    // array must hold as many entries as the fabric has particles, in the same order.
    if (particles == nullptr || !IsFinitePose(globalPose) || (clothFlags & ~uint32_t(kPhysicsKitClothSweptContact)))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the cloth's particles, pose or flags are not valid");
        return nullptr;
    }
    const PhysicsKitClothFabric::Solver& rest = *fabric.m_Solver;
    const size_t count = rest.restPositions.size();
    auto* solver = PhysicsKitNew<PhysicsKitCloth::Solver>();
    solver->clothFlags = clothFlags;
    solver->pose = solver->target = ToSolver(globalPose);
    solver->tethers = rest.tethers;
    solver->particles.assign(particles, particles + count);
    // Equal current and previous positions mean that the cloth starts without motion.
    solver->previous = solver->particles;
    PhysicsKitVector<btVector3> positions;
    PhysicsKitVector<btScalar> masses;
    for (const PhysicsKitClothParticle& particle : solver->particles)
    {
        positions.push_back(ToSolver(particle.pos));
        // The solver takes masses and treats zero as immovable. An inverse weight of 0.25 becomes
        // mass 4, and 0 stays 0.
        masses.push_back(particle.invWeight > 0.0f ? 1.0f / particle.invWeight : 0.0f);
    }
    solver->body = new btSoftBody(&solver->worldInfo, int(count), positions.data(), masses.data());
    // One pass over the links per solve, because Step already repeats the solve at the solver
    // frequency.
    solver->body->m_cfg.piterations = 1;
    // One material per phase lets SetStretchConfig change the stiffness of all links of that phase
    // at once.
    for (uint32_t phase = 1; phase < kPhaseCount; ++phase)
        solver->materials[phase] = solver->body->appendMaterial();
    for (const FabricEdge& edge : rest.edges)
    {
        // Links between two particles that do not move hold nothing.
        if (solver->particles[edge.a].invWeight == 0.0f && solver->particles[edge.b].invWeight == 0.0f)
            continue;
        // The last argument skips a pair that is already linked, so a bending link never doubles
        // an existing edge.
        solver->body->appendLink(int(edge.a), int(edge.b), solver->materials[edge.phase], true);
    }
    // The rest lengths are the fabric's, whatever positions the particles start at.
    for (int i = 0; i < solver->body->m_links.size(); ++i)
    {
        btSoftBody::Link& link = solver->body->m_links[i];
        // Links hold node pointers; subtracting the start of the node array gives back the
        // particle index.
        const int a = int(link.m_n[0] - &solver->body->m_nodes[0]);
        const int b = int(link.m_n[1] - &solver->body->m_nodes[0]);
        link.m_rl = (ToSolver(rest.restPositions[size_t(a)]) - ToSolver(rest.restPositions[size_t(b)])).length();
        // The solver compares squared lengths and reads this cached square, so it must change
        // together with the rest length.
        link.m_c1 = link.m_rl * link.m_rl;
    }
    solver->body->updateLinkConstants();
    // Appending links raises this flag, and with it set the solver's next motion prediction would
    // recompute the rest lengths from the current positions, undoing the loop above.
    solver->body->m_bUpdateRtCst = false;
    auto* cloth = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitCloth))) PhysicsKitCloth();
    cloth->m_Solver = solver;
    return cloth;
}

void PhysicsKitCloth::Release()
{
    // The scene is told first, while the cloth is still whole.
    if (m_Solver->scene != nullptr)
        PhysicsKitInternal::ClothLeaving(*m_Solver->scene, *this);
    // The body goes before the Solver because it points at the world info stored there.
    delete m_Solver->body;
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitCloth();
    PhysicsKitFree(this);
}

PhysicsKitScene* PhysicsKitCloth::GetScene() const
{
    return m_Solver->scene;
}

uint32_t PhysicsKitCloth::GetNbParticles() const
{
    return uint32_t(m_Solver->particles.size());
}

void PhysicsKitCloth::SetStretchConfig(PhysicsKitClothFabricPhaseType type, const PhysicsKitClothStretchConfig& config)
{
    if (type == 0 || type >= kPhaseCount || !std::isfinite(config.stiffness))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the stretch phase or stiffness is not valid");
        return;
    }
    // The configuration is kept as given, so the getter returns the caller's value and not the
    // clamped one.
    m_Solver->stretch[type] = config;
    // A stiffness of 0 becomes 0.000001 and one of 2 becomes 1.
    m_Solver->materials[type]->m_kLST = std::clamp(config.stiffness, kMinimumStiffness, 1.0f);
    // Stiffness is baked into constants held by the links, so changing the material alone would
    // have no effect.
    m_Solver->body->updateLinkConstants();
}

PhysicsKitClothStretchConfig PhysicsKitCloth::GetStretchConfig(PhysicsKitClothFabricPhaseType type) const
{
    // An invalid phase gives a default configuration without a report.
    return type > 0 && type < kPhaseCount ? m_Solver->stretch[type] : PhysicsKitClothStretchConfig();
}

void PhysicsKitCloth::SetTetherConfig(const PhysicsKitClothTetherConfig& config)
{
    m_Solver->tether = config;
}

PhysicsKitClothTetherConfig PhysicsKitCloth::GetTetherConfig() const
{
    return m_Solver->tether;
}

void PhysicsKitCloth::SetActorFlag(PhysicsKitActorFlags flag, bool value)
{
    m_Solver->actorFlags = value ? (m_Solver->actorFlags | flag) : (m_Solver->actorFlags & ~uint32_t(flag));
}

uint32_t PhysicsKitCloth::GetActorFlags() const
{
    return m_Solver->actorFlags;
}

void PhysicsKitCloth::SetDampingCoefficient(const PhysicsKitVec3& damping)
{
    // The three values are kept for the getter, while the simulation uses their mean: (0.3, 0.6,
    // 0) damps by 0.3. At 1, no velocity survives an iteration.
    m_Solver->damping = damping;
    // The solver damps all axes alike.
    m_Solver->body->m_cfg.kDP = std::clamp((damping.x + damping.y + damping.z) / 3.0f, 0.0f, 1.0f);
}

PhysicsKitVec3 PhysicsKitCloth::GetDampingCoefficient() const
{
    return m_Solver->damping;
}

void PhysicsKitCloth::SetInertiaScale(float scale)
{
    m_Solver->inertiaScale = scale;
}

float PhysicsKitCloth::GetInertiaScale() const
{
    return m_Solver->inertiaScale;
}

void PhysicsKitCloth::SetFrictionCoefficient(float friction)
{
    m_Solver->friction = friction;
}

float PhysicsKitCloth::GetFrictionCoefficient() const
{
    return m_Solver->friction;
}

void PhysicsKitCloth::SetCollisionMassScale(float scale)
{
    m_Solver->collisionMassScale = scale;
}

float PhysicsKitCloth::GetCollisionMassScale() const
{
    return m_Solver->collisionMassScale;
}

void PhysicsKitCloth::SetClothFlag(PhysicsKitClothFlags flag, bool value)
{
    m_Solver->clothFlags = value ? (m_Solver->clothFlags | flag) : (m_Solver->clothFlags & ~uint32_t(flag));
}

uint32_t PhysicsKitCloth::GetClothFlags() const
{
    return m_Solver->clothFlags;
}

void PhysicsKitCloth::SetVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                                          const PhysicsKitVec3* weights)
{
    const size_t particles = m_Solver->particles.size();
    // All entries are checked before anything is stored, so a refused call leaves the earlier
    // virtual particles in place. A count of zero removes them.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t* entry = indices + 4 * size_t(i);
        if (entry[0] >= particles || entry[1] >= particles || entry[2] >= particles || entry[3] >= weightCount)
        {
            PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a virtual particle names no particle or weights");
            return;
        }
    }
    m_Solver->virtualIndices.assign(indices, indices + 4 * size_t(count));
    m_Solver->virtualWeights.assign(weights, weights + weightCount);
}

uint32_t PhysicsKitCloth::GetNbVirtualParticles() const
{
    return uint32_t(m_Solver->virtualIndices.size() / 4);
}

void PhysicsKitCloth::SetSolverFrequency(float frequency)
{
    // The negated comparison also refuses a frequency that is not a number.
    if (!(frequency > 0.0f) || !std::isfinite(frequency))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the solver frequency must be greater than zero");
        return;
    }
    m_Solver->solverFrequency = frequency;
}

float PhysicsKitCloth::GetSolverFrequency() const
{
    return m_Solver->solverFrequency;
}

void PhysicsKitCloth::SetSleepLinearVelocity(float velocity)
{
    m_Solver->sleepLinearVelocity = velocity;
}

float PhysicsKitCloth::GetSleepLinearVelocity() const
{
    return m_Solver->sleepLinearVelocity;
}

void PhysicsKitCloth::SetCollisionSpheres(const PhysicsKitClothSphere* spheres, uint32_t count)
{
    m_Solver->spheres.assign(spheres, spheres + count);
    // Capsules name spheres by index: those past the new count go.
    auto& capsules = m_Solver->capsules;
    // Collide indexes the spheres through the capsules without checking, so no capsule may name a
    // missing one. Going from four spheres to two keeps capsule 0-1 and drops 1-3; capsules that
    // stay use the new spheres.
    capsules.erase(
        std::remove_if(capsules.begin(), capsules.end(),
                       [count](const auto& capsule) { return capsule.first >= count || capsule.second >= count; }),
        capsules.end());
}

uint32_t PhysicsKitCloth::GetNbCollisionSpheres() const
{
    return uint32_t(m_Solver->spheres.size());
}

void PhysicsKitCloth::AddCollisionCapsule(uint32_t first, uint32_t second)
{
    // The spheres must be set before the capsules that join them. Naming the same sphere twice is
    // accepted and acts as that sphere.
    if (first >= m_Solver->spheres.size() || second >= m_Solver->spheres.size())
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a capsule names no collision sphere");
        return;
    }
    m_Solver->capsules.emplace_back(first, second);
}

uint32_t PhysicsKitCloth::GetNbCollisionCapsules() const
{
    return uint32_t(m_Solver->capsules.size());
}

void PhysicsKitCloth::SetGlobalPose(const PhysicsKitTransform& pose)
{
    if (!IsFinitePose(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the cloth's pose is not finite");
        return;
    }
    // Setting both poses makes this a jump: the next step sees no frame motion, and the particles
    // go along with the frame without gaining any.
    m_Solver->pose = m_Solver->target = ToSolver(pose);
}

PhysicsKitTransform PhysicsKitCloth::GetGlobalPose() const
{
    return FromSolver(m_Solver->pose);
}

void PhysicsKitCloth::SetTargetPose(const PhysicsKitTransform& pose)
{
    if (!IsFinitePose(pose))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the cloth's target pose is not finite");
        return;
    }
    // The frame does not move yet; the next step spreads the way there over its iterations.
    m_Solver->target = ToSolver(pose);
}

void PhysicsKitCloth::ClearInterpolation()
{
    // Drops a pending move, leaving the frame where it is.
    m_Solver->target = m_Solver->pose;
}

PhysicsKitClothParticleData PhysicsKitCloth::LockParticleData()
{
    // Hands out the cloth's own arrays, not copies. Edited positions affect the simulation once
    // passed to SetParticles; otherwise the next step writes over them.
    return {m_Solver->particles.data(), m_Solver->previous.data()};
}

void PhysicsKitCloth::SetParticles(const PhysicsKitClothParticle* current, const PhysicsKitClothParticle* previous)
{
    Solver& solver = *m_Solver;
    const size_t count = solver.particles.size();
    // The arrays may be the ones from LockParticleData, already in place, and are then not copied
    // onto themselves.
    if (current != solver.particles.data())
        std::copy_n(current, count, solver.particles.begin());
    // Without previous positions the current ones are used for both, which brings the cloth to
    // rest.
    if (previous != nullptr && previous != solver.previous.data())
        std::copy_n(previous, count, solver.previous.begin());
    else if (previous == nullptr)
        solver.previous = solver.particles;
    for (size_t i = 0; i < count; ++i)
    {
        btSoftBody::Node& node = solver.NodeAt(i);
        node.m_x = ToSolver(solver.particles[i].pos);
        node.m_q = ToSolver(solver.previous[i].pos);
        // Treats the two positions as one solver iteration apart: a move of 0.01 at a frequency of
        // 60 gives a velocity of 0.6.
        node.m_v = (node.m_x - node.m_q) * solver.solverFrequency;
    }
}

void PhysicsKitCloth::SetMotionConstraints(const PhysicsKitClothSphere* constraints)
{
    // Null removes the constraints; otherwise the array must hold one sphere per particle.
    if (constraints == nullptr)
        m_Solver->motion.clear();
    else
        m_Solver->motion.assign(constraints, constraints + m_Solver->particles.size());
}

uint32_t PhysicsKitCloth::GetNbMotionConstraints() const
{
    return uint32_t(m_Solver->motion.size());
}

void PhysicsKitCloth::SetSeparationConstraints(const PhysicsKitClothSphere* constraints)
{
    if (constraints == nullptr)
        m_Solver->separation.clear();
    else
        m_Solver->separation.assign(constraints, constraints + m_Solver->particles.size());
}

uint32_t PhysicsKitCloth::GetNbSeparationConstraints() const
{
    return uint32_t(m_Solver->separation.size());
}

// Bounds the particles in the world as of the last step or SetParticles. The inflation multiplies
// the half extents about the centre, so 1 leaves the box as it is, and 0 to 2 with 1.1 becomes
// -0.1 to 2.1. A cloth without particles gives default bounds.
PhysicsKitBounds PhysicsKitCloth::GetWorldBounds(float inflation) const
{
    if (m_Solver->particles.empty())
        return {};
    btVector3 minimum(FLT_MAX, FLT_MAX, FLT_MAX);
    btVector3 maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const PhysicsKitClothParticle& particle : m_Solver->particles)
    {
        const btVector3 world = m_Solver->pose(ToSolver(particle.pos));
        minimum.setMin(world);
        maximum.setMax(world);
    }
    const btVector3 centre = (minimum + maximum) * 0.5f;
    const btVector3 extents = (maximum - minimum) * 0.5f * inflation;
    return {FromSolver(centre - extents), FromSolver(centre + extents)};
}

// ---- Simulation ------------------------------------------------------------

// Particles keep as much of their motion in the world as the inertia scale
// says while the frame moves under them; the ones that do not move by
// themselves stay where they are in the frame.
void PhysicsKitCloth::Solver::MoveFrame(const btTransform& from, const btTransform& to)
{
    // At zero the particles keep their place in the frame and are simply carried by it.
    if (inertiaScale == 0.0f)
        return;
    // Turns a position in the old frame into the one in the new frame that marks the same world
    // point. If the frame moves by +1 in x, a node at 0 maps to -1: a scale of 1 leaves it still
    // in the world, and 0.25 moves it to -0.25, so it follows three quarters of the way.
    const btTransform change = to.inverse() * from;
    for (size_t i = 0; i < NodeCount(); ++i)
    {
        btSoftBody::Node& node = NodeAt(i);
        if (node.m_im == 0.0f)
            continue;
        node.m_x += (change(node.m_x) - node.m_x) * inertiaScale;
        // Velocities are directions, so only the rotation applies to them.
        node.m_v += (change.getBasis() * node.m_v - node.m_v) * inertiaScale;
    }
}

// Moves the point out of the spheres, then the capsules, in list order. Friction afterwards uses
// the normal of the last one that pushed, and a point that touched nothing keeps its motion.
void PhysicsKitCloth::Solver::Collide(btVector3& point, const btVector3& previousPoint) const
{
    btVector3 normal(0, 0, 0);
    for (const PhysicsKitClothSphere& sphere : spheres)
    {
        const btVector3 pushed = PushOutOfSphere(point, ToSolver(sphere.pos), sphere.radius);
        if (!pushed.fuzzyZero())
            normal = pushed;
    }
    for (const auto& [first, second] : capsules)
    {
        btVector3 centre;
        float radius = 0.0f;
        NearestOnCapsule(point, spheres[first], spheres[second], centre, radius);
        const btVector3 pushed = PushOutOfSphere(point, centre, radius);
        if (!pushed.fuzzyZero())
            normal = pushed;
    }
    if (normal.fuzzyZero() || friction <= 0.0f)
        return;
    // Friction takes back part of the motion along the surface.
    const btVector3 moved = point - previousPoint;
    // Taking out the part along the normal leaves the sliding motion. A move of (0.3, -0.1, 0) on
    // a surface facing +Y slides by (0.3, 0, 0), and friction 0.5 takes back 0.15 of it. The cap
    // at 1 keeps friction from reversing the motion.
    point -= (moved - normal * moved.dot(normal)) * std::min(friction, 1.0f);
}

void PhysicsKitCloth::Solver::CollideVirtualParticles()
{
    // Tests extra points on the cloth, each a weighted mix of three particles, and passes any push
    // back to those particles.
    for (size_t v = 0; v + 3 < virtualIndices.size(); v += 4)
    {
        const uint32_t corners[3] = {virtualIndices[v], virtualIndices[v + 1], virtualIndices[v + 2]};
        const PhysicsKitVec3& weight = virtualWeights[virtualIndices[v + 3]];
        const float weights[3] = {weight.x, weight.y, weight.z};
        btVector3 point(0, 0, 0);
        btVector3 previousPoint(0, 0, 0);
        float weightSquares = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            point += NodeAt(corners[c]).m_x * weights[c];
            previousPoint += NodeAt(corners[c]).m_q * weights[c];
            weightSquares += weights[c] * weights[c];
        }
        btVector3 collided = point;
        Collide(collided, previousPoint);
        const btVector3 correction = collided - point;
        // The point touched nothing, or its weights are all zero and the division below would
        // fail.
        if (correction.fuzzyZero() || weightSquares == 0.0f)
            continue;
        // Moving each corner by its weight moves the point by the correction.
        for (int c = 0; c < 3; ++c)
        {
            btSoftBody::Node& node = NodeAt(corners[c]);
            // With weights of one third the squares sum to one third, so each corner moves by the
            // full correction and so does the point. Fixed corners stay put, and the point then
            // moves less.
            if (node.m_im > 0.0f)
                node.m_x += correction * (weights[c] / weightSquares);
        }
    }
}

// Applies the constraints after the links are solved. Their order sets priority: a later one may
// undo an earlier one, so a particle's motion constraint has the last word over its tether,
// collision and separation. Virtual particles follow once all nodes are placed.
void PhysicsKitCloth::Solver::HoldParticles(float h)
{
    for (size_t i = 0; i < NodeCount(); ++i)
    {
        btSoftBody::Node& node = NodeAt(i);
        const Tether& held = tethers[i];
        if (node.m_im > 0.0f && held.anchor != kNoAnchor && held.length > 0.0f && tether.stiffness > 0.0f)
        {
            // The anchor's current position counts, as a motion constraint can carry even a fixed
            // particle.
            const btVector3 offset = node.m_x - NodeAt(held.anchor).m_x;
            const float limit = held.length * tether.stretchLimit;
            const float distance = offset.length();
            // Takes back a share of the excess only. With length 2 and stretch limit 1.1 the limit
            // is 2.2; at distance 2.6 and stiffness 0.5 the particle moves in by 0.2.
            if (distance > limit)
                node.m_x -= offset / distance * ((distance - limit) * std::min(tether.stiffness, 1.0f));
        }
        if (node.m_im > 0.0f)
            Collide(node.m_x, node.m_q);
        if (!separation.empty())
        {
            const PhysicsKitClothSphere& outside = separation[i];
            PushOutOfSphere(node.m_x, ToSolver(outside.pos), outside.radius);
        }
        // Motion constraints also carry the particles that do not move by themselves.
        if (!motion.empty() && motion[i].radius < FLT_MAX)
        {
            const btVector3 centre = ToSolver(motion[i].pos);
            const btVector3 offset = node.m_x - centre;
            // A negative radius counts as zero, which pins the particle to the centre.
            const float radius = std::max(motion[i].radius, 0.0f);
            // An offset near zero is kept as it is, since normalizing it would divide by almost
            // nothing.
            if (offset.length() > radius)
                node.m_x = centre + (offset.fuzzyZero() ? offset : offset.normalized() * radius);
        }
    }
    CollideVirtualParticles();
    // Replaces the velocity the solver derived, because the positions have changed since, so
    // damping counts once per iteration. With h = 1/60 and damping 0.1 the factor is 54.
    const float keep = (1.0f - body->m_cfg.kDP) / h;
    for (size_t i = 0; i < NodeCount(); ++i)
    {
        btSoftBody::Node& node = NodeAt(i);
        // Fixed nodes must end with zero velocity, or the next prediction would move them on after
        // a motion constraint carried them.
        node.m_v = node.m_im > 0.0f ? (node.m_x - node.m_q) * keep : btVector3(0, 0, 0);
    }
}

void PhysicsKitCloth::Solver::CopyNodesToParticles()
{
    for (size_t i = 0; i < NodeCount(); ++i)
    {
        const btSoftBody::Node& node = NodeAt(i);
        // This is the position at the start of the last iteration, not of the whole step, which
        // matches the spacing SetParticles assumes. Only positions are copied; the weights stay.
        previous[i].pos = FromSolver(node.m_q);
        particles[i].pos = FromSolver(node.m_x);
    }
}

// Advances the cloth by dt, which must be above zero because HoldParticles divides by the
// iteration length.
void PhysicsKitCloth::Solver::Step(float dt, const btVector3& gravity)
{
    // Rounds to whole iterations that together cover dt exactly. At 60 per second, a dt of 1/30
    // gives 2, and 1/240 rounds to 0 and is raised to 1.
    const int iterations = std::max(1, int(std::lround(dt * solverFrequency)));
    const float h = dt / float(iterations);
    const btTransform from = pose;
    const btTransform to = target;
    for (int k = 1; k <= iterations; ++k)
    {
        // Each iteration starts from the pose where the last one ended, so the frame's motion is
        // spread evenly without gaps.
        const btTransform before = Interpolated(from, to, float(k - 1) / float(iterations));
        const btTransform after = Interpolated(from, to, float(k) / float(iterations));
        // Has to come before the prediction, which records the iteration's starting positions; the
        // shift is then not mistaken for velocity.
        MoveFrame(before, after);
        // Gravity arrives in world axes while the nodes live in the cloth's frame. The transpose
        // of a rotation is its inverse and turns gravity into that frame.
        worldInfo.m_gravity =
            (actorFlags & kPhysicsKitActorDisableGravity) ? btVector3(0, 0, 0) : after.getBasis().transpose() * gravity;
        body->predictMotion(h);
        body->solveConstraints();
        HoldParticles(h);
    }
    // The move is complete, so further steps see a still frame until a new target is set.
    pose = target = to;
    CopyNodesToParticles();
}

void PhysicsKitInternal::StepCloth(PhysicsKitCloth& cloth, float dt, const PhysicsKitVec3& gravity)
{
    cloth.m_Solver->Step(dt, ToSolver(gravity));
}

// Only records the scene, which Release later tells that the cloth is leaving.
void PhysicsKitInternal::SetScene(PhysicsKitCloth& cloth, PhysicsKitScene* scene)
{
    cloth.m_Solver->scene = scene;
}
