#pragma once

// The 3D physics kit: one foundation per process (its allocator and error
// callback), a physics object that makes scenes, materials and meshes, a
// cooking object that turns vertices and triangles into cooked bytes, scenes
// of static and dynamic actors with sphere, box, capsule, convex-mesh and
// triangle-mesh shapes, breakable fixed joints, a filter shader deciding every
// shape pair, and contact, trigger and joint-break reports delivered from
// FetchResults. A step runs as one task handed to the host's dispatcher; the
// host waits for the completion task it passed to Simulate. Calls are made
// from the host's main thread, except that the step task runs wherever the
// dispatcher puts it.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct PhysicsKitVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PhysicsKitQuat
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// A rigid transform: rotation q, then translation p.
struct PhysicsKitTransform
{
    PhysicsKitQuat q;
    PhysicsKitVec3 p;
};

// ---- Host callbacks --------------------------------------------------------

// The codes of ReportError.
enum PhysicsKitErrorCode : int
{
    kPhysicsKitDebugInfo = 1,
    kPhysicsKitDebugWarning = 2,
    kPhysicsKitInvalidParameter = 4,
    kPhysicsKitInvalidOperation = 8,
    kPhysicsKitOutOfMemory = 16,
    kPhysicsKitInternalError = 32,
    kPhysicsKitAbort = 64,
    kPhysicsKitPerformanceWarning = 128,
};

// Every block the kit and its solver allocate comes from here; blocks are
// 16-byte aligned. Called from any thread.
class PhysicsKitAllocatorCallback
{
public:
    virtual ~PhysicsKitAllocatorCallback() = default;
    virtual void* Allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void Deallocate(void* ptr) = 0;
};

// The kit's refusals and warnings, with the kit's source file and line.
class PhysicsKitErrorCallback
{
public:
    virtual ~PhysicsKitErrorCallback() = default;
    virtual void ReportError(int code, const char* message, const char* file, int line) = 0;
};

class PhysicsKitTaskManager;

// A unit of work the kit hands to the host's dispatcher. The host submits a
// task once its reference count falls to zero; when it has run, Release
// drops one reference of its continuation.
class PhysicsKitTask
{
public:
    virtual ~PhysicsKitTask() = default;
    virtual void Run() = 0;
    virtual const char* GetName() const = 0;
    virtual void AddReference();
    // Submits the task through its task manager when the count reaches zero.
    virtual void RemoveReference();
    virtual int32_t GetReference() const;
    virtual void Release();

    // Task manager and continuation (which gets a reference), count 1.
    void SetContinuation(PhysicsKitTaskManager* manager, PhysicsKitTask* continuation);
    PhysicsKitTaskManager* GetTaskManager() const { return m_TaskManager; }

protected:
    PhysicsKitTaskManager* m_TaskManager = nullptr;
    PhysicsKitTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_ReferenceCount{0};
};

// Runs the kit's tasks; a scene's tasks go to the dispatcher of its descriptor.
class PhysicsKitCpuDispatcher
{
public:
    virtual ~PhysicsKitCpuDispatcher() = default;
    virtual void SubmitTask(PhysicsKitTask& task) = 0;
    virtual uint32_t GetWorkerCount() const = 0;
};

// A scene's link to its dispatcher.
class PhysicsKitTaskManager
{
public:
    explicit PhysicsKitTaskManager(PhysicsKitCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    void SubmitTask(PhysicsKitTask& task);

private:
    PhysicsKitCpuDispatcher* m_Dispatcher;
};

// ---- Filtering and reports -------------------------------------------------

// A shape's four filter words, as the host writes them.
struct PhysicsKitFilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// Attribute bit of a trigger shape, as the filter shader receives it.
constexpr uint32_t kPhysicsKitFilterObjectTrigger = 32;

// Filter shader answers.
enum PhysicsKitFilterFlags : uint16_t
{
    kPhysicsKitFilterDefault = 0,
    kPhysicsKitFilterSuppress = 2,
};

// Pair flags a filter shader asks for.
enum PhysicsKitPairFlags : uint16_t
{
    kPhysicsKitPairSolveContact = 1,
    kPhysicsKitPairModifyContacts = 2,
    kPhysicsKitPairNotifyTouchFound = 4,
    kPhysicsKitPairNotifyTouchPersists = 8,
    kPhysicsKitPairNotifyTouchLost = 16,
    kPhysicsKitPairDetectDiscreteContact = 1024,
    kPhysicsKitPairDetectContinuousContact = 2048,
};

// Decides a shape pair: returns kPhysicsKitFilterSuppress or
// kPhysicsKitFilterDefault and, for the latter, the pair flags. Called while
// the step runs, on the thread running it.
typedef uint16_t (*PhysicsKitFilterShader)(uint32_t attributes0, PhysicsKitFilterData filterData0, uint32_t attributes1,
                                           PhysicsKitFilterData filterData1, uint16_t& pairFlags,
                                           const void* constantBlock, uint32_t constantBlockSize);

class PhysicsKitActor;
class PhysicsKitShape;
class PhysicsKitJoint;

struct PhysicsKitContactPoint
{
    PhysicsKitVec3 position;
    float separation = 0.0f;
    // Points from the second shape towards the first.
    PhysicsKitVec3 normal;
    float impulse = 0.0f;
    uint32_t faceIndex0 = 0;
    uint32_t faceIndex1 = 0;
};

enum PhysicsKitContactPairHeaderFlags : uint16_t
{
    kPhysicsKitHeaderRemovedActor0 = 1,
    kPhysicsKitHeaderRemovedActor1 = 2,
};

struct PhysicsKitContactPairHeader
{
    PhysicsKitActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

enum PhysicsKitContactPairFlags : uint16_t
{
    kPhysicsKitPairRemovedShape0 = 1,
    kPhysicsKitPairRemovedShape1 = 2,
    // The contacts carry the impulses the solver applied.
    kPhysicsKitPairHasImpulses = 32,
    // The kit swapped the shapes against its own order; face indices follow.
    kPhysicsKitPairFlipped = 64,
};

// A shape pair's report: events are the pair flags' notify bits that apply
// (4 touch found, 8 touch persists, 16 touch lost).
struct PhysicsKitContactPair
{
    PhysicsKitShape* shapes[2] = {nullptr, nullptr};
    const PhysicsKitContactPoint* contacts = nullptr;
    uint32_t contactCount = 0;
    uint16_t flags = 0;
    uint16_t events = 0;
};

enum PhysicsKitTriggerPairFlags : uint8_t
{
    kPhysicsKitTriggerRemovedTriggerShape = 1,
    kPhysicsKitTriggerRemovedOtherShape = 2,
};

struct PhysicsKitTriggerPair
{
    PhysicsKitShape* triggerShape = nullptr;
    PhysicsKitShape* otherShape = nullptr;
    // 4 touch found or 16 touch lost.
    uint32_t status = 0;
    uint8_t flags = 0;
};

struct PhysicsKitConstraintInfo
{
    PhysicsKitJoint* joint = nullptr;
};

// Receives a scene's reports, on the thread calling FetchResults.
class PhysicsKitSimulationEventCallback
{
public:
    virtual void OnConstraintBreak(PhysicsKitConstraintInfo* constraints, uint32_t count) = 0;
    virtual void OnWake(PhysicsKitActor** actors, uint32_t count) = 0;
    virtual void OnSleep(PhysicsKitActor** actors, uint32_t count) = 0;
    virtual void OnContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                           uint32_t count) = 0;
    virtual void OnTrigger(PhysicsKitTriggerPair* pairs, uint32_t count) = 0;

protected:
    ~PhysicsKitSimulationEventCallback() = default;
};

// ---- Objects ---------------------------------------------------------------

// Friction and restitution of a pair combine by the higher of the two modes.
enum PhysicsKitCombineMode : int
{
    kPhysicsKitCombineAverage = 0,
    kPhysicsKitCombineMin = 1,
    kPhysicsKitCombineMultiply = 2,
    kPhysicsKitCombineMax = 3,
};

enum PhysicsKitMaterialFlags : uint32_t
{
    kPhysicsKitMaterialDisableFriction = 1,
};

class PhysicsKitMaterial
{
public:
    void Release();
    void SetDynamicFriction(float friction);
    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetStaticFriction(float friction);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetRestitution(float restitution);
    float GetRestitution() const { return m_Restitution; }
    void SetFrictionCombineMode(PhysicsKitCombineMode mode) { m_FrictionCombineMode = mode; }
    PhysicsKitCombineMode GetFrictionCombineMode() const { return m_FrictionCombineMode; }
    void SetRestitutionCombineMode(PhysicsKitCombineMode mode) { m_RestitutionCombineMode = mode; }
    PhysicsKitCombineMode GetRestitutionCombineMode() const { return m_RestitutionCombineMode; }
    void SetFlag(PhysicsKitMaterialFlags flag, bool value);
    uint32_t GetFlags() const { return m_Flags; }

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitMaterial() = default;

    float m_DynamicFriction = 0.0f;
    float m_StaticFriction = 0.0f;
    float m_Restitution = 0.0f;
    PhysicsKitCombineMode m_FrictionCombineMode = kPhysicsKitCombineAverage;
    PhysicsKitCombineMode m_RestitutionCombineMode = kPhysicsKitCombineAverage;
    uint32_t m_Flags = 0;
    class PhysicsKitPhysics* m_Physics = nullptr;
};

enum PhysicsKitGeometryType : int
{
    kPhysicsKitGeometrySphere = 0,
    kPhysicsKitGeometryCapsule = 2,
    kPhysicsKitGeometryBox = 3,
    kPhysicsKitGeometryConvexMesh = 4,
    kPhysicsKitGeometryTriangleMesh = 5,
    kPhysicsKitGeometryHeightField = 6,
    kPhysicsKitGeometryInvalid = -1,
};

class PhysicsKitConvexMesh;
class PhysicsKitTriangleMesh;
class PhysicsKitHeightField;

// A sphere (radius), a capsule along its local X axis (radius, half height of
// the cylinder), a box (half extents), a convex or triangle mesh with a scale
// of its own (every component above zero), or a height field whose rows run
// along X and columns along Z, its samples' heights along Y, each scaled by
// its own factor (above zero). A shape holds a reference to its mesh or
// height field.
struct PhysicsKitGeometry
{
    PhysicsKitGeometryType type = kPhysicsKitGeometryInvalid;
    float radius = 0.0f;
    float halfHeight = 0.0f;
    PhysicsKitVec3 halfExtents;
    PhysicsKitConvexMesh* convexMesh = nullptr;
    PhysicsKitTriangleMesh* triangleMesh = nullptr;
    PhysicsKitVec3 scale{1.0f, 1.0f, 1.0f};
    PhysicsKitHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;

    static PhysicsKitGeometry Sphere(float radius);
    static PhysicsKitGeometry Capsule(float radius, float halfHeight);
    static PhysicsKitGeometry Box(const PhysicsKitVec3& halfExtents);
    static PhysicsKitGeometry ConvexMesh(PhysicsKitConvexMesh& mesh, const PhysicsKitVec3& scale = {1, 1, 1});
    static PhysicsKitGeometry TriangleMesh(PhysicsKitTriangleMesh& mesh, const PhysicsKitVec3& scale = {1, 1, 1});
    static PhysicsKitGeometry HeightField(PhysicsKitHeightField& field, float heightScale, float rowScale,
                                          float columnScale);
};

enum PhysicsKitShapeFlags : uint32_t
{
    kPhysicsKitShapeSimulation = 1,
    kPhysicsKitShapeSceneQuery = 2,
    // Reports overlaps, takes no contact response.
    kPhysicsKitShapeTrigger = 4,
};

struct PhysicsKitBounds;
struct PhysicsKitRaycastHit;

class PhysicsKitShape
{
public:
    PhysicsKitActor* GetActor() const { return m_Actor; }
    const PhysicsKitGeometry& GetGeometry() const { return m_Geometry; }
    // Invalid sizes are refused (reported).
    void SetGeometry(const PhysicsKitGeometry& geometry);
    const PhysicsKitTransform& GetLocalPose() const { return m_LocalPose; }
    void SetLocalPose(const PhysicsKitTransform& pose);
    PhysicsKitFilterData GetSimulationFilterData() const { return m_SimulationFilterData; }
    // The pairs of the shape are decided again.
    void SetSimulationFilterData(const PhysicsKitFilterData& data);
    PhysicsKitFilterData GetQueryFilterData() const { return m_QueryFilterData; }
    void SetQueryFilterData(const PhysicsKitFilterData& data) { m_QueryFilterData = data; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags);
    PhysicsKitMaterial* GetMaterial() const { return m_Material; }
    void SetMaterial(PhysicsKitMaterial* material) { m_Material = material; }
    // The world bounds of the shape where its actor stands now.
    PhysicsKitBounds GetWorldBounds() const;
    // The shape alone as a ray query meets it (position, normal, distance;
    // on a triangle mesh also the triangle and its barycentric u and v),
    // whatever its flags; false when the ray misses it. Triangles are met
    // from their front side only.
    bool Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                 PhysicsKitRaycastHit& hit) const;
    void* userData = nullptr;

private:
    friend class PhysicsKitActor;
    friend struct PhysicsKitInternal;
    PhysicsKitShape() = default;

    PhysicsKitActor* m_Actor = nullptr;
    PhysicsKitGeometry m_Geometry;
    PhysicsKitTransform m_LocalPose;
    PhysicsKitFilterData m_SimulationFilterData;
    PhysicsKitFilterData m_QueryFilterData;
    uint32_t m_Flags = kPhysicsKitShapeSimulation | kPhysicsKitShapeSceneQuery;
    PhysicsKitMaterial* m_Material = nullptr;
    // The solver's shape, whose user pointer is this shape.
    void* m_SolverShape = nullptr;
    // Creation order, which orders the kit's reports.
    uint64_t m_Serial = 0;
};

enum PhysicsKitActorType : int
{
    kPhysicsKitRigidStatic = 1,
    kPhysicsKitRigidDynamic = 2,
};

class PhysicsKitScene;

// A static or dynamic actor holding its shapes; the actor frame is its
// global pose, shapes sit at their local poses in it.
class PhysicsKitActor
{
public:
    // The solver's objects behind it, known to the kit's sources only.
    struct Solver;

    // Removes the actor from its scene, releases its shapes and itself.
    void Release();
    PhysicsKitActorType GetType() const { return m_Type; }
    PhysicsKitScene* GetScene() const { return m_Scene; }
    PhysicsKitTransform GetGlobalPose() const;
    // Non-finite poses are refused (reported). wake: a dynamic actor wakes up.
    void SetGlobalPose(const PhysicsKitTransform& pose, bool wake = true);
    // Null when the geometry is invalid (reported). A triangle mesh or height
    // field on a dynamic actor can only be a query shape: with the simulation
    // or trigger flag it is refused (reported).
    PhysicsKitShape* CreateShape(const PhysicsKitGeometry& geometry, PhysicsKitMaterial& material,
                                 uint32_t flags = kPhysicsKitShapeSimulation | kPhysicsKitShapeSceneQuery);
    void DetachShape(PhysicsKitShape& shape);
    uint32_t GetNbShapes() const;
    // Copies up to bufferSize shapes from startIndex; answers the number copied.
    uint32_t GetShapes(PhysicsKitShape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    void* userData = nullptr;

    // Dynamic actors only; statics ignore these and answer zero.
    void SetMass(float mass);
    float GetMass() const;
    void SetCMassLocalPose(const PhysicsKitTransform& pose);
    PhysicsKitTransform GetCMassLocalPose() const;
    // A zero component is an infinite inertia about that axis.
    void SetMassSpaceInertiaTensor(const PhysicsKitVec3& inertia);
    PhysicsKitVec3 GetMassSpaceInertiaTensor() const;
    // Mass given; centre of mass and inertia from the simulation shapes
    // (triggers and shapes without the simulation flag left out) as solids
    // of one density. False, changing nothing, without such a shape.
    bool SetMassAndUpdateInertia(float mass);
    PhysicsKitVec3 GetLinearVelocity() const;
    void SetLinearVelocity(const PhysicsKitVec3& velocity, bool wake = true);
    PhysicsKitVec3 GetAngularVelocity() const;
    void SetAngularVelocity(const PhysicsKitVec3& velocity, bool wake = true);
    bool IsSleeping() const;
    void WakeUp();
    void PutToSleep();
    void SetSleepThreshold(float threshold);
    void SetKinematic(bool kinematic);
    bool IsKinematic() const;
    // The pose a kinematic actor moves to in the next step.
    void SetKinematicTarget(const PhysicsKitTransform& target);
    bool GetKinematicTarget(PhysicsKitTransform& target) const;

private:
    friend class PhysicsKitPhysics;
    friend class PhysicsKitScene;
    friend struct PhysicsKitInternal;
    explicit PhysicsKitActor(PhysicsKitActorType type);
    ~PhysicsKitActor();

    PhysicsKitActorType m_Type;
    PhysicsKitScene* m_Scene = nullptr;
    Solver* m_Solver;
};

// A fixed joint between two actors (the first may be null: the world). It
// breaks when the force it needs exceeds the break force; a broken joint is
// reported once and stays in the scene, inactive, until released.
class PhysicsKitJoint
{
public:
    // The solver's objects behind it, known to the kit's sources only.
    struct Solver;

    void Release();
    void SetBreakForce(float force, float torque);
    bool IsBroken() const;
    // The force and torque the joint applied in the last step.
    void GetForce(PhysicsKitVec3& force, PhysicsKitVec3& torque) const;
    void* userData = nullptr;

private:
    friend class PhysicsKitPhysics;
    friend class PhysicsKitScene;
    friend struct PhysicsKitInternal;
    PhysicsKitJoint() = default;
    Solver* m_Solver = nullptr;
    PhysicsKitScene* m_Scene = nullptr;
};

enum PhysicsKitSceneFlags : uint32_t
{
    kPhysicsKitSceneEnableContinuousCollision = 4,
    kPhysicsKitSceneAdaptiveForce = 16,
};

struct PhysicsKitSceneDesc
{
    PhysicsKitVec3 gravity;
    PhysicsKitFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PhysicsKitSimulationEventCallback* simulationEventCallback = nullptr;
    PhysicsKitCpuDispatcher* cpuDispatcher = nullptr;
    // Relative speeds below it bounce nothing.
    float bounceThresholdVelocity = 0.2f;
    uint32_t flags = 0;
};

class PhysicsKitRaycastCallback;
class PhysicsKitQueryFilterCallback;
struct PhysicsKitOverlapHit;
class PhysicsKitBatchQuery;
struct PhysicsKitBatchQueryDesc;
class PhysicsKitVehicle;
class PhysicsKitCloth;
class PhysicsKitClothFabric;
struct PhysicsKitClothParticle;

// The type mask bit of cloths, beside the actor types.
constexpr uint32_t kPhysicsKitActorCloth = 32;

class PhysicsKitScene
{
public:
    // The solver's objects behind it, known to the kit's sources only.
    struct Solver;

    // Releases the actors and joints still in it, then the scene.
    void Release();
    void SetGravity(const PhysicsKitVec3& gravity);
    PhysicsKitVec3 GetGravity() const;
    void SetBounceThresholdVelocity(float velocity);
    float GetBounceThresholdVelocity() const;
    uint32_t GetFlags() const { return m_Flags; }
    void SetSimulationEventCallback(PhysicsKitSimulationEventCallback* callback) { m_EventCallback = callback; }
    PhysicsKitSimulationEventCallback* GetSimulationEventCallback() const { return m_EventCallback; }
    PhysicsKitTaskManager* GetTaskManager() { return &m_TaskManager; }

    // An actor belongs to one scene at a time; a second add is refused.
    void AddActor(PhysicsKitActor& actor);
    void RemoveActor(PhysicsKitActor& actor);
    // Actors of the given types (a mask of 1 static, 2 dynamic, 32 cloth).
    uint32_t GetNbActors(uint32_t typeMask) const;
    // A cloth belongs to one scene at a time; its step follows the scene's.
    void AddCloth(PhysicsKitCloth& cloth);
    // Copies up to bufferSize cloths from startIndex; answers the number copied.
    uint32_t GetCloths(PhysicsKitCloth** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    // Starts one step of dt seconds as a task on the dispatcher; the
    // completion task gets a reference until the step is done. Refused while
    // a step is not fetched yet.
    bool Simulate(float dt, PhysicsKitTask* completionTask);
    bool CheckResults(bool block);
    // Ends the step: reports contacts, triggers and broken joints to the
    // event callback. False without a step to fetch when not blocking.
    bool FetchResults(bool block);

    // Casts a ray (unitDir of length 1) up to distance against the scene's
    // query shapes (kPhysicsKitShapeSceneQuery) of the actors queryFlags
    // names. A shape is met at most once, at its first surface along the ray;
    // touches come in the scene's actor order. Not during a step. True when
    // anything was hit.
    bool Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                 PhysicsKitRaycastCallback& hits, uint16_t hitFlags, const PhysicsKitFilterData& filterData,
                 uint16_t queryFlags, PhysicsKitQueryFilterCallback* filter) const;
    // The query shapes of the actors queryFlags names whose world bounds meet
    // the box, as the pre-filter (always called, touch or block both kept)
    // lets them pass; at most capacity go to buffer. Answers the number
    // written. Not during a step.
    uint32_t OverlapBounds(const PhysicsKitBounds& box, PhysicsKitOverlapHit* buffer, uint32_t capacity,
                           const PhysicsKitFilterData& filterData, uint16_t queryFlags,
                           PhysicsKitQueryFilterCallback* filter) const;
    // Null without a result buffer or pre-filter (reported).
    PhysicsKitBatchQuery* CreateBatchQuery(const PhysicsKitBatchQueryDesc& desc) const;

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    explicit PhysicsKitScene(const PhysicsKitSceneDesc& desc);
    ~PhysicsKitScene();

    PhysicsKitTaskManager m_TaskManager;
    PhysicsKitSimulationEventCallback* m_EventCallback;
    uint32_t m_Flags;
    Solver* m_Solver;
};

// ---- Byte streams ----------------------------------------------------------

// Where the kit writes cooked data; answers the number of bytes taken.
class PhysicsKitOutputStream
{
public:
    virtual ~PhysicsKitOutputStream() = default;
    virtual uint32_t Write(const void* source, uint32_t count) = 0;
};

// Where the kit reads cooked data from; answers the number of bytes copied.
class PhysicsKitInputStream
{
public:
    virtual ~PhysicsKitInputStream() = default;
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
};

// Cooked data of a known length, which the kit checks every count against
// before it reads or allocates.
class PhysicsKitInputData : public PhysicsKitInputStream
{
public:
    // The bytes there are to read in all, and the read position.
    virtual uint32_t GetLength() const = 0;
    virtual uint32_t Tell() const = 0;
};

// ---- Meshes and cooking ----------------------------------------------------

class PhysicsKitFoundation;

// Mass, length and speed scales the kit's tolerances follow.
struct PhysicsKitToleranceScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// A run of count elements, stride bytes apart.
struct PhysicsKitBoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

enum PhysicsKitMeshFlags : uint16_t
{
    // Every triangle's winding is reversed, and its front side with it.
    kPhysicsKitMeshFlipNormals = 1,
    kPhysicsKitMesh16BitIndices = 2,
};

// Points are three floats each; triangles three 32-bit (or, with
// kPhysicsKitMesh16BitIndices, 16-bit) indices.
struct PhysicsKitTriangleMeshDesc
{
    PhysicsKitBoundedData points;
    PhysicsKitBoundedData triangles;
    uint16_t flags = 0;
};

enum PhysicsKitConvexFlags : uint16_t
{
    // The hull is computed from the points: the only way convex meshes are cooked.
    kPhysicsKitConvexComputeConvex = 4,
};

struct PhysicsKitConvexMeshDesc
{
    PhysicsKitBoundedData points;
    uint16_t flags = 0;
    // Hull vertices at most, 4 to 256.
    uint16_t vertexLimit = 256;
};

// The platform cooked data is written for; cooked data names it.
enum PhysicsKitPlatform : uint32_t
{
    kPhysicsKitPlatformPC = 0,
    kPhysicsKitPlatformARM = 3,
};

struct PhysicsKitCookingParams
{
    PhysicsKitPlatform targetPlatform = kPhysicsKitPlatformPC;
    // Triangle meshes keep no table from their triangles to the cooked ones.
    bool suppressTriangleMeshRemapTable = false;
    PhysicsKitToleranceScale scale;
};

// Turns points and triangles into the kit's cooked bytes (the layout is in
// docs/ARCHITECTURE.md), from which the physics object makes meshes.
class PhysicsKitCooking
{
public:
    void Release();
    const PhysicsKitCookingParams& GetParams() const { return m_Params; }
    // An unknown platform is refused (reported).
    void SetParams(const PhysicsKitCookingParams& params);
    // Triangles with two equal corners or no area are left out; the remap
    // table gives each cooked triangle's index in the description. False,
    // writing nothing, on invalid input or when no triangle is left
    // (reported).
    bool CookTriangleMesh(const PhysicsKitTriangleMeshDesc& desc, PhysicsKitOutputStream& stream) const;
    // The hull of the points, with at most the description's vertex limit;
    // false, writing nothing, on invalid input or points without volume
    // (reported).
    bool CookConvexMesh(const PhysicsKitConvexMeshDesc& desc, PhysicsKitOutputStream& stream) const;

private:
    friend PhysicsKitCooking* PhysicsKitCreateCooking(uint32_t, PhysicsKitFoundation&, const PhysicsKitCookingParams&);
    explicit PhysicsKitCooking(const PhysicsKitCookingParams& params) : m_Params(params) {}
    PhysicsKitCookingParams m_Params;
};

// A cooked triangle mesh: its vertices, its triangles in cooked order and,
// unless cooking suppressed it, each triangle's index in the description it
// was cooked from. Released by its maker; it lives on while shapes hold it.
// Meshes may be made and released on any thread; cooking too.
class PhysicsKitTriangleMesh
{
public:
    struct Solver;

    void Release();
    uint32_t GetNbVertices() const;
    const PhysicsKitVec3* GetVertices() const;
    uint32_t GetNbTriangles() const;
    // Three indices per triangle.
    const uint32_t* GetTriangles() const;
    // Null when the mesh has no remap table.
    const uint32_t* GetTrianglesRemap() const;
    // The maker's reference and one per shape.
    uint32_t GetReferenceCount() const;

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitTriangleMesh() = default;
    Solver* m_Solver = nullptr;
};

// A cooked convex hull. Released by its maker; it lives on while shapes hold it.
class PhysicsKitConvexMesh
{
public:
    struct Solver;

    void Release();
    uint32_t GetNbVertices() const;
    const PhysicsKitVec3* GetVertices() const;
    uint32_t GetReferenceCount() const;

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitConvexMesh() = default;
    Solver* m_Solver = nullptr;
};

// One sample of a height field: its height, and the materials of its two
// triangles, which the kit does not tell apart.
struct PhysicsKitHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

// Rows x columns samples, row by row.
struct PhysicsKitHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    PhysicsKitBoundedData samples;
};

// A grid of heights. Released by its maker; it lives on while shapes hold it.
class PhysicsKitHeightField
{
public:
    struct Solver;

    void Release();
    uint32_t GetNbRows() const;
    uint32_t GetNbColumns() const;
    int16_t GetHeight(uint32_t row, uint32_t column) const;
    uint32_t GetReferenceCount() const;

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitHeightField() = default;
    Solver* m_Solver = nullptr;
};

// ---- Scene queries ---------------------------------------------------------

// How a query treats a shape: not at all, as a touch (every one reported) or
// as a block (only the closest kept; touches beyond it are dropped).
enum PhysicsKitQueryHitType : int
{
    kPhysicsKitHitNone = 0,
    kPhysicsKitHitTouch = 1,
    kPhysicsKitHitBlock = 2,
};

// Which actors a query considers and which filter calls it makes.
enum PhysicsKitQueryFlags : uint16_t
{
    kPhysicsKitQueryStatic = 1,
    kPhysicsKitQueryDynamic = 2,
    kPhysicsKitQueryPrefilter = 4,
    kPhysicsKitQueryPostfilter = 8,
};

// The hit fields a ray query fills.
enum PhysicsKitHitFlags : uint16_t
{
    kPhysicsKitHitPosition = 1,
    kPhysicsKitHitNormal = 2,
    kPhysicsKitHitDistance = 4,
    kPhysicsKitHitUV = 8,
};

// Face index of a hit on a shape that has no triangles.
constexpr uint32_t kPhysicsKitNoFace = 0xffffffffu;

struct PhysicsKitRaycastHit
{
    PhysicsKitActor* actor = nullptr;
    PhysicsKitShape* shape = nullptr;
    uint32_t faceIndex = kPhysicsKitNoFace;
    PhysicsKitVec3 position;
    PhysicsKitVec3 normal;
    float distance = 0.0f;
    // Barycentric coordinates of a triangle hit, else 0.
    float u = 0.0f;
    float v = 0.0f;
};

// Decides each shape a query meets: before its hit is computed (with the
// query's filter data) and, with kPhysicsKitQueryPostfilter, after.
class PhysicsKitQueryFilterCallback
{
public:
    virtual PhysicsKitQueryHitType PreFilter(const PhysicsKitFilterData& filterData, const PhysicsKitShape& shape,
                                             const PhysicsKitActor& actor, uint16_t queryFlags) = 0;
    virtual PhysicsKitQueryHitType PostFilter(const PhysicsKitFilterData& filterData,
                                              const PhysicsKitRaycastHit& hit) = 0;

protected:
    ~PhysicsKitQueryFilterCallback() = default;
};

// Receives a ray query's hits: the closest block in block, touches in the
// caller's buffer. Each time the buffer fills, and at the end when it holds
// touches, ProcessTouches gets them; answering false ends the query.
class PhysicsKitRaycastCallback
{
public:
    PhysicsKitRaycastCallback(PhysicsKitRaycastHit* touchBuffer, uint32_t touchCapacity)
        : touches(touchBuffer), maxTouches(touchCapacity)
    {
    }
    virtual ~PhysicsKitRaycastCallback() = default;
    virtual bool ProcessTouches(const PhysicsKitRaycastHit* buffer, uint32_t count) = 0;
    virtual void FinalizeQuery() {}

    PhysicsKitRaycastHit block;
    bool hasBlock = false;
    PhysicsKitRaycastHit* touches;
    uint32_t maxTouches;
    uint32_t nbTouches = 0;
};

// A ray query's receiver that keeps only the closest block.
class PhysicsKitRaycastBuffer : public PhysicsKitRaycastCallback
{
public:
    PhysicsKitRaycastBuffer() : PhysicsKitRaycastCallback(nullptr, 0) {}
    bool ProcessTouches(const PhysicsKitRaycastHit*, uint32_t) override { return false; }
};

struct PhysicsKitOverlapHit
{
    PhysicsKitActor* actor = nullptr;
    PhysicsKitShape* shape = nullptr;
};

// An axis-aligned box in world space.
struct PhysicsKitBounds
{
    PhysicsKitVec3 minimum;
    PhysicsKitVec3 maximum;
};

// Boxes that touch count as meeting.
inline bool PhysicsKitBoundsMeet(const PhysicsKitBounds& a, const PhysicsKitBounds& b)
{
    return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
           b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

// The kit's factory of scenes, actors, materials and joints.
class PhysicsKitPhysics
{
public:
    void Release();
    const PhysicsKitToleranceScale& GetToleranceScale() const { return m_Scale; }
    PhysicsKitScene* CreateScene(const PhysicsKitSceneDesc& desc);
    PhysicsKitActor* CreateRigidStatic(const PhysicsKitTransform& pose);
    PhysicsKitActor* CreateRigidDynamic(const PhysicsKitTransform& pose);
    PhysicsKitMaterial* CreateMaterial(float staticFriction, float dynamicFriction, float restitution);
    // Copies up to bufferSize materials from startIndex, in creation order.
    uint32_t GetMaterials(PhysicsKitMaterial** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    uint32_t GetNbMaterials() const;
    // Both actors in the same scene; actor0 null joins actor1 to the world.
    // The joint keeps their relative pose of the moment.
    PhysicsKitJoint* CreateFixedJoint(PhysicsKitActor* actor0, PhysicsKitActor& actor1);
    // Meshes from cooked bytes, read from the stream's position; null when
    // the bytes are not a cooked mesh of that kind or are shorter than their
    // counts say (reported). Meshes still there when the physics object is
    // released go with it.
    PhysicsKitTriangleMesh* CreateTriangleMesh(PhysicsKitInputData& data);
    PhysicsKitConvexMesh* CreateConvexMesh(PhysicsKitInputData& data);
    // Null with fewer than two rows or columns or fewer samples than they
    // need (reported). Height fields still there go with the physics object.
    PhysicsKitHeightField* CreateHeightField(const PhysicsKitHeightFieldDesc& desc);
    // A cloth of the fabric's particles at the pose; null when the flags are
    // unknown (reported).
    PhysicsKitCloth* CreateCloth(const PhysicsKitTransform& globalPose, PhysicsKitClothFabric& fabric,
                                 const PhysicsKitClothParticle* particles, uint32_t clothFlags);
    // A vehicle of wheelCount default wheels on a dynamic actor; null for a
    // static actor or no wheels (reported).
    PhysicsKitVehicle* CreateVehicle(PhysicsKitActor& actor, uint32_t wheelCount);

private:
    friend PhysicsKitPhysics* PhysicsKitCreatePhysics(uint32_t, const PhysicsKitToleranceScale&);
    friend class PhysicsKitMaterial;
    friend struct PhysicsKitInternal;
    explicit PhysicsKitPhysics(const PhysicsKitToleranceScale& scale) : m_Scale(scale) {}
    ~PhysicsKitPhysics();

public:
    // What the physics object made, known to the kit's sources only.
    struct Objects;

private:
    PhysicsKitToleranceScale m_Scale;
    Objects* m_Objects = nullptr;
};

// ---- Character controllers -------------------------------------------------

// A position in double precision, as controllers keep theirs.
struct PhysicsKitExtendedVec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class PhysicsKitController;

// What a controller's move met: where, the surface's normal there, and the
// direction and length of the whole move.
struct PhysicsKitControllerHit
{
    PhysicsKitController* controller = nullptr;
    PhysicsKitExtendedVec3 worldPos;
    PhysicsKitVec3 worldNormal;
    PhysicsKitVec3 dir;
    float length = 0.0f;
};

struct PhysicsKitControllerShapeHit : PhysicsKitControllerHit
{
    PhysicsKitShape* shape = nullptr;
    PhysicsKitActor* actor = nullptr;
};

struct PhysicsKitControllersHit : PhysicsKitControllerHit
{
    PhysicsKitController* other = nullptr;
};

// Hears of every shape and controller a move meets, during the move.
class PhysicsKitUserControllerHitReport
{
public:
    virtual void OnShapeHit(const PhysicsKitControllerShapeHit& hit) = 0;
    virtual void OnControllerHit(const PhysicsKitControllersHit& hit) = 0;

protected:
    ~PhysicsKitUserControllerHitReport() = default;
};

// Decides whether a moving controller meets another one.
class PhysicsKitControllerFilterCallback
{
public:
    virtual bool Filter(const PhysicsKitController& a, const PhysicsKitController& b) = 0;

protected:
    ~PhysicsKitControllerFilterCallback() = default;
};

// What a move meets: with a filter callback, the query shapes its pre-filter
// lets through (with the filter data given); with a controller filter, the
// other controllers it lets through. Triggers are never met.
struct PhysicsKitControllerFilters
{
    const PhysicsKitFilterData* filterData = nullptr;
    PhysicsKitQueryFilterCallback* filterCallback = nullptr;
    PhysicsKitControllerFilterCallback* controllerFilterCallback = nullptr;
};

enum PhysicsKitControllerCollisionFlags : uint8_t
{
    kPhysicsKitControllerCollisionSides = 1,
    kPhysicsKitControllerCollisionUp = 2,
    kPhysicsKitControllerCollisionDown = 4,
};

// An upright capsule: radius, the height of its cylinder, and the gap it
// keeps to what it meets.
struct PhysicsKitCapsuleControllerDesc
{
    PhysicsKitExtendedVec3 position;
    float radius = 0.5f;
    float height = 1.0f;
    float contactOffset = 0.1f;
    PhysicsKitMaterial* material = nullptr;
    PhysicsKitUserControllerHitReport* reportCallback = nullptr;
    void* userData = nullptr;
};

// A character moved by displacements rather than forces: a kinematic actor
// with its capsule, which slides along what it meets and reports it. Dynamic
// bodies in its way are pushed by the actor in the next step.
class PhysicsKitController
{
public:
    struct Solver;

    void Release();
    // Moves by the displacement in up to four slides along what it meets,
    // stopping once less than minDistance is left; answers where it was met
    // (kPhysicsKitControllerCollision bits).
    uint8_t Move(const PhysicsKitVec3& displacement, float minDistance, float elapsedTime,
                 const PhysicsKitControllerFilters& filters);
    PhysicsKitExtendedVec3 GetPosition() const;
    // Places it without meeting anything.
    void SetPosition(const PhysicsKitExtendedVec3& position);
    PhysicsKitActor* GetActor() const;
    void* userData = nullptr;

private:
    friend class PhysicsKitControllerManager;
    friend struct PhysicsKitInternal;
    PhysicsKitController() = default;
    Solver* m_Solver = nullptr;
};

// The controllers of one scene. Released before its scene, with its controllers.
class PhysicsKitControllerManager
{
public:
    struct Solver;

    void Release();
    // Null without a material or with invalid sizes (reported).
    PhysicsKitController* CreateController(const PhysicsKitCapsuleControllerDesc& desc);
    uint32_t GetNbControllers() const;
    PhysicsKitController* GetController(uint32_t index) const;

private:
    friend PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene);
    friend class PhysicsKitController;
    PhysicsKitControllerManager() = default;
    Solver* m_Solver = nullptr;
};

PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene);

// ---- Cloth -----------------------------------------------------------------

// A cloth particle: its position in the cloth's frame and its inverse
// weight (0: it does not move by itself).
struct PhysicsKitClothParticle
{
    PhysicsKitVec3 pos;
    float invWeight = 1.0f;
};

// Points are PhysicsKitClothParticle records; triangles three 16-bit
// indices (kPhysicsKitMesh16BitIndices) or 32-bit ones.
struct PhysicsKitClothMeshDesc
{
    PhysicsKitBoundedData points;
    PhysicsKitBoundedData triangles;
    uint16_t flags = 0;
};

// How a cloth's edges are grouped by their direction at rest: along gravity
// (vertical), across it (horizontal), and the links across two edges that
// resist folding (bending).
enum PhysicsKitClothFabricPhaseType : uint32_t
{
    kPhysicsKitClothPhaseVertical = 1,
    kPhysicsKitClothPhaseHorizontal = 2,
    kPhysicsKitClothPhaseBending = 3,
};

// The rest shape of a cloth: its triangles, its edges by phase, and the
// tethers that keep each free particle within its rest distance of the
// nearest particle that does not move (measured along the edges when
// geodesic).
class PhysicsKitClothFabric
{
public:
    struct Solver;

    void Release();
    uint32_t GetNbParticles() const;
    uint32_t GetNbTethers() const;

private:
    friend PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics&, const PhysicsKitClothMeshDesc&,
                                                              const PhysicsKitVec3&, bool);
    friend class PhysicsKitPhysics;
    PhysicsKitClothFabric() = default;
    Solver* m_Solver = nullptr;
};

// Null without particles or triangles, or with an index past the particles
// or a position that is not finite (reported).
PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics& physics, const PhysicsKitClothMeshDesc& desc,
                                                   const PhysicsKitVec3& gravityDirection, bool useGeodesicTether);

// Stiffness from 0 (none) to 1 (rigid).
struct PhysicsKitClothStretchConfig
{
    float stiffness = 1.0f;
};

struct PhysicsKitClothTetherConfig
{
    float stiffness = 1.0f;
    // How far beyond its rest distance a tether lets its particle go, as a factor.
    float stretchLimit = 1.0f;
};

// A sphere in the cloth's frame: a particle's motion constraint (it stays
// inside) or separation constraint (it stays outside), or a collision sphere.
struct PhysicsKitClothSphere
{
    PhysicsKitVec3 pos;
    float radius = 0.0f;
};

enum PhysicsKitClothFlags : uint32_t
{
    kPhysicsKitClothSweptContact = 2,
};

enum PhysicsKitActorFlags : uint32_t
{
    kPhysicsKitActorDisableGravity = 2,
};

// The particles of a cloth and their positions before the last step.
struct PhysicsKitClothParticleData
{
    PhysicsKitClothParticle* particles = nullptr;
    PhysicsKitClothParticle* previousParticles = nullptr;
};

// A cloth of particles simulated in its own frame, whose pose moves towards
// its target pose over each step: the fabric's edges, bending links and
// tethers hold it together, motion and separation constraints hold each
// particle near its skinned place, and collision spheres and the capsules
// between them push it out. Its particles feel of the frame's motion as much
// as its inertia scale says.
class PhysicsKitCloth
{
public:
    struct Solver;

    // Takes it out of its scene and releases it; its fabric stays.
    void Release();
    PhysicsKitScene* GetScene() const;
    uint32_t GetNbParticles() const;

    void SetStretchConfig(PhysicsKitClothFabricPhaseType type, const PhysicsKitClothStretchConfig& config);
    PhysicsKitClothStretchConfig GetStretchConfig(PhysicsKitClothFabricPhaseType type) const;
    void SetTetherConfig(const PhysicsKitClothTetherConfig& config);
    PhysicsKitClothTetherConfig GetTetherConfig() const;
    void SetActorFlag(PhysicsKitActorFlags flag, bool value);
    uint32_t GetActorFlags() const;
    void SetDampingCoefficient(const PhysicsKitVec3& damping);
    PhysicsKitVec3 GetDampingCoefficient() const;
    // 0: the particles follow the frame; 1: they keep all their motion in the world.
    void SetInertiaScale(float scale);
    float GetInertiaScale() const;
    void SetFrictionCoefficient(float friction);
    float GetFrictionCoefficient() const;
    void SetCollisionMassScale(float scale);
    float GetCollisionMassScale() const;
    void SetClothFlag(PhysicsKitClothFlags flag, bool value);
    uint32_t GetClothFlags() const;
    // Points on triangles that collide like particles: four indices each
    // (three particles, then a weight set), and the weight sets.
    void SetVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                             const PhysicsKitVec3* weights);
    uint32_t GetNbVirtualParticles() const;
    // Solver iterations a second.
    void SetSolverFrequency(float frequency);
    float GetSolverFrequency() const;
    void SetSleepLinearVelocity(float velocity);
    float GetSleepLinearVelocity() const;

    void SetCollisionSpheres(const PhysicsKitClothSphere* spheres, uint32_t count);
    uint32_t GetNbCollisionSpheres() const;
    // A capsule between two collision spheres, tapering from one radius to the other.
    void AddCollisionCapsule(uint32_t first, uint32_t second);
    uint32_t GetNbCollisionCapsules() const;

    void SetGlobalPose(const PhysicsKitTransform& pose);
    PhysicsKitTransform GetGlobalPose() const;
    void SetTargetPose(const PhysicsKitTransform& pose);
    // The frame does not move in the next step: the target becomes the pose.
    void ClearInterpolation();

    // The particles to read and write, valid until the next step.
    PhysicsKitClothParticleData LockParticleData();
    void SetParticles(const PhysicsKitClothParticle* current, const PhysicsKitClothParticle* previous);
    // One sphere per particle, or null to have none.
    void SetMotionConstraints(const PhysicsKitClothSphere* constraints);
    uint32_t GetNbMotionConstraints() const;
    void SetSeparationConstraints(const PhysicsKitClothSphere* constraints);
    uint32_t GetNbSeparationConstraints() const;

    // The bounds of the particles in the world, their extents times inflation.
    PhysicsKitBounds GetWorldBounds(float inflation) const;
    void* userData = nullptr;

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitCloth() = default;
    Solver* m_Solver = nullptr;
};

// ---- Vehicles --------------------------------------------------------------

// Decides a shape for a batch query's ray from the query's filter data and
// the shape's query filter data (touches count as blocks).
typedef PhysicsKitQueryHitType (*PhysicsKitBatchQueryPreFilterShader)(PhysicsKitFilterData queryFilterData,
                                                                      PhysicsKitFilterData objectFilterData,
                                                                      const void* constantBlock,
                                                                      uint32_t constantBlockSize);

// The closest hit of one queued ray.
struct PhysicsKitRaycastQueryResult
{
    PhysicsKitRaycastHit block;
    bool hasBlock = false;
};

struct PhysicsKitBatchQueryDesc
{
    PhysicsKitRaycastQueryResult* raycastResults = nullptr;
    uint32_t maxRaycasts = 0;
    PhysicsKitBatchQueryPreFilterShader preFilterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
};

// Rays against a scene's query shapes (static and dynamic actors), queued and
// then cast together into the description's result buffer.
class PhysicsKitBatchQuery
{
public:
    void Release();
    // Rays beyond the buffer's room are dropped (reported).
    void Raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDir, float distance,
                 const PhysicsKitFilterData& filterData);
    // Casts the queued rays in order, one result each, and empties the queue.
    void Execute();

private:
    friend class PhysicsKitScene;
    friend struct PhysicsKitInternal;
    struct Queued;
    PhysicsKitBatchQuery(const PhysicsKitScene& scene, const PhysicsKitBatchQueryDesc& desc);
    ~PhysicsKitBatchQuery();
    const PhysicsKitScene& m_Scene;
    PhysicsKitBatchQueryDesc m_Desc;
    Queued* m_Queued;
};

// One wheel of a vehicle: its size, its suspension (spring, damper, travel up
// (compression) and down (droop) from where the wheel rests, the mass it
// carries) along the travel direction, and where it and its forces sit, as
// offsets from the body's centre of mass in the body's frame. Its suspension
// ray carries the query filter data.
struct PhysicsKitVehicleWheel
{
    float radius = 0.5f;
    float springStrength = 35000.0f;
    float springDamperRate = 4500.0f;
    float maxCompression = 0.3f;
    float maxDroop = 0.1f;
    float sprungMass = 0.0f;
    PhysicsKitVec3 suspensionTravelDirection{0.0f, -1.0f, 0.0f};
    PhysicsKitVec3 wheelCentreOffset;
    PhysicsKitVec3 suspensionForceAppPointOffset;
    PhysicsKitVec3 tireForceAppPointOffset;
    PhysicsKitFilterData queryFilterData;
    bool disabled = false;
    void* userData = nullptr;
};

// What the last update found at a wheel.
struct PhysicsKitWheelQueryResult
{
    bool isInAir = true;
    // How far the wheel is pushed up from where it rests (negative: drooping).
    float suspensionJounce = 0.0f;
    PhysicsKitVec3 tireContactPoint;
    PhysicsKitVec3 tireContactNormal;
    PhysicsKitShape* tireContactShape = nullptr;
};

// The wheel results of one vehicle, for PhysicsKitVehicleUpdates.
struct PhysicsKitVehicleWheelQueryResult
{
    PhysicsKitWheelQueryResult* wheelQueryResults = nullptr;
    uint32_t nbWheelQueryResults = 0;
};

// The friction of each surface type under each tire type; one of each here.
class PhysicsKitVehicleFrictionPairs
{
public:
    static PhysicsKitVehicleFrictionPairs* Allocate(uint32_t maxTireTypes, uint32_t maxSurfaceTypes);
    void Release();
    // Materials map to surface types (a null material stands for any).
    void Setup(uint32_t tireTypeCount, uint32_t surfaceTypeCount, PhysicsKitMaterial* const* materials,
               const uint32_t* surfaceTypes);
    // Friction 1 until set.
    void SetTypePairFriction(uint32_t surfaceType, uint32_t tireType, float friction);
    float GetTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;

private:
    friend struct PhysicsKitInternal;
    struct Table;
    PhysicsKitVehicleFrictionPairs() = default;
    Table* m_Table = nullptr;
};

// A dynamic actor carried on wheels: each wheel's suspension pushes the actor
// up from where its ray meets the ground, and its tire holds it against
// sliding sideways. Released before its actor.
class PhysicsKitVehicle
{
public:
    struct Solver;

    void Release();
    PhysicsKitActor* GetActor() const;
    uint32_t GetNbWheels() const;
    const PhysicsKitVehicleWheel& GetWheel(uint32_t index) const;
    void SetWheel(uint32_t index, const PhysicsKitVehicleWheel& wheel);

private:
    friend class PhysicsKitPhysics;
    friend struct PhysicsKitInternal;
    PhysicsKitVehicle() = default;
    Solver* m_Solver = nullptr;
};

// Casts the suspension ray of every enabled wheel of the vehicles through the
// batch query, in vehicle and wheel order, into at most resultCount results.
void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery& batchQuery, uint32_t vehicleCount,
                                         PhysicsKitVehicle* const* vehicles, uint32_t resultCount,
                                         PhysicsKitRaycastQueryResult* results);
// One update of dt seconds before the scene's step: the suspension and tire
// forces from the last suspension raycasts, and each vehicle's wheel results.
void PhysicsKitVehicleUpdates(float dt, const PhysicsKitVec3& gravity,
                              const PhysicsKitVehicleFrictionPairs& frictionPairs, uint32_t vehicleCount,
                              PhysicsKitVehicle* const* vehicles, PhysicsKitVehicleWheelQueryResult* results);
// The masses springs at the offsets (from any frame's origin) carry so that a
// body of totalMass with its centre of mass at centreOfMass rests level, with
// gravity along axis gravityDirection (0 X, 1 Y, 2 Z). Some may be negative
// when the centre of mass lies outside the wheels. False for no springs or
// more than 20.
bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* offsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses);

// The kit version the calls below accept.
constexpr uint32_t kPhysicsKitVersion = 0x03030100;

// The process's one foundation: the kit allocates through allocator from now
// on and reports through errorCallback. Null on a version mismatch or when a
// foundation exists.
PhysicsKitFoundation* PhysicsKitCreateFoundation(uint32_t version, PhysicsKitAllocatorCallback& allocator,
                                                 PhysicsKitErrorCallback& errorCallback);
// Needs the foundation; null on a version mismatch or when one exists.
PhysicsKitPhysics* PhysicsKitCreatePhysics(uint32_t version, const PhysicsKitToleranceScale& scale);
// Null on a version mismatch or an unknown platform (reported).
PhysicsKitCooking* PhysicsKitCreateCooking(uint32_t version, PhysicsKitFoundation& foundation,
                                           const PhysicsKitCookingParams& params);
// After everything the kit made is released.
void PhysicsKitReleaseFoundation(PhysicsKitFoundation* foundation);
