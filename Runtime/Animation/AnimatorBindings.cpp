/*
 * Ties an animation set's curves to the live transform hierarchy and copies evaluated values and
 * poses back into it. A walk from the root gives each transform a path hash and skeleton node, and
 * the builders match bindings against that list to produce a ControllerBindings or AvatarBindings
 * record. Value slots are counted per kind in binding order, so building, default filling and
 * writing must all step their counters alike. The records watch their target objects and clear
 * pointers when one is destroyed, and they must be released by the matching Free function with the
 * allocator that made them. Deferred and pending transform writes need a flush afterwards.
 */
#include "Runtime/Animation/AnimatorBindings.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/MotrixConversions.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <cmath>
#include <new>

namespace
{
// Running hash before any name is added. CollectTransformPaths stores the inverted value, so the
// root of the walk gets path hash ~0xFFFFFFFF = 0, and its own name takes no part in any path.
constexpr uint32_t kStartHash = 0xFFFFFFFFu;
// Absolute difference allowed per lane, not relative to the size of the value: 1.000005 still
// counts as equal to 1, 1.0001 does not.
constexpr float kDefaultTolerance = 1e-5f;
// Per node three value indices: position, rotation, scale.
constexpr uint32_t kNodeValueStride = 3;

const motrix::Skeleton* AvatarSkeleton(const motrix::AvatarConstant& avatar)
{
    return avatar.m_AvatarSkeleton.Get();
}

// Answers 0 without a skeleton, so the node loops and arrays sized from it come out empty and
// their callers need no null test of their own.
uint32_t SkeletonNodeCount(const motrix::AvatarConstant& avatar)
{
    const motrix::Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr ? skeleton->m_NodeCount : 0;
}

// A human record alone is not enough; its skeleton must exist and have at least one node.
bool IsHumanoid(const motrix::AvatarConstant& avatar)
{
    const motrix::Human* human = avatar.m_Human.Get();
    return human != nullptr && human->m_HumanSkeleton.Get() != nullptr && human->m_HumanSkeleton.Get()->m_NodeCount > 0;
}

// The reverse index array is looked up by avatar skeleton node, and a negative entry there means
// the node belongs to no human bone. Node -1 and nodes past the array's end are accepted as input
// and answer false.
bool IsHumanBone(const motrix::AvatarConstant& avatar, int32_t node)
{
    return node >= 0 && IsHumanoid(avatar) && uint32_t(node) < avatar.m_HumanSkeletonReverseIndexArray.size() &&
           avatar.m_HumanSkeletonReverseIndexArray[uint32_t(node)] >= 0;
}

// The record is built by placement new in allocator memory, so it has to be released by an
// explicit destructor call followed by Deallocate, as the Free functions do, and not by delete.
// Null when the allocation fails.
template<class T>
T* NewBindingRecord(motrix::memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block != nullptr ? new (block) T() : nullptr;
}

// A destroyed target leaves every record that points at it.
void OnAvatarTargetEvent(void* userData, Object* sender, int eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    AvatarBindings& bindings = *static_cast<AvatarBindings*>(userData);
    // Slots are set to null and not erased: m_NodeTransforms is indexed by skeleton node, and
    // m_Exposed runs in step with m_ExposedScaleFlags of the controller bindings, so removing an
    // entry would shift the ones after it.
    for (Transform*& transform : bindings.m_NodeTransforms)
        if (transform == sender)
            transform = nullptr;
    for (ExposedTransform& exposed : bindings.m_Exposed)
        if (exposed.transform == sender)
            exposed.transform = nullptr;
}

void OnControllerTargetEvent(void* userData, Object* sender, int eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    ControllerBindings& bindings = *static_cast<ControllerBindings*>(userData);
    // A transform entry keeps its kind so that later value indices stay.
    for (BoundCurve& curve : bindings.m_Transforms)
        if (curve.target == sender)
            curve.target = nullptr;
    // Property curves are reset whole, kind included, so nothing later reads or writes through the
    // accessor of a dead target. The entry itself stays in the list because its position is its
    // value slot.
    for (dynamic_array<BoundCurve>* list : {&bindings.m_Floats, &bindings.m_ObjectReferences})
        for (BoundCurve& curve : *list)
            if (curve.target == sender)
                curve = BoundCurve{};
}

// One object is often the target of several curves, such as position and rotation of the same
// transform, so the callback is added once per target and record. Unbound curves pass null, which
// is ignored.
void Watch(Object* target, ObjectEventCallback callback, void* userData)
{
    if (target != nullptr && !target->HasEventCallback(callback, userData))
        target->AddEventCallback(callback, userData);
}

// Runs once per curve, so it can be called again for a target that an earlier curve already
// released.
void Unwatch(Object* target, ObjectEventCallback callback, void* userData)
{
    if (target != nullptr)
        target->RemoveEventCallback(callback, userData);
}

// The first match in walk order wins. When two siblings share a name and so a path hash, the
// curves go to the one that comes first, and the second stays unbound.
const TransformPathEntry* FindEntryByPath(const dynamic_array<TransformPathEntry>& entries, uint32_t path)
{
    for (const TransformPathEntry& entry : entries)
        if (entry.pathHash == path)
            return &entry;
    return nullptr;
}

// The negative test is needed because transforms outside the skeleton all carry node -1; without
// it a failed node lookup would match the first of them.
const TransformPathEntry* FindEntryByNode(const dynamic_array<TransformPathEntry>& entries, int32_t node)
{
    if (node < 0)
        return nullptr;
    for (const TransformPathEntry& entry : entries)
        if (entry.skeletonNode == node)
            return &entry;
    return nullptr;
}

// Answers -1 without a skeleton; callers treat a negative node as a path the avatar does not know.
int32_t FindNodeOfPath(const motrix::AvatarConstant& avatar, uint32_t path)
{
    const motrix::Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr ? motrix::FindSkeletonNode(*skeleton, path) : -1;
}

// The transform's current local value of the kind, as the value array holds it.
motrix::float4 CurrentTransformValue(const Transform& transform, uint32_t kind)
{
    switch (kind)
    {
    case kBoundTransformPosition: return ToFloat4(transform.GetLocalPosition(), 0.0f);
    case kBoundTransformRotation: return ToFloat4(transform.GetLocalRotation());
    default: return ToFloat4(transform.GetLocalScale(), 1.0f);
    }
}

motrix::float4 PoseValue(const motrix::SkeletonPose& pose, int32_t node, uint32_t kind)
{
    const motrix::xform& x = pose.m_Transforms.Get()[node];
    switch (kind)
    {
    case kBoundTransformPosition: return x.t;
    case kBoundTransformRotation: return x.q;
    default: return x.s;
    }
}

// Compares just the first count lanes, so the unused lanes that CurrentTransformValue fills with 0
// or 1 need not match anything in the constants.
bool DiffersFromDefault(const float* constants, const motrix::float4& current, uint32_t count)
{
    const float lanes[4] = {current.x, current.y, current.z, current.w};
    for (uint32_t i = 0; i < count; ++i)
    {
        // A NaN on either side counts as a difference.
        if (!(std::fabs(constants[i] - lanes[i]) <= kDefaultTolerance))
            return true;
    }
    return false;
}

motrix::float4* KindValues(motrix::ValueArray& values, uint32_t kind)
{
    switch (kind)
    {
    case kBoundTransformPosition: return values.m_PositionValues.data();
    case kBoundTransformRotation: return values.m_QuaternionValues.data();
    default: return values.m_ScaleValues.data();
    }
}

// The cast only lets both overloads share one switch; the result is const again, so the values
// cannot be changed through it.
const motrix::float4* KindValues(const motrix::ValueArray& values, uint32_t kind)
{
    return KindValues(const_cast<motrix::ValueArray&>(values), kind);
}

// Values are stored at once and announced by the flush. Where RectTransforms
// are bound, a value that does not change the transform is not stored, so
// that their layout is not rebuilt for nothing.
void WriteTransformValue(const ControllerBindings& bindings, Transform& transform, uint32_t kind,
                         const motrix::float4& value)
{
    const bool compare = bindings.m_HasRectTransform;
    if (kind == kBoundTransformPosition)
    {
        if (compare)
            transform.SetLocalPositionDeferred(ToVector3(value));
        else
            transform.SetLocalPositionPending(ToVector3(value));
    }
    else if (kind == kBoundTransformRotation)
    {
        // Blended rotations need not have unit length, so the value is normalized before it
        // reaches the transform.
        const Quaternionf rotation = ToQuaternion(motrix::QuatNormalize(value));
        if (compare)
            transform.SetLocalRotationDeferred(rotation);
        else
            transform.SetLocalRotationPending(rotation);
    }
    else if (kind == kBoundTransformScale)
    {
        if (compare)
            transform.SetLocalScaleDeferred(ToVector3(value));
        else
            transform.SetLocalScalePending(ToVector3(value));
    }
}

// Per layer: 1 when its skeleton mask is empty or lets the root motion node through.
void FillLayerRootFlags(AnimatorValueBindings& values, const motrix::AvatarConstant& avatar,
                        const motrix::ControllerConstant& controller)
{
    const motrix::Skeleton* skeleton = AvatarSkeleton(avatar);
    const int32_t rootNode = avatar.m_RootMotionBoneIndex;
    // Without a valid root motion node the ID falls back to 0, which is also the path hash the
    // walk gives the root transform.
    const uint32_t rootID = skeleton != nullptr && rootNode >= 0 && uint32_t(rootNode) < skeleton->m_NodeCount
                                ? skeleton->m_NodeIDs.Get()[rootNode]
                                : 0;
    values.m_LayerRootFlags.resize(controller.m_LayerArray.size(), 0);
    for (uint32_t i = 0; i < controller.m_LayerArray.size(); ++i)
    {
        const motrix::SkeletonMask* mask = controller.m_LayerArray[i].Get()->m_SkeletonMask.Get();
        bool root = mask == nullptr || mask->m_Data.size() == 0;
        // The !root test also guards the mask pointer: a null mask has already set root to true,
        // so the loop body and its bound are not evaluated. An entry for the root node with weight
        // 0 does not let it through.
        for (uint32_t j = 0; !root && j < mask->m_Data.size(); ++j)
            root = mask->m_Data[j].m_PathHash == rootID && mask->m_Data[j].m_Weight > 0.0f;
        values.m_LayerRootFlags[i] = root ? 1 : 0;
    }
}

// The parameters the controller keeps in value slots of the set take their defaults there.
void CopyParameterDefaults(ControllerBindings& bindings, const AnimationSetBindings& set,
                           const motrix::ControllerConstant& controller)
{
    const motrix::ValueArrayConstant* parameters = controller.m_Values.Get();
    const motrix::ValueArray* parameterDefaults = controller.m_DefaultValues.Get();
    const motrix::AnimationSetConstant& constant = *set.m_Constant;
    if (parameters == nullptr || parameterDefaults == nullptr || constant.m_ParameterMap == nullptr)
        return;
    motrix::ValueArray& defaults = *bindings.m_Values.m_DefaultValues;
    for (uint32_t i = 0; i < constant.m_ParameterCount && i < parameters->m_ValueArray.size(); ++i)
    {
        // The map leads from parameter index to float slot. With map {-1, 4}, parameter 0 has no
        // slot and is skipped, while parameter 1, if it is a float, writes its default to float
        // slot 4. Parameters of other types are skipped even when mapped.
        const int32_t value = constant.m_ParameterMap[i];
        const motrix::ValueConstant& parameter = parameters->m_ValueArray[i];
        if (value < 0 || uint32_t(value) >= defaults.m_FloatValues.size() || parameter.m_Type != motrix::kFloatType)
            continue;
        defaults.m_FloatValues[uint32_t(value)] = parameterDefaults->m_FloatValues[parameter.m_Index];
    }
}

// Steps 6 of both builders: value constant, node value indices, callbacks, defaults.
bool FinishControllerBindings(ControllerBindings& bindings, const AnimationSetBindings& set,
                              const dynamic_array<TransformPathEntry>& entries,
                              const dynamic_array<int32_t>& bindingEntries, const motrix::AvatarConstant& avatar,
                              const motrix::ControllerConstant* controller, uint32_t kept, bool hasHierarchy,
                              motrix::memory::Allocator& allocator)
{
    AnimatorValueBindings& values = bindings.m_Values;
    // Dropped bindings are the tail of the transform list, and each takes one value out of the
    // copied constant. With 10 bindings and kept at 7, the copy holds 3 values fewer than the
    // set's own.
    const uint32_t dropped = set.m_TransformBindingCount - kept;
    const motrix::ValueArrayConstant& setValues = *set.m_Constant->m_ValueConstant;
    values.m_ValueConstant =
        motrix::CopyValueArrayConstant(setValues, setValues.m_ValueArray.size() - dropped, allocator);
    if (values.m_ValueConstant == nullptr)
        return false;
    // The bindings own the copied constant and the default array, and FreeControllerBindings
    // destroys both. The early returns leave whatever was already made in the record, so the
    // caller must free it on false.
    values.m_DefaultValues = motrix::CreateValueArray(*values.m_ValueConstant, allocator);
    if (values.m_DefaultValues == nullptr)
        return false;
    // Kept as plain pointers, not copies, so the avatar, controller and set must outlive these
    // bindings.
    values.m_Avatar = &avatar;
    values.m_Controller = controller;
    values.m_AnimationSet = &set;
    if (controller != nullptr)
        FillLayerRootFlags(values, avatar, *controller);

    // MapSkeletonNodeValues.
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    // Every node starts with -1 in its three slots, meaning that no kept binding animates that
    // kind and the node has no value there.
    values.m_NodeValueIndices.resize(nodeCount * kNodeValueStride, -1);
    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t i = 0; i < kept; ++i)
    {
        const TransformBinding& binding = set.m_TransformBindings[i];
        if (binding.attribute < kBoundTransformPosition || binding.attribute > kBoundTransformScale)
            continue;
        // The counter advances for unbound bindings too, because they still occupy a value slot.
        // For the kinds position, rotation, position it gives 0, 0, 1, whether or not any of them
        // found a target.
        const int32_t counter = ++counters[binding.attribute - 1];
        int32_t node = -1;
        // With a hierarchy the node comes from the matched walk entry, so human bones, which the
        // builder left unbound, get no index. Without one the path is looked up directly in the
        // skeleton and human bones are mapped as well.
        if (hasHierarchy)
            node = bindingEntries[i] >= 0 ? entries[uint32_t(bindingEntries[i])].skeletonNode : -1;
        else
            node = FindNodeOfPath(avatar, binding.path);
        if (node >= 0 && uint32_t(node) < nodeCount)
            values.m_NodeValueIndices[uint32_t(node) * kNodeValueStride + binding.attribute - 1] = counter;
    }

    // Callbacks on every bound target.
    for (dynamic_array<BoundCurve>* list : {&bindings.m_Transforms, &bindings.m_Floats, &bindings.m_ObjectReferences})
        for (BoundCurve& curve : *list)
            Watch(curve.target, &OnControllerTargetEvent, &bindings);

    // InitializeDefaultValues.
    motrix::ValueArray& defaults = *values.m_DefaultValues;
    // Transform defaults come from the scene as it stands now when there is a hierarchy, and from
    // the avatar's default pose otherwise. Slots without a target or pose node keep what
    // CreateValueArray put there.
    if (hasHierarchy)
    {
        int32_t perKind[3] = {-1, -1, -1};
        for (const BoundCurve& curve : bindings.m_Transforms)
        {
            // Steps for targetless curves too, so that the index stays in line with the value
            // arrays.
            const int32_t index = ++perKind[curve.kind - 1];
            if (curve.target != nullptr)
                KindValues(defaults, uint32_t(curve.kind))[index] =
                    CurrentTransformValue(*static_cast<Transform*>(curve.target), uint32_t(curve.kind));
        }
    }
    else if (const motrix::SkeletonPose* pose = avatar.m_DefaultPose.Get(); pose != nullptr)
    {
        for (uint32_t node = 0; node < nodeCount && node < pose->m_Count; ++node)
            for (uint32_t kind = kBoundTransformPosition; kind <= kBoundTransformScale; ++kind)
            {
                const int32_t index = values.m_NodeValueIndices[node * kNodeValueStride + kind - 1];
                if (index >= 0)
                    KindValues(defaults, kind)[index] = PoseValue(*pose, int32_t(node), kind);
            }
    }
    // Float and object curves hold one entry per binding, bound or not, so the list position is
    // the value slot and no counter is needed.
    for (uint32_t i = 0; i < bindings.m_Floats.size(); ++i)
        if (bindings.m_Floats[i].kind != kUnbound)
            defaults.m_FloatValues[i] = GetBoundFloatValue(bindings.m_Floats[i]);
    for (uint32_t i = 0; i < bindings.m_ObjectReferences.size(); ++i)
        if (bindings.m_ObjectReferences[i].kind != kUnbound)
            defaults.m_IntValues[i] = GetBoundObjectReference(bindings.m_ObjectReferences[i]);
    // Must come last: when a parameter maps to a slot that a bound float has just filled, the
    // parameter's default replaces the value read from the scene.
    if (controller != nullptr)
        CopyParameterDefaults(bindings, set, *controller);
    return true;
}

// Finds each property curve's transform either straight by path hash or, with byNode, by turning
// the path into a skeleton node and taking the transform that stands for it. By node, a path
// outside the skeleton stays unbound even if such a transform exists.
void BindPropertyCurves(ControllerBindings& bindings, const AnimationSetBindings& set,
                        const dynamic_array<TransformPathEntry>& entries, const motrix::AvatarConstant& avatar,
                        bool byNode)
{
    AnimationBindingCache* cache = GetAnimationBindingCache();
    auto transformFor = [&](uint32_t path) -> Transform* {
        const TransformPathEntry* entry =
            byNode ? FindEntryByNode(entries, FindNodeOfPath(avatar, path)) : FindEntryByPath(entries, path);
        return entry != nullptr ? entry->transform : nullptr;
    };
    // Sized before the cache is tested, so that every binding has its entry, left at the default,
    // even when no cache exists or no transform matches.
    bindings.m_Floats.resize(set.m_FloatBindingCount, BoundCurve{});
    for (uint32_t i = 0; i < set.m_FloatBindingCount && cache != nullptr; ++i)
        if (Transform* target = transformFor(set.m_FloatBindings[i].path))
            cache->BindFloat(set.m_FloatBindings[i], *target, bindings.m_Floats[i]);
    bindings.m_ObjectReferences.resize(set.m_ObjectReferenceBindingCount, BoundCurve{});
    for (uint32_t i = 0; i < set.m_ObjectReferenceBindingCount && cache != nullptr; ++i)
        if (Transform* target = transformFor(set.m_ObjectReferenceBindings[i].path))
            cache->BindObjectReference(set.m_ObjectReferenceBindings[i], *target, bindings.m_ObjectReferences[i]);
}
} // namespace

// Depth-first walk that lists a parent before its children and siblings in child order. The
// lookups that take the first match depend on this order. Transforms without a skeleton node are
// listed as well, with node -1.
void CollectTransformPaths(Transform& transform, uint32_t runningHash, dynamic_array<TransformPathEntry>& entries,
                           const motrix::AvatarConstant& avatar, bool useSkeleton)
{
    // Only the stored hash is inverted. The recursion passes on the uninverted running value,
    // since that is what the next path part has to be appended to.
    const uint32_t path = ~runningHash;
    int32_t node = -1;
    if (useSkeleton)
        node = FindNodeOfPath(avatar, path);
    else
    {
        // Stand-in: the avatar records keep no list of node path IDs apart
        // from the skeleton's, so the skeleton's node IDs serve as that list.
        const motrix::Skeleton* skeleton = AvatarSkeleton(avatar);
        for (uint32_t i = 0; skeleton != nullptr && i < skeleton->m_NodeCount && node < 0; ++i)
            if (skeleton->m_NodeIDs.Get()[i] == path)
                node = int32_t(i);
    }
    entries.push_back({path, &transform, node});
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        Transform& child = *transform.GetChild(i);
        const GameObject* gameObject = child.GetGameObjectPtr();
        CollectTransformPaths(child, AppendPathHash(runningHash, gameObject ? gameObject->GetName() : ""), entries,
                              avatar, useSkeleton);
    }
}

// Null only when the record cannot be allocated. An avatar without skeleton nodes gives a valid
// record that binds nothing, so callers can use and free it in the same way.
AvatarBindings* BindSkeletonTransforms(Transform& root, const motrix::AvatarConstant& avatar,
                                       motrix::memory::Allocator& allocator)
{
    AvatarBindings* bindings = NewBindingRecord<AvatarBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    const motrix::Skeleton* skeleton = AvatarSkeleton(avatar);
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    const GameObject* owner = root.GetGameObjectPtr();
    bindings->m_Owner = owner != nullptr ? owner->GetInstanceID() : 0;
    bindings->m_NodeCount = nodeCount;
    bindings->m_NodeTransforms.resize(nodeCount, nullptr);
    if (skeleton == nullptr || nodeCount == 0)
        return bindings;
    bindings->m_DefaultPose = motrix::CreateSkeletonPose(*skeleton, allocator);

    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kStartHash, entries, avatar, true);
    // The human's bones and the ancestors of the first may be bound.
    dynamic_array<uint8_t> marked(kMemTempAlloc);
    marked.resize(nodeCount, 0);
    const auto& humanNodes = avatar.m_HumanSkeletonIndexArray;
    if (humanNodes.size() > 0)
    {
        // Climbs from the first human node to the top of the skeleton, ending when the parent
        // index is negative. If that node is 2 with parents 1 and 0, nodes 2, 1 and 0 are marked;
        // the loop after it adds the other human nodes without their ancestors.
        for (int32_t node = humanNodes[0]; node >= 0 && uint32_t(node) < nodeCount;
             node = motrix::ParentNode(*skeleton, node))
            marked[uint32_t(node)] = 1;
        for (uint32_t i = 0; i < humanNodes.size(); ++i)
            if (humanNodes[i] >= 0 && uint32_t(humanNodes[i]) < nodeCount)
                marked[uint32_t(humanNodes[i])] = 1;
    }
    for (const TransformPathEntry& entry : entries)
    {
        const int32_t node = entry.skeletonNode;
        // The last test keeps the first transform found for a node. Without it a later duplicate
        // would replace a pointer that is already being watched, and FreeAvatarBindings would no
        // longer unwatch the first one.
        if (node < 0 || !marked[uint32_t(node)] || bindings->m_NodeTransforms[uint32_t(node)] != nullptr)
            continue;
        bindings->m_NodeTransforms[uint32_t(node)] = entry.transform;
        bindings->m_ChangedMask = kPositionChanged | kRotationChanged;
        if (bindings->m_DefaultPose != nullptr)
        {
            // The default pose takes position and rotation from the scene for bound nodes. Scale,
            // and nodes that are not bound, keep what CreateSkeletonPose gave them.
            motrix::xform& x = bindings->m_DefaultPose->m_Transforms.Get()[node];
            x.t = ToFloat4(entry.transform->GetLocalPosition(), 0.0f);
            x.q = ToFloat4(entry.transform->GetLocalRotation());
        }
        Watch(entry.transform, &OnAvatarTargetEvent, bindings);
    }
    return bindings;
}

namespace
{
// Where an exposed child is placed from: its own node, or the node of the
// root bone its skinned mesh names, so that the mesh's bones line up.
int32_t ExposedWriteNode(const TransformPathEntry& entry, const motrix::AvatarConstant& avatar)
{
    const GameObject* gameObject = entry.transform->GetGameObjectPtr();
    const auto* skinned =
        gameObject != nullptr
            ? static_cast<const SkinnedMeshRenderer*>(gameObject->FindComponentOfClass(SkinnedMeshRenderer::kClassID))
            : nullptr;
    const Mesh* mesh = skinned != nullptr ? skinned->GetMesh() : nullptr;
    const motrix::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    // A mesh that names no root bone falls back to the child's own node. A named bone that the
    // skeleton lacks does not fall back: the negative lookup result makes BindExposedTransforms
    // leave the child out.
    if (mesh == nullptr || mesh->GetRootBoneNameHash() == 0 || skeleton == nullptr)
        return entry.skeletonNode;
    return motrix::FindSkeletonNode(*skeleton, mesh->GetRootBoneNameHash());
}
} // namespace

AvatarBindings* BindExposedTransforms(Transform& root, const motrix::AvatarConstant& avatar,
                                      motrix::memory::Allocator& allocator)
{
    AvatarBindings* bindings = NewBindingRecord<AvatarBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    const GameObject* owner = root.GetGameObjectPtr();
    bindings->m_Owner = owner != nullptr ? owner->GetInstanceID() : 0;
    bindings->m_NodeCount = SkeletonNodeCount(avatar);
    // The node transforms stay null in this record, so WriteSkeletonPoseToTransforms has nothing
    // to write through it; only the exposed children are driven.
    bindings->m_NodeTransforms.resize(bindings->m_NodeCount, nullptr);
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kStartHash, entries, avatar, false);
    for (const TransformPathEntry& entry : entries)
    {
        // The walk covers the whole hierarchy because it computes the hashes, but only direct
        // children of the root count as exposed.
        if (entry.transform->GetParent() != &root)
            continue;
        const int32_t writeNode = ExposedWriteNode(entry, avatar);
        if (writeNode < 0)
            continue;
        // The two nodes may differ: skeletonNode is the child's own and may be -1, while writeNode
        // says where it is placed from and is never negative here. The scale flag is taken from
        // skeletonNode.
        bindings->m_Exposed.push_back({entry.transform, entry.skeletonNode, writeNode});
        Watch(entry.transform, &OnAvatarTargetEvent, bindings);
    }
    return bindings;
}

// Answers how many leading transform bindings must be kept. Varying ones come first and always
// stay; a constant one matters only if it differs from the current or default pose value. Since
// only a tail can be cut, equal constants before the last differing one stay too. With 5 varying
// of 9 and only binding 6 differing, the result is 7: binding 5 stays, 7 and 8 go.
uint32_t CountNonDefaultConstantTransformBindings(const AnimationSetBindings& set,
                                                  const dynamic_array<TransformPathEntry>& entries,
                                                  const dynamic_array<int32_t>& bindingEntries,
                                                  const motrix::AvatarConstant& avatar, bool hasHierarchy)
{
    uint32_t kept = set.m_VaryingTransformCount;
    const float* constants = set.m_ConstantValues;
    const motrix::SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
    for (uint32_t i = set.m_VaryingTransformCount; i < set.m_TransformBindingCount; ++i)
    {
        const TransformBinding& binding = set.m_TransformBindings[i];
        const uint32_t count = TransformCurveCount(binding.attribute);
        const float* values = constants;
        // The constants are packed one binding after another with a length that depends on the
        // attribute, so the pointer must advance before any continue; otherwise every later
        // binding would be compared with the wrong values.
        constants += count;
        motrix::float4 current;
        if (hasHierarchy)
        {
            if (bindingEntries[i] < 0)
                continue;
            current = CurrentTransformValue(*entries[uint32_t(bindingEntries[i])].transform, binding.attribute);
        }
        else
        {
            const int32_t node = FindNodeOfPath(avatar, binding.path);
            if (node < 0 || defaultPose == nullptr || uint32_t(node) >= defaultPose->m_Count)
                continue;
            current = PoseValue(*defaultPose, node, binding.attribute);
        }
        if (DiffersFromDefault(values, current, count))
            kept = i + 1;
    }
    return kept;
}

// Binds transform curves directly to the transforms below root. The path list and binding entries
// are temporary; what lasts is the curve list, the root's value indices and the property curves.
// Returns null when an allocation fails, with nothing left for the caller to free.
ControllerBindings* BuildControllerBindings(const AnimationSetBindings& set, Transform& root,
                                            const motrix::AvatarConstant& avatar,
                                            const motrix::ControllerConstant* controller,
                                            bool allowConstantOptimization, motrix::memory::Allocator& allocator)
{
    ControllerBindings* bindings = NewBindingRecord<ControllerBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kStartHash, entries, avatar, true);

    // Per transform binding its walk entry, -1 unbound.
    dynamic_array<int32_t> bindingEntries(kMemTempAlloc);
    bindingEntries.resize(set.m_TransformBindingCount, -1);
    for (uint32_t i = 0; i < set.m_TransformBindingCount; ++i)
    {
        const TransformPathEntry* entry = FindEntryByPath(entries, set.m_TransformBindings[i].path);
        // A human bone is written by the humanoid pose.
        if (entry != nullptr && !IsHumanBone(avatar, entry->skeletonNode))
            bindingEntries[i] = int32_t(entry - entries.data());
    }

    uint32_t kept = set.m_TransformBindingCount;
    if (allowConstantOptimization)
    {
        kept = CountNonDefaultConstantTransformBindings(set, entries, bindingEntries, avatar, true);
        // Set only when every constant binding could be dropped, not when just some of them were.
        bindings->m_ConstantOptimization = kept == set.m_VaryingTransformCount;
    }
    int32_t counters[3] = {-1, -1, -1};
    int32_t* rootIndices[3] = {&bindings->m_RootPositionIndex, &bindings->m_RootRotationIndex,
                               &bindings->m_RootScaleIndex};
    // A single RectTransform, at the root or among the bound targets, switches all transform
    // writes of this record to the comparing setters.
    bindings->m_HasRectTransform = root.GetClassID() == ClassID::RectTransform;
    for (uint32_t i = 0; i < kept; ++i)
    {
        const uint32_t kind = set.m_TransformBindings[i].attribute;
        BoundCurve curve;
        curve.kind = int32_t(kind);
        if (kind < kBoundTransformPosition || kind > kBoundTransformScale)
        {
            bindings->m_Transforms.push_back(curve);
            continue;
        }
        const int32_t counter = ++counters[kind - 1];
        if (bindingEntries[i] >= 0)
        {
            Transform* transform = entries[uint32_t(bindingEntries[i])].transform;
            curve.target = transform;
            // Remembers which value slot drives the root, so that it can be written separately
            // from the rest. If the root's rotation is the third rotation binding, its index is 2.
            if (transform == &root)
                *rootIndices[kind - 1] = counter;
            bindings->m_ChangedMask |=
                kind == kBoundTransformScale ? int32_t(kTRSChanged) : int32_t(kPositionChanged | kRotationChanged);
            bindings->m_HasRectTransform |= transform->GetClassID() == ClassID::RectTransform;
        }
        bindings->m_Transforms.push_back(curve);
    }
    BindPropertyCurves(*bindings, set, entries, avatar, false);
    if (!FinishControllerBindings(*bindings, set, entries, bindingEntries, avatar, controller, kept, true, allocator))
    {
        FreeControllerBindings(bindings, allocator);
        return nullptr;
    }
    return bindings;
}

// Variant for when the skeleton's transforms are not bound one by one. m_Transforms stays empty,
// so WriteTransformValues does nothing with this record; values reach the pose through the node
// value indices, and the exposed children are written from that pose.
ControllerBindings* BuildControllerBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root,
                                                            const motrix::AvatarConstant& avatar,
                                                            const motrix::ControllerConstant* controller,
                                                            const AvatarBindings& avatarBindings,
                                                            bool allowConstantOptimization,
                                                            motrix::memory::Allocator& allocator)
{
    ControllerBindings* bindings = NewBindingRecord<ControllerBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(root, kStartHash, entries, avatar, false);
    dynamic_array<int32_t> bindingEntries(kMemTempAlloc);
    // Stays at -1 throughout: the shared helpers take it as a parameter but read it only when
    // there is a hierarchy.
    bindingEntries.resize(set.m_TransformBindingCount, -1);

    // Scale marks: animated scale nodes and, below them, every node that is not a human bone.
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    dynamic_array<uint8_t> scaled(kMemTempAlloc);
    scaled.resize(nodeCount, 0);
    for (uint32_t i = 0; i < set.m_TransformBindingCount; ++i)
    {
        const int32_t node = FindNodeOfPath(avatar, set.m_TransformBindings[i].path);
        if (set.m_TransformBindings[i].attribute == kBoundTransformScale && node >= 0)
            scaled[uint32_t(node)] = 1;
    }
    // The ascending order matters, as a node reads the mark its parent ended up with. A human bone
    // clears its own mark and so stops the inheritance: if 2 is scaled, 3 is its human child and 4
    // a plain child of 3, node 4 is marked only when it has a scale curve itself.
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        if (IsHumanBone(avatar, int32_t(node)))
            scaled[node] = 0;
        else if (scaled[uint32_t(motrix::ParentNode(*AvatarSkeleton(avatar), int32_t(node)))])
            scaled[node] = 1;
    }
    // One flag per exposed transform in the same order, so this record belongs with exactly the
    // AvatarBindings passed here and must be rebuilt when those are.
    for (const ExposedTransform& exposed : avatarBindings.m_Exposed)
        bindings->m_ExposedScaleFlags.push_back(exposed.skeletonNode >= 0 ? scaled[uint32_t(exposed.skeletonNode)]
                                                                          : uint8_t(0));

    uint32_t kept = set.m_TransformBindingCount;
    if (allowConstantOptimization)
    {
        kept = CountNonDefaultConstantTransformBindings(set, entries, bindingEntries, avatar, false);
        bindings->m_ConstantOptimization = kept == set.m_VaryingTransformCount;
    }
    BindPropertyCurves(*bindings, set, entries, avatar, true);
    if (!FinishControllerBindings(*bindings, set, entries, bindingEntries, avatar, controller, kept, false, allocator))
    {
        FreeControllerBindings(bindings, allocator);
        return nullptr;
    }
    return bindings;
}

// Accepts null and half-built records. The callbacks go first, because they hold this record as
// user data and would otherwise write into freed memory when a target is destroyed later. Targets
// already destroyed were set to null and are skipped.
void FreeControllerBindings(ControllerBindings* bindings, motrix::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (dynamic_array<BoundCurve>* list :
         {&bindings->m_Transforms, &bindings->m_Floats, &bindings->m_ObjectReferences})
        for (BoundCurve& curve : *list)
            Unwatch(curve.target, &OnControllerTargetEvent, bindings);
    motrix::DestroyValueArray(bindings->m_Values.m_DefaultValues, allocator);
    motrix::DestroyValueArrayConstant(bindings->m_Values.m_ValueConstant, allocator);
    bindings->~ControllerBindings();
    allocator.Deallocate(bindings);
}

void FreeAvatarBindings(AvatarBindings* bindings, motrix::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (Transform* transform : bindings->m_NodeTransforms)
        Unwatch(transform, &OnAvatarTargetEvent, bindings);
    for (const ExposedTransform& exposed : bindings->m_Exposed)
        Unwatch(exposed.transform, &OnAvatarTargetEvent, bindings);
    // The default pose belongs to the record and has to go before the destructor ends the lifetime
    // of the pointer to it.
    motrix::DestroySkeletonPose(bindings->m_DefaultPose, allocator);
    bindings->~AvatarBindings();
    allocator.Deallocate(bindings);
}

// Tells whether WriteRootTransformValues would write anything. Under root motion the position and
// rotation curves do not count: a root with only a position curve answers true without root motion
// and false with it, while a scale curve answers true in both cases.
bool HasRootTransformValues(const ControllerBindings& bindings, bool applyRootMotion)
{
    if (applyRootMotion || (bindings.m_RootPositionIndex < 0 && bindings.m_RootRotationIndex < 0))
        return bindings.m_RootScaleIndex >= 0;
    return true;
}

void WriteRootTransformValues(const ControllerBindings& bindings, const motrix::ValueArray& values, Transform& root,
                              bool applyRootMotion)
{
    // With root motion applied the curves must not set the root's position and rotation, or they
    // would overwrite the motion. Scale is written either way.
    if (!applyRootMotion)
    {
        if (bindings.m_RootPositionIndex >= 0)
            WriteTransformValue(bindings, root, kBoundTransformPosition,
                                values.m_PositionValues[uint32_t(bindings.m_RootPositionIndex)]);
        if (bindings.m_RootRotationIndex >= 0)
            WriteTransformValue(bindings, root, kBoundTransformRotation,
                                values.m_QuaternionValues[uint32_t(bindings.m_RootRotationIndex)]);
    }
    if (bindings.m_RootScaleIndex >= 0)
        WriteTransformValue(bindings, root, kBoundTransformScale,
                            values.m_ScaleValues[uint32_t(bindings.m_RootScaleIndex)]);
    FlushTransformChanges(root);
}

// Writes every bound transform except the excluded one, which lets a caller handle the root
// separately. Nothing is flushed here, so FlushTransformChanges has to follow before the changes
// are announced.
void WriteTransformValues(const ControllerBindings& bindings, const motrix::ValueArray& values,
                          const Transform* excluded)
{
    int32_t counters[3] = {-1, -1, -1};
    for (const BoundCurve& curve : bindings.m_Transforms)
    {
        if (curve.kind < kBoundTransformPosition || curve.kind > kBoundTransformScale)
            continue;
        // Advances before the skip below, since a destroyed or excluded target still owns its
        // slot; skipping first would give every later transform of that kind its neighbour's
        // value.
        const int32_t index = ++counters[curve.kind - 1];
        if (curve.target == nullptr || curve.target == excluded)
            continue;
        WriteTransformValue(bindings, *static_cast<Transform*>(curve.target), uint32_t(curve.kind),
                            KindValues(values, uint32_t(curve.kind))[index]);
    }
}

// Writes local positions and rotations of the bound nodes from firstNode on. Scale is left alone,
// and the pending setters need a later flush. The loop stops at the smaller of the two node
// counts, so a shorter pose is accepted.
void WriteSkeletonPoseToTransforms(const AvatarBindings& bindings, const motrix::SkeletonPose& pose, uint32_t firstNode)
{
    for (uint32_t node = firstNode; node < bindings.m_NodeCount && node < pose.m_Count; ++node)
    {
        Transform* transform = bindings.m_NodeTransforms[node];
        if (transform == nullptr)
            continue;
        const motrix::xform& x = pose.m_Transforms.Get()[node];
        transform->SetLocalPositionPending(ToVector3(x.t));
        transform->SetLocalRotationPending(ToQuaternion(motrix::QuatNormalize(x.q)));
    }
}

void WriteExposedTransforms(const AvatarBindings& avatarBindings, const ControllerBindings& bindings,
                            const motrix::SkeletonPose& globalPose)
{
    for (size_t i = 0; i < avatarBindings.m_Exposed.size(); ++i)
    {
        const ExposedTransform& exposed = avatarBindings.m_Exposed[i];
        if (exposed.transform == nullptr || exposed.writeNode < 0 || uint32_t(exposed.writeNode) >= globalPose.m_Count)
            continue;
        // The pose is in global space, so the child is placed by position and rotation together
        // and not through the local setters. These calls are not the pending or deferred kind used
        // for the other writes.
        const motrix::xform& x = globalPose.m_Transforms.Get()[exposed.writeNode];
        exposed.transform->SetPositionAndRotation(ToVector3(x.t), ToQuaternion(motrix::QuatNormalize(x.q)));
        if (i < bindings.m_ExposedScaleFlags.size() && bindings.m_ExposedScaleFlags[i])
        {
            const Transform* parent = exposed.transform->GetParent();
            const Vector3f parentScale = parent != nullptr ? parent->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            // The pose's scale is divided by the parent's local scale because the child's local
            // scale is multiplied by it again: a pose scale of 2 under a parent scaled 0.5 gives a
            // local scale of 4.
            exposed.transform->SetLocalScale(
                Vector3f(x.s.x / parentScale.x, x.s.y / parentScale.y, x.s.z / parentScale.z));
        }
    }
}

// Call once after a batch of deferred or pending writes, so that many changes are announced
// together.
void FlushTransformChanges(Transform& root)
{
    root.FlushDeferredChanges();
}
