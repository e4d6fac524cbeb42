/*
 * Keeps the list of kit vehicles and runs them once before each simulation step. AddVehicle and
 * RemoveVehicle edit arrays in one global state and mark the indices whose identifier changed;
 * UpdateVehicles then stamps those vehicles, grows the ray block if needed, casts the rays and
 * hands the vehicles to the kit. VehicleQueryPreFilter reads the stamps while the rays are cast.
 * The wheel and sprung mass methods at the end write geometry and load into the same vehicles. The
 * physics scene must exist before CreateVehicleState, as the batch query is made from it.
 */
#include "Runtime/Physics/PhysicsVehicles.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{
constexpr uint32_t kReservedVehicles = 256;
constexpr uint32_t kBitsPerWord = 32;
constexpr uint32_t kFirstWheelCapacity = 128;
// A grown ray block has room for this many wheels beyond those there are.
constexpr uint32_t kWheelCapacitySpare = 32;
constexpr uint32_t kShapeGroup = 8;
// Enabled wheels beyond the first 20 are left out of the mass sharing and keep the sprung mass
// they had.
constexpr uint32_t kMaxSprungWheels = 20;
// The upper 16 bits of a filter's word2 hold the vehicle identifier; the lower 16 carry other data
// and must survive a stamp.
constexpr int kVehicleIdentifierShift = 16;
constexpr uint32_t kLowHalf = 0xFFFF;

// The suspension rays' results: a header, then room for the wheels.
struct WheelQueryBlock
{
    PhysicsKitRaycastQueryResult* results;
    uint32_t capacity;
};

// The arrays vehicles and wheelQueryResults run in parallel: one index means the same vehicle in
// both, so every insertion and removal must touch both.
struct VehicleState
{
    dynamic_array<PhysicsKitVehicle*> vehicles{kMemPhysics};
    dynamic_array<PhysicsKitVehicleWheelQueryResult> wheelQueryResults{kMemPhysics};
    // A work list that may name an index twice, or one past the end after a removal; dirtyBits
    // tells whether an entry still needs doing.
    dynamic_array<uint32_t> dirtyVehicles{kMemPhysics};
    dynamic_array<uint32_t> dirtyBits{kMemPhysics};
    // The sum of the wheels of the listed vehicles, compared with the ray block's capacity at each
    // update.
    uint32_t wheelCount = 0;
    // The block and the batch query are made and freed together, because the query is set up with
    // a pointer to the block's results.
    WheelQueryBlock* wheelQueryBlock = nullptr;
    PhysicsKitBatchQuery* batchQuery = nullptr;
    PhysicsKitVehicleFrictionPairs* frictionPairs = nullptr;
};

VehicleState gVehicles;

// Takes header and results in one allocation, so a single free returns both. It overwrites the
// block and query pointers, so an earlier pair has to be freed first.
void MakeWheelQueryBlock(uint32_t capacity)
{
    const size_t bytes = sizeof(WheelQueryBlock) + sizeof(PhysicsKitRaycastQueryResult) * capacity;
    void* memory = AllocateRequired(bytes, 16, kMemPhysics);
    // The results start directly behind the header, at header address + 1 header.
    auto* block = new (memory) WheelQueryBlock{
        reinterpret_cast<PhysicsKitRaycastQueryResult*>(static_cast<WheelQueryBlock*>(memory) + 1), capacity};
    std::uninitialized_default_construct_n(block->results, capacity);
    gVehicles.wheelQueryBlock = block;
    PhysicsKitBatchQueryDesc desc;
    desc.raycastResults = block->results;
    desc.maxRaycasts = capacity;
    desc.preFilterShader = &VehicleQueryPreFilter;
    gVehicles.batchQuery = GetPhysicsScene()->CreateBatchQuery(desc);
}

void FreeWheelQueryBlock()
{
    // The query goes first, since it refers to the memory freed below.
    if (gVehicles.batchQuery != nullptr)
        gVehicles.batchQuery->Release();
    gVehicles.batchQuery = nullptr;
    FreeWithLabel(gVehicles.wheelQueryBlock, kMemPhysics);
    gVehicles.wheelQueryBlock = nullptr;
}

bool IsDirty(uint32_t index)
{
    // Index 40 is bit 8 of word 1. An index beyond the last word counts as not dirty.
    const uint32_t word = index / kBitsPerWord;
    return word < gVehicles.dirtyBits.size() && (gVehicles.dirtyBits[word] & (1u << (index % kBitsPerWord))) != 0;
}

// Adding 1 leaves identifier 0 for things that belong to no vehicle. Index 4 with word2 0x00000003
// gives 0x00050003.
uint32_t StampedWord2(uint32_t word2, uint32_t index)
{
    return (word2 & kLowHalf) | ((index + 1) << kVehicleIdentifierShift);
}

// Marks the vehicle's shapes and suspension rays with its identifier.
void Restamp(uint32_t index)
{
    PhysicsKitVehicle& vehicle = *gVehicles.vehicles[index];
    PhysicsKitActor& actor = *vehicle.GetActor();
    PhysicsKitShape* shapes[kShapeGroup];
    // A full group means there may be more: 10 shapes are read as 8 and 2, while exactly 8 cost
    // one more read that returns 0 and ends the loop.
    for (uint32_t start = 0, count = kShapeGroup; count == kShapeGroup; start += kShapeGroup)
    {
        count = actor.GetShapes(shapes, kShapeGroup, start);
        for (uint32_t i = 0; i < count; ++i)
        {
            PhysicsKitFilterData data = shapes[i]->GetQueryFilterData();
            data.word2 = StampedWord2(data.word2, index);
            shapes[i]->SetQueryFilterData(data);
        }
    }
    for (uint32_t w = 0; w < vehicle.GetNbWheels(); ++w)
    {
        // The wheel is edited as a local copy, so it takes effect only through SetWheel.
        PhysicsKitVehicleWheel wheel = vehicle.GetWheel(w);
        wheel.queryFilterData.word2 = StampedWord2(wheel.queryFilterData.word2, index);
        vehicle.SetWheel(w, wheel);
    }
}
} // namespace

void CreateVehicleState()
{
    gVehicles.vehicles.reserve(kReservedVehicles);
    gVehicles.wheelQueryResults.reserve(kReservedVehicles);
    gVehicles.dirtyVehicles.reserve(kReservedVehicles);
    // Bits set before are kept.
    gVehicles.dirtyBits.resize(std::max<size_t>(gVehicles.dirtyBits.size(), kReservedVehicles / kBitsPerWord), 0u);
    gVehicles.wheelCount = 0;
    MakeWheelQueryBlock(kFirstWheelCapacity);
    gVehicles.frictionPairs = PhysicsKitVehicleFrictionPairs::Allocate(1, 1);
    PhysicsKitMaterial* anyMaterial = nullptr;
    const uint32_t surfaceType = 0;
    gVehicles.frictionPairs->Setup(1, 1, &anyMaterial, &surfaceType);
}

// Releases the listed vehicles themselves, so pointers to them held elsewhere are dead afterwards.
// The query goes before the vehicles.
void ReleaseVehicleState()
{
    FreeWheelQueryBlock();
    if (gVehicles.frictionPairs != nullptr)
        gVehicles.frictionPairs->Release();
    gVehicles.frictionPairs = nullptr;
    for (PhysicsKitVehicle* vehicle : gVehicles.vehicles)
        vehicle->Release();
    gVehicles.vehicles.clear();
    gVehicles.wheelQueryResults.clear();
    gVehicles.dirtyVehicles.clear();
    gVehicles.dirtyBits.clear();
    gVehicles.wheelCount = 0;
}

// Swapping with an empty temporary passes the storage to the temporary, which frees it at the end
// of the statement. No vehicle is released here, so ReleaseVehicleState has to come first.
void FreeVehicleArrays()
{
    dynamic_array<PhysicsKitVehicle*>(kMemPhysics).swap(gVehicles.vehicles);
    dynamic_array<PhysicsKitVehicleWheelQueryResult>(kMemPhysics).swap(gVehicles.wheelQueryResults);
    dynamic_array<uint32_t>(kMemPhysics).swap(gVehicles.dirtyVehicles);
    dynamic_array<uint32_t>(kMemPhysics).swap(gVehicles.dirtyBits);
}

// The list takes over the vehicle but only stores the pointer to the results, which must stay
// valid until RemoveVehicle because each update passes it to the kit.
void AddVehicle(PhysicsKitVehicle& vehicle, PhysicsKitWheelQueryResult* wheelResults)
{
    gVehicles.vehicles.push_back(&vehicle);
    gVehicles.wheelQueryResults.push_back({wheelResults, vehicle.GetNbWheels()});
    gVehicles.wheelCount += vehicle.GetNbWheels();
    MarkVehicleDirty(uint32_t(gVehicles.vehicles.size() - 1));
}

// Releases the vehicle on both paths, listed or not, so the caller must drop its pointer.
void RemoveVehicle(PhysicsKitVehicle& vehicle)
{
    auto found = std::find(gVehicles.vehicles.begin(), gVehicles.vehicles.end(), &vehicle);
    if (found == gVehicles.vehicles.end())
    {
        vehicle.Release();
        return;
    }
    const size_t index = size_t(found - gVehicles.vehicles.begin());
    // Read before the release below, as the count comes from the vehicle itself. Removing index 1
    // of 4 moves the old 2 and 3 to 1 and 2, and both need new stamps.
    gVehicles.wheelCount -= vehicle.GetNbWheels();
    gVehicles.vehicles.erase(found);
    gVehicles.wheelQueryResults.erase(gVehicles.wheelQueryResults.begin() + index);
    vehicle.Release();
    // The vehicles after it move down and take new identifiers.
    for (size_t i = index; i < gVehicles.vehicles.size(); ++i)
        MarkVehicleDirty(uint32_t(i));
}

// May be called repeatedly for one index: the list then holds duplicates, but the bit is cleared
// at the first, so the vehicle is stamped once per update.
void MarkVehicleDirty(uint32_t index)
{
    const uint32_t word = index / kBitsPerWord;
    if (word >= gVehicles.dirtyBits.size())
        gVehicles.dirtyBits.resize(word + 1, 0u);
    gVehicles.dirtyBits[word] |= 1u << (index % kBitsPerWord);
    gVehicles.dirtyVehicles.push_back(index);
}

void UpdateVehicles(float dt)
{
    for (uint32_t index : gVehicles.dirtyVehicles)
    {
        // Passes over duplicates and indices that a removal left past the end, such as 2 when only
        // two vehicles remain.
        if (!IsDirty(index) || index >= gVehicles.vehicles.size())
            continue;
        gVehicles.dirtyBits[index / kBitsPerWord] &= ~(1u << (index % kBitsPerWord));
        Restamp(index);
    }
    gVehicles.dirtyVehicles.clear();
    // Entries skipped for being past the end kept their bit; left set, it would outlive the
    // emptied work list.
    std::fill(gVehicles.dirtyBits.begin(), gVehicles.dirtyBits.end(), 0u);

    // With room for 128 and 130 wheels in use, the new block holds 162. The spare 32 avoids a new
    // block for each wheel added next.
    if (GetWheelQueryCapacity() < gVehicles.wheelCount)
    {
        FreeWheelQueryBlock();
        MakeWheelQueryBlock(gVehicles.wheelCount + kWheelCapacitySpare);
    }
    PhysicsKitScene* scene = GetPhysicsScene();
    if (gVehicles.vehicles.empty() || scene == nullptr || gVehicles.batchQuery == nullptr)
        return;
    const uint32_t count = uint32_t(gVehicles.vehicles.size());
    // The rays come before the update, so the suspensions work from hits found at the current
    // poses.
    PhysicsKitVehicleSuspensionRaycasts(*gVehicles.batchQuery, count, gVehicles.vehicles.data(),
                                        gVehicles.wheelQueryBlock->capacity, gVehicles.wheelQueryBlock->results);
    PhysicsKitVehicleUpdates(dt, scene->GetGravity(), *gVehicles.frictionPairs, count, gVehicles.vehicles.data(),
                             gVehicles.wheelQueryResults.data());
}

uint32_t GetWheelQueryCapacity()
{
    return gVehicles.wheelQueryBlock != nullptr ? gVehicles.wheelQueryBlock->capacity : 0;
}

PhysicsKitQueryHitType VehicleQueryPreFilter(PhysicsKitFilterData queryFilterData, PhysicsKitFilterData shapeFilterData,
                                             const void*, uint32_t)
{
    // Identifier 0 means unstamped, so two unstamped sides are not taken for the same vehicle. A
    // ray with 0x00030000 does skip a shape with 0x00030001, both being identifier 3.
    const uint32_t queryVehicle = queryFilterData.word2 >> kVehicleIdentifierShift;
    if (queryVehicle != 0 && queryVehicle == shapeFilterData.word2 >> kVehicleIdentifierShift)
        return kPhysicsKitHitNone;
    if (queryFilterData.word1 == 0 && queryFilterData.word3 == 0)
        return kPhysicsKitHitNone;
    const Collider* collider = ColliderOfFilterData(shapeFilterData);
    // A trigger whose collider is disabled is not turned away here and goes on to the tests below.
    if (collider != nullptr && collider->GetEnabled() && collider->GetIsTrigger())
        return kPhysicsKitHitNone;
    if (IsFilterPairIgnored(queryFilterData, shapeFilterData) || (queryFilterData.word2 & kFilterSuppressCollisions) ||
        (shapeFilterData.word2 & kFilterSuppressCollisions))
        return kPhysicsKitHitNone;
    return kPhysicsKitHitBlock;
}

// Does nothing until the body has both a vehicle and an actor and the wheel index is in range. The
// index is checked because wheel and vehicle are set up separately.
void WheelCollider::UpdateWheelGeometry()
{
    GameObject* wheelObject = GetGameObjectPtr();
    PhysicsKitVehicle* vehicle = m_Body != nullptr ? m_Body->GetVehicle() : nullptr;
    if (wheelObject == nullptr || vehicle == nullptr || m_Body->GetActor() == nullptr ||
        m_WheelIndex >= vehicle->GetNbWheels())
        return;
    const Transform& wheelTransform = *wheelObject->GetTransform();
    // Only the height scale counts, without its sign: a radius of 0.5 under a scale of -2 becomes
    // 1.
    const float s = std::fabs(wheelTransform.GetWorldScaleLossy().y);
    const float radius = std::max(m_Radius * s, kMinimumExtent);
    const float travel = std::max(m_SuspensionDistance * s, kMinimumExtent);
    const float forcePoint = m_ForceAppPointDistance * s;

    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    m_Body->GetGameObjectPtr()->GetTransform()->GetPositionAndRotation(bodyPosition, bodyRotation);
    // Built from the transform's pose, not the actor's, so that it matches the wheel's position,
    // which is also read from a transform.
    const Vector3f massCentre =
        bodyPosition + RotateVector(bodyRotation, FromKit(m_Body->GetActor()->GetCMassLocalPose().p));

    PhysicsKitVehicleWheel wheel = vehicle->GetWheel(m_WheelIndex);
    const Vector3f direction = FromKit(wheel.suspensionTravelDirection);
    // Turns the world offset into the body's space, then moves it along the travel by the part
    // above the rest point: a travel of 0.3 with target 0.5 shifts it by 0.15, target 1 not at
    // all.
    const Vector3f offset =
        RotateVector(Conjugate(bodyRotation), wheelTransform.TransformPoint(m_Center) - massCentre) +
        direction * (travel * (1.0f - m_SuspensionTargetPosition));
    // The force point lies one radius beyond the wheel centre along the travel, less the set
    // distance: radius 0.5 and distance 0.2 put it 0.3 past the centre.
    const Vector3f forceOffset = offset + direction * (radius - forcePoint);
    wheel.wheelCentreOffset = ToKit(offset);
    wheel.suspensionForceAppPointOffset = ToKit(forceOffset);
    wheel.tireForceAppPointOffset = ToKit(forceOffset);
    vehicle->SetWheel(m_WheelIndex, wheel);
}

void Rigidbody::UpdateSprungMasses(PhysicsKitVehicle& vehicle, float mass)
{
    uint32_t wheels[kMaxSprungWheels];
    PhysicsKitVec3 offsets[kMaxSprungWheels];
    uint32_t count = 0;
    for (uint32_t w = 0; w < vehicle.GetNbWheels() && count < kMaxSprungWheels; ++w)
    {
        if (vehicle.GetWheel(w).disabled)
            continue;
        // Refreshed before the offset is read below, because the offset is relative to a centre of
        // mass that may just have moved. A wheel without a collider uses its stored offset.
        if (auto* collider = static_cast<WheelCollider*>(vehicle.GetWheel(w).userData))
            collider->UpdateWheelGeometry();
        // Keeps the wheel's own number, as skipped wheels close up the arrays: with wheel 1 of 4
        // disabled, the entries are 0, 2 and 3.
        wheels[count] = w;
        offsets[count] = vehicle.GetWheel(w).wheelCentreOffset;
        ++count;
    }
    float masses[kMaxSprungWheels];
    // The offsets are already relative to the centre of mass, hence the zero vector for it. If the
    // kit finds no solution, the wheels keep their old sprung masses.
    if (!PhysicsKitVehicleComputeSprungMasses(count, offsets, PhysicsKitVec3{}, mass, 1, masses))
        return;
    // A centre of mass outside the wheels asks for negative springs: the
    // wheels share the mass evenly instead.
    if (std::any_of(masses, masses + count, [](float m) { return m < 0.0f; }))
        std::fill_n(masses, count, mass / float(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysicsKitVehicleWheel wheel = vehicle.GetWheel(wheels[i]);
        // The floor stops a wheel that carries no load from getting a sprung mass of zero.
        wheel.sprungMass = std::max(masses[i], kMinimumExtent);
        vehicle.SetWheel(wheels[i], wheel);
    }
}
