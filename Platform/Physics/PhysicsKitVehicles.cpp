/*
 * Runs wheeled vehicles on Bullet's btRaycastVehicle, feeding it suspension rays cast in a batch
 * beforehand. PhysicsKitVehicleSuspensionRaycasts queues a ray for each enabled wheel, as far as
 * the result count allows, executes the batch and stores the hits in each vehicle's Solver.
 * PhysicsKitVehicleUpdates then copies wheel settings and friction into Bullet's wheels and steps
 * the vehicles, whose raycaster answers from the stored hits and casts nothing itself. The
 * raycasts therefore come before the updates of a step, or the wheels stand on old hits. A
 * separate function splits a body's mass over its wheels.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The most wheels a vehicle has.
constexpr uint32_t kMaxVehicleWheels = 20;

struct QueuedRay
{
    PhysicsKitVec3 origin;
    PhysicsKitVec3 direction;
    float distance = 0.0f;
    PhysicsKitFilterData filterData;
};

// A batch query's pre-filter shader as the scene's ray casts take a filter.
class ShaderFilter final : public PhysicsKitQueryFilterCallback
{
public:
    explicit ShaderFilter(const PhysicsKitBatchQueryDesc& desc) : m_Desc(desc) {}
    PhysicsKitQueryHitType PreFilter(const PhysicsKitFilterData& filterData, const PhysicsKitShape& shape,
                                     const PhysicsKitActor&, uint16_t) override
    {
        const PhysicsKitQueryHitType type = m_Desc.preFilterShader(
            filterData, shape.GetQueryFilterData(), m_Desc.filterShaderData, m_Desc.filterShaderDataSize);
        // A batch result holds a single blocking hit, so any answer of the shader other than
        // kPhysicsKitHitNone stops the ray.
        return type == kPhysicsKitHitNone ? kPhysicsKitHitNone : kPhysicsKitHitBlock;
    }
    PhysicsKitQueryHitType PostFilter(const PhysicsKitFilterData&, const PhysicsKitRaycastHit&) override
    {
        return kPhysicsKitHitBlock;
    }

private:
    const PhysicsKitBatchQueryDesc& m_Desc;
};

// The turn from the centre-of-mass frame to the actor's frame. Callers apply its inverse to bring
// wheel vectors, given along the actor's axes, into the frame of Bullet's body.
btQuaternion MassRotation(const PhysicsKitActor& actor)
{
    return ToSolver(actor.GetCMassLocalPose().q);
}

// A wheel's suspension, in the frame of the body's centre of mass: the point
// where its travel starts (the top) and the direction it travels.
btVector3 HardPoint(const PhysicsKitVehicleWheel& wheel, const btQuaternion& massRotation)
{
    // Steps back from the centre offset against the travel: offset (0, -0.3, 0), direction (0, -1,
    // 0) and maxCompression 0.1 give (0, -0.2, 0).
    const btVector3 top =
        ToSolver(wheel.wheelCentreOffset) - ToSolver(wheel.suspensionTravelDirection) * wheel.maxCompression;
    // Only a rotation is undone, no translation, so wheelCentreOffset counts from the centre of
    // mass and not from the actor's origin.
    return quatRotate(massRotation.inverse(), top);
}

btVector3 TravelDirection(const PhysicsKitVehicleWheel& wheel, const btQuaternion& massRotation)
{
    return quatRotate(massRotation.inverse(), ToSolver(wheel.suspensionTravelDirection)).safeNormalize();
}

// The distance the suspension ray reaches: the whole travel and the wheel.
float RayLength(const PhysicsKitVehicleWheel& wheel)
{
    // The ray starts at the wheel's centre when fully compressed, so the tire's furthest reach
    // adds the radius to both parts of the travel: 0.1 + 0.2 + 0.35 = 0.65.
    return wheel.maxCompression + wheel.maxDroop + wheel.radius;
}
} // namespace

struct PhysicsKitBatchQuery::Queued
{
    PhysicsKitVector<QueuedRay> rays;
};

// Hands the solver's vehicle the suspension rays already cast for its wheels.
class SuspensionRaycaster final : public btVehicleRaycaster
{
public:
    explicit SuspensionRaycaster(PhysicsKitVehicle::Solver& vehicle) : m_Vehicle(vehicle) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

private:
    PhysicsKitVehicle::Solver& m_Vehicle;
};

// What a vehicle keeps between calls. wheels, lastRays and rayCast share the wheel index and get
// their length in CreateVehicle. The raycaster refers back to this object and Bullet's vehicle
// points at the raycaster, so the object must stay at one address for its whole life.
struct PhysicsKitVehicle::Solver
{
    PhysicsKitActor* actor = nullptr;
    PhysicsKitVector<PhysicsKitVehicleWheel> wheels;
    // Each wheel's last suspension ray, when one was cast.
    PhysicsKitVector<PhysicsKitRaycastQueryResult> lastRays;
    // False before the first batch, for a disabled wheel and for one that found no room in the
    // last batch; castRay then reports no contact, whatever lastRays still holds.
    PhysicsKitVector<bool> rayCast;
    SuspensionRaycaster raycaster{*this};
    btRaycastVehicle* vehicle = nullptr;
};

void* SuspensionRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result)
{
    // The solver casts from the wheel's hard point: the nearest one is the wheel.
    int wheel = -1;
    float nearest = FLT_MAX;
    for (int i = 0; i < m_Vehicle.vehicle->getNumWheels(); ++i)
    {
        // Bullet passes two points and no wheel index. It has just placed the hard point of the
        // wheel being cast at the start of the ray, so that wheel's distance is zero; on a tie the
        // lower index is kept.
        const float distance = (m_Vehicle.vehicle->getWheelInfo(i).m_raycastInfo.m_hardPointWS - from).length2();
        if (distance < nearest)
        {
            nearest = distance;
            wheel = i;
        }
    }
    if (wheel < 0 || !m_Vehicle.rayCast[size_t(wheel)] || !m_Vehicle.lastRays[size_t(wheel)].hasBlock)
        return nullptr;
    const PhysicsKitRaycastHit& hit = m_Vehicle.lastRays[size_t(wheel)].block;
    // Bullet's segment spans rest length plus radius, which can differ from RayLength, so the
    // fraction is taken against the segment. It may pass 1: a hit at 0.5 on a segment of 0.4 gives
    // 1.25, which Bullet multiplies by 0.4 to get 0.5 back.
    const float length = (to - from).length();
    result.m_hitPointInWorld = ToSolver(hit.position);
    result.m_hitNormalInWorld = ToSolver(hit.normal);
    result.m_distFraction = length > 0.0f ? hit.distance / length : 0.0f;
    // Bullet only tests this pointer for null, so the shape serves as the mark of contact.
    return hit.shape;
}

// ---- Batch queries ---------------------------------------------------------

PhysicsKitBatchQuery* PhysicsKitScene::CreateBatchQuery(const PhysicsKitBatchQueryDesc& desc) const
{
    if ((desc.raycastResults == nullptr && desc.maxRaycasts > 0) || desc.preFilterShader == nullptr)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a batch query needs its result buffer and pre-filter");
        return nullptr;
    }
    // Placement new in raw memory pairs with the explicit destructor call and PhysicsKitFree in
    // Release; a plain delete would not match.
    return new (PhysicsKitAllocateRequired(sizeof(PhysicsKitBatchQuery))) PhysicsKitBatchQuery(*this, desc);
}

PhysicsKitBatchQuery::PhysicsKitBatchQuery(const PhysicsKitScene& scene, const PhysicsKitBatchQueryDesc& desc)
    : m_Scene(scene), m_Desc(desc), m_Queued(PhysicsKitNew<Queued>())
{
}

PhysicsKitBatchQuery::~PhysicsKitBatchQuery()
{
    PhysicsKitDelete(m_Queued);
}

void PhysicsKitBatchQuery::Release()
{
    this->~PhysicsKitBatchQuery();
    PhysicsKitFree(this);
}

void PhysicsKitBatchQuery::Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                                   const PhysicsKitFilterData& filterData)
{
    // A queue longer than maxRaycasts would make Execute write past the caller's buffer, so the
    // extra ray is reported and dropped.
    if (m_Queued->rays.size() >= m_Desc.maxRaycasts)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidOperation, "the batch query has no room for another ray");
        return;
    }
    m_Queued->rays.push_back({origin, unitDir, distance, filterData});
}

// Casts in queue order, ray i writing raycastResults[i], then empties the queue. The next batch
// starts again at result 0 and overwrites these.
void PhysicsKitBatchQuery::Execute()
{
    ShaderFilter filter(m_Desc);
    constexpr uint16_t kQueryFlags = kPhysicsKitQueryStatic | kPhysicsKitQueryDynamic | kPhysicsKitQueryPrefilter;
    constexpr uint16_t kHitFlags = kPhysicsKitHitPosition | kPhysicsKitHitNormal | kPhysicsKitHitDistance;
    for (size_t i = 0; i < m_Queued->rays.size(); ++i)
    {
        const QueuedRay& ray = m_Queued->rays[i];
        PhysicsKitRaycastBuffer buffer;
        m_Scene.Raycast(ray.origin, ray.direction, ray.distance, buffer, kHitFlags, ray.filterData, kQueryFlags,
                        &filter);
        m_Desc.raycastResults[i] = {buffer.block, buffer.hasBlock};
    }
    m_Queued->rays.clear();
}

// ---- Friction pairs --------------------------------------------------------

struct PhysicsKitVehicleFrictionPairs::Table
{
    uint32_t maxTireTypes = 0;
    uint32_t maxSurfaceTypes = 0;
    PhysicsKitVector<PhysicsKitMaterial*> materials;
    PhysicsKitVector<uint32_t> surfaceTypes;
    PhysicsKitVector<float> friction;
};

PhysicsKitVehicleFrictionPairs* PhysicsKitVehicleFrictionPairs::Allocate(uint32_t maxTireTypes,
                                                                         uint32_t maxSurfaceTypes)
{
    auto* pairs =
        new (PhysicsKitAllocateRequired(sizeof(PhysicsKitVehicleFrictionPairs))) PhysicsKitVehicleFrictionPairs();
    pairs->m_Table = PhysicsKitNew<Table>();
    pairs->m_Table->maxTireTypes = maxTireTypes;
    pairs->m_Table->maxSurfaceTypes = maxSurfaceTypes;
    // Each pair has friction 1 until SetTypePairFriction changes it. The cast makes the product a
    // size_t, so that on 64-bit platforms it cannot wrap at 32 bits.
    pairs->m_Table->friction.assign(size_t(maxTireTypes) * maxSurfaceTypes, 1.0f);
    return pairs;
}

void PhysicsKitVehicleFrictionPairs::Release()
{
    PhysicsKitDelete(m_Table);
    this->~PhysicsKitVehicleFrictionPairs();
    PhysicsKitFree(this);
}

// Replaces the list of materials and their surface types and leaves the frictions alone. Counts
// below the allocated maxima are fine; with larger ones the former list stays.
void PhysicsKitVehicleFrictionPairs::Setup(uint32_t tireTypeCount, uint32_t surfaceTypeCount,
                                           PhysicsKitMaterial* const* materials, const uint32_t* surfaceTypes)
{
    if (tireTypeCount > m_Table->maxTireTypes || surfaceTypeCount > m_Table->maxSurfaceTypes)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the friction table holds fewer types");
        return;
    }
    m_Table->materials.assign(materials, materials + surfaceTypeCount);
    m_Table->surfaceTypes.assign(surfaceTypes, surfaceTypes + surfaceTypeCount);
}

void PhysicsKitVehicleFrictionPairs::SetTypePairFriction(uint32_t surfaceType, uint32_t tireType, float friction)
{
    // Types out of range and negative or NaN frictions are ignored without a report. Rows are
    // surface types: with maxTireTypes 4, surface 2 and tire 1 land at 2 * 4 + 1 = 9.
    if (surfaceType < m_Table->maxSurfaceTypes && tireType < m_Table->maxTireTypes && friction >= 0.0f)
        m_Table->friction[size_t(surfaceType) * m_Table->maxTireTypes + tireType] = friction;
}

float PhysicsKitVehicleFrictionPairs::GetTypePairFriction(uint32_t surfaceType, uint32_t tireType) const
{
    if (surfaceType >= m_Table->maxSurfaceTypes || tireType >= m_Table->maxTireTypes)
        return 0.0f;
    return m_Table->friction[size_t(surfaceType) * m_Table->maxTireTypes + tireType];
}

// The friction of the tire on the shape's surface: the surface type of its
// material, or of the null entry that stands for any.
static float FrictionOn(const PhysicsKitVehicleFrictionPairs& pairs, const PhysicsKitShape* shape)
{
    const PhysicsKitMaterial* material = shape != nullptr ? shape->GetMaterial() : nullptr;
    const auto& table = PhysicsKitInternal::TableOf(pairs);
    for (size_t i = 0; i < table.materials.size(); ++i)
    {
        // The first match wins, so a null entry belongs at the end of the list: entries after it
        // are never reached.
        if (table.materials[i] == material || table.materials[i] == nullptr)
            return pairs.GetTypePairFriction(table.surfaceTypes[i], 0);
    }
    return pairs.GetTypePairFriction(0, 0);
}

// ---- Vehicles --------------------------------------------------------------

PhysicsKitVehicle* PhysicsKitPhysics::CreateVehicle(PhysicsKitActor& actor, uint32_t wheelCount)
{
    btRigidBody* body = PhysicsKitInternal::SolverOf(actor).Body();
    if (body == nullptr || wheelCount == 0 || wheelCount > kMaxVehicleWheels)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a vehicle needs a dynamic actor and 1 to 20 wheels");
        return nullptr;
    }
    auto* solver = PhysicsKitNew<PhysicsKitVehicle::Solver>();
    solver->actor = &actor;
    solver->wheels.resize(wheelCount);
    solver->lastRays.resize(wheelCount);
    solver->rayCast.assign(wheelCount, false);
    const btRaycastVehicle::btVehicleTuning tuning;
    // Bullet keeps the raycaster's address, which is why it lives inside the solver. The tuning's
    // defaults are provisional, as PhysicsKitVehicleUpdates overwrites those wheel values before
    // it steps the vehicle.
    solver->vehicle = PhysicsKitNew<btRaycastVehicle>(tuning, body, &solver->raycaster);
    // Right along X, up along Y, forward along Z.
    solver->vehicle->setCoordinateSystem(0, 1, 2);
    const btQuaternion massRotation = MassRotation(actor);
    // The wheels still have their default settings. Adding them fixes their number and order, so
    // that Bullet's wheel i is wheels[i]; SetWheel and the next update bring the real values.
    for (const PhysicsKitVehicleWheel& wheel : solver->wheels)
        solver->vehicle->addWheel(HardPoint(wheel, massRotation), TravelDirection(wheel, massRotation),
                                  quatRotate(massRotation.inverse(), btVector3(1, 0, 0)), wheel.maxCompression,
                                  wheel.radius, tuning, false);
    auto* vehicle = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitVehicle))) PhysicsKitVehicle();
    vehicle->m_Solver = solver;
    return vehicle;
}

// The actor is not owned and stays. Bullet's vehicle is deleted first because it points into the
// solver.
void PhysicsKitVehicle::Release()
{
    PhysicsKitDelete(m_Solver->vehicle);
    PhysicsKitDelete(m_Solver);
    this->~PhysicsKitVehicle();
    PhysicsKitFree(this);
}

PhysicsKitActor* PhysicsKitVehicle::GetActor() const
{
    return m_Solver->actor;
}

uint32_t PhysicsKitVehicle::GetNbWheels() const
{
    return uint32_t(m_Solver->wheels.size());
}

const PhysicsKitVehicleWheel& PhysicsKitVehicle::GetWheel(uint32_t index) const
{
    // An index past the end gives the last wheel: index 9 of 4 wheels reads wheel 3. CreateVehicle
    // refuses zero wheels, so the subtraction cannot wrap.
    return m_Solver->wheels[std::min<size_t>(index, m_Solver->wheels.size() - 1)];
}

void PhysicsKitVehicle::SetWheel(uint32_t index, const PhysicsKitVehicleWheel& wheel)
{
    // NaN fails each of these comparisons, so it needs no check of its own.
    const bool valid = std::isfinite(wheel.radius) && wheel.radius > 0.0f && wheel.maxCompression >= 0.0f &&
                       wheel.maxDroop >= 0.0f && wheel.springStrength >= 0.0f && wheel.springDamperRate >= 0.0f &&
                       wheel.sprungMass >= 0.0f && IsFinite(wheel.suspensionTravelDirection) &&
                       IsFinite(wheel.wheelCentreOffset);
    if (index >= m_Solver->wheels.size() || !valid)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the wheel is not valid");
        return;
    }
    m_Solver->wheels[index] = wheel;
}

// Casts the rays of all the vehicles in one batch. casts[i] has to match result i, so the batch
// query must arrive with an empty queue and with room for each ray queued here.
void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery& batchQuery, uint32_t vehicleCount,
                                         PhysicsKitVehicle* const* vehicles, uint32_t resultCount,
                                         PhysicsKitRaycastQueryResult* results)
{
    struct Cast
    {
        PhysicsKitVehicle::Solver* vehicle;
        size_t wheel;
    };
    PhysicsKitVector<Cast> casts;
    for (uint32_t v = 0; v < vehicleCount; ++v)
    {
        PhysicsKitVehicle::Solver& vehicle = PhysicsKitInternal::SolverOf(*vehicles[v]);
        const btTransform frame = PhysicsKitInternal::ObjectOf(*vehicle.actor)->getWorldTransform();
        const btQuaternion massRotation = MassRotation(*vehicle.actor);
        for (size_t w = 0; w < vehicle.wheels.size(); ++w)
        {
            const PhysicsKitVehicleWheel& wheel = vehicle.wheels[w];
            // Disabled wheels leave no gap in the results: with wheel 1 of 4 disabled, results 0,
            // 1 and 2 belong to wheels 0, 2 and 3. Once resultCount is reached, the remaining
            // wheels go without a ray and count as in the air.
            vehicle.rayCast[w] = !wheel.disabled && casts.size() < resultCount;
            if (!vehicle.rayCast[w])
                continue;
            const btVector3 origin = frame(HardPoint(wheel, massRotation));
            const btVector3 direction = frame.getBasis() * TravelDirection(wheel, massRotation);
            batchQuery.Raycast(FromSolver(origin), FromSolver(direction), RayLength(wheel), wheel.queryFilterData);
            casts.push_back({&vehicle, w});
        }
    }
    batchQuery.Execute();
    const PhysicsKitRaycastQueryResult* cast = PhysicsKitInternal::ResultsOf(batchQuery);
    for (size_t i = 0; i < casts.size(); ++i)
    {
        results[i] = cast[i];
        casts[i].vehicle->lastRays[casts[i].wheel] = cast[i];
    }
}

void PhysicsKitVehicleUpdates(float dt, const PhysicsKitVec3& gravity,
                              const PhysicsKitVehicleFrictionPairs& frictionPairs, uint32_t vehicleCount,
                              PhysicsKitVehicle* const* vehicles, PhysicsKitVehicleWheelQueryResult* results)
{
    const float g = ToSolver(gravity).length();
    for (uint32_t v = 0; v < vehicleCount; ++v)
    {
        PhysicsKitVehicle::Solver& vehicle = PhysicsKitInternal::SolverOf(*vehicles[v]);
        btRigidBody* body = vehicle.vehicle->getRigidBody();
        // A body with no inverse mass is not moved by forces, and its mass below would be a
        // division by zero. Its entry in results is left as it was.
        if (body->getInvMass() == 0.0f)
            continue;
        // The solver scales each spring and damper by the body's mass.
        const float mass = 1.0f / body->getInvMass();
        const btQuaternion massRotation = MassRotation(*vehicle.actor);
        for (size_t w = 0; w < vehicle.wheels.size(); ++w)
        {
            const PhysicsKitVehicleWheel& wheel = vehicle.wheels[w];
            btWheelInfo& info = vehicle.vehicle->getWheelInfo(int(w));
            // Resting at its centre offset, the spring carries the wheel's sprung mass.
            const float sag = wheel.springStrength > 0.0f ? wheel.sprungMass * g / wheel.springStrength : 0.0f;
            info.m_chassisConnectionPointCS = HardPoint(wheel, massRotation);
            info.m_wheelDirectionCS = TravelDirection(wheel, massRotation);
            info.m_wheelAxleCS = quatRotate(massRotation.inverse(), btVector3(1, 0, 0));
            info.m_suspensionRestLength1 = wheel.maxCompression + sag;
            // In centimetres, and counted by Bullet both ways from the rest length. With
            // maxCompression 0.1, maxDroop 0.2 and sag 0.1 the rest length is 0.2 and the limit
            // 40, allowing lengths from -0.2 to 0.6, which covers the travel from 0 to 0.3.
            info.m_maxSuspensionTravelCm = 100.0f * (wheel.maxCompression + wheel.maxDroop + sag);
            info.m_wheelsRadius = wheel.radius;
            info.m_suspensionStiffness = wheel.springStrength / mass;
            info.m_wheelsDampingCompression = wheel.springDamperRate / mass;
            info.m_wheelsDampingRelaxation = wheel.springDamperRate / mass;
            info.m_maxSuspensionForce = FLT_MAX;
            const PhysicsKitRaycastQueryResult& ray = vehicle.lastRays[w];
            info.m_frictionSlip =
                wheel.disabled ? 0.0f : FrictionOn(frictionPairs, ray.hasBlock ? ray.block.shape : nullptr);
        }
        // Calls castRay for each wheel, so the settings above have to be in place first.
        vehicle.vehicle->updateVehicle(dt);
        if (results == nullptr)
            continue;
        PhysicsKitVehicleWheelQueryResult& out = results[v];
        const size_t count = std::min<size_t>(out.nbWheelQueryResults, vehicle.wheels.size());
        for (size_t w = 0; w < count; ++w)
        {
            const btWheelInfo::RaycastInfo& info = vehicle.vehicle->getWheelInfo(int(w)).m_raycastInfo;
            PhysicsKitWheelQueryResult& wheelResult = out.wheelQueryResults[w];
            wheelResult.isInAir = !info.m_isInContact;
            // Zero at the centre offset, positive when compressed, negative in droop:
            // maxCompression 0.1 and a length of 0.25 give -0.15.
            wheelResult.suspensionJounce = vehicle.wheels[w].maxCompression - info.m_suspensionLength;
            wheelResult.tireContactPoint = FromSolver(info.m_contactPointWS);
            wheelResult.tireContactNormal = FromSolver(info.m_contactNormalWS);
            // lastRays may still hold an older hit for a wheel that got no ray, so the shape is
            // given only on contact.
            wheelResult.tireContactShape = info.m_isInContact ? vehicle.lastRays[w].block.shape : nullptr;
        }
    }
}

// Masses m with sum m = M and sum m x = c x M along the two axes across
// gravity, spread as evenly as those allow (the solution of least norm).
// Constraints the offsets cannot meet (all wheels on one line that misses
// the centre of mass) are dropped, the total always kept.
bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* offsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses)
{
    // kMaxVehicleWheels is also the length of the fixed arrays below, and gravityDirection is an
    // axis from 0 to 2. On false, sprungMasses is not written.
    if (count == 0 || count > kMaxVehicleWheels || offsets == nullptr || sprungMasses == nullptr ||
        gravityDirection > 2)
        return false;
    const int across[2] = {int(gravityDirection + 1) % 3, int(gravityDirection + 2) % 3};
    // Rows: the total, then the moments about the centre of mass on each axis.
    double rows[3][kMaxVehicleWheels] = {};
    const btVector3 centre = ToSolver(centreOfMass);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Measured from the centre of mass, so the moments on both axes have to sum to zero.
        const btVector3 offset = ToSolver(offsets[i]) - centre;
        rows[0][i] = 1.0;
        rows[1][i] = offset[across[0]];
        rows[2][i] = offset[across[1]];
    }
    // Gram-Schmidt: the kept rows are L Q with Q orthonormal; solving
    // L y = b gives m = Q^T y.
    double q[3][kMaxVehicleWheels] = {};
    double lower[3][3] = {};
    double rightSide[3] = {};
    int kept = 0;
    for (int r = 0; r < 3; ++r)
    {
        double v[kMaxVehicleWheels];
        std::copy_n(rows[r], count, v);
        double rowLength = 0.0;
        for (uint32_t i = 0; i < count; ++i)
            rowLength += rows[r][i] * rows[r][i];
        for (int k = 0; k < kept; ++k)
        {
            double dot = 0.0;
            for (uint32_t i = 0; i < count; ++i)
                dot += rows[r][i] * q[k][i];
            lower[kept][k] = dot;
            for (uint32_t i = 0; i < count; ++i)
                v[i] -= dot * q[k][i];
        }
        double length = 0.0;
        for (uint32_t i = 0; i < count; ++i)
            length += v[i] * v[i];
        length = std::sqrt(length);
        // Little is left of a row that depends on those already kept, as when all wheels lie on
        // one line. Dividing by so small a length would only magnify rounding errors, so the row
        // is skipped. The row of ones comes first and is at least 1 long, which is why the total
        // survives.
        if (length <= 1e-9 * std::max(1.0, std::sqrt(rowLength)))
            continue;
        for (uint32_t i = 0; i < count; ++i)
            q[kept][i] = v[i] / length;
        lower[kept][kept] = length;
        rightSide[kept] = r == 0 ? double(totalMass) : 0.0;
        ++kept;
    }
    double y[3] = {};
    for (int k = 0; k < kept; ++k)
    {
        double value = rightSide[k];
        for (int j = 0; j < k; ++j)
            value -= lower[k][j] * y[j];
        y[k] = value / lower[k][k];
    }
    // Two wheels at 1 and -3 from the centre on one axis, with a total of 1000: y is about 707.1
    // and 353.6, q is (0.707, 0.707) and (0.707, -0.707), and the masses come out as 750 and 250.
    // The moments cancel: 750 * 1 = 250 * 3.
    for (uint32_t i = 0; i < count; ++i)
    {
        double mass = 0.0;
        for (int k = 0; k < kept; ++k)
            mass += q[k][i] * y[k];
        sprungMasses[i] = float(mass);
    }
    return true;
}
