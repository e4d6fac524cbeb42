#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/IAnimation.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

class Transform;
struct AnimationSetBindings;
namespace motrix
{
struct ControllerConstant;
}

// One transform of an animator's hierarchy, in walk order (depth first,
// parent before children): the hash of its path below the animator, and the
// avatar skeleton node it plays, -1 none.
struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    int32_t skeletonNode;
};

// The animator's hierarchy with path hashes; the node of each entry is looked
// up in the avatar's skeleton with useSkeleton, else in its node path list.
void CollectTransformPaths(Transform& transform, uint32_t runningHash, dynamic_array<TransformPathEntry>& entries,
                           const motrix::AvatarConstant& avatar, bool useSkeleton);

// A transform kept where the hierarchy was flattened: a direct child of the
// animator, the node it stands for and the node whose global pose it takes.
struct ExposedTransform
{
    Transform* transform;
    int32_t skeletonNode;
    int32_t writeNode;
};

// The avatar skeleton's nodes tied to the animator's transforms. A destroyed
// transform clears its pointers.
struct AvatarBindings
{
    uint32_t m_NodeCount = 0;
    dynamic_array<Transform*> m_NodeTransforms{kMemAnimation};
    // kPositionChanged | kRotationChanged when some node is bound.
    int32_t m_ChangedMask = 0;
    int32_t m_Owner = 0;
    dynamic_array<ExposedTransform> m_Exposed{kMemAnimation};
    // With hierarchy: each bound node's local position and rotation at bind time.
    motrix::SkeletonPose* m_DefaultPose = nullptr;
};

// What the controller's values are written to, and their defaults.
struct AnimatorValueBindings
{
    // The animation set's value constant, without the dropped constant transforms.
    motrix::ValueArrayConstant* m_ValueConstant = nullptr;
    motrix::ValueArray* m_DefaultValues = nullptr;
    // Per skeleton node its position, rotation and scale value index, -1 none.
    dynamic_array<int32_t> m_NodeValueIndices{kMemAnimation};
    // Per controller layer: its mask lets the root motion node through.
    dynamic_array<uint8_t> m_LayerRootFlags{kMemAnimation};
    const motrix::AvatarConstant* m_Avatar = nullptr;
    const motrix::ControllerConstant* m_Controller = nullptr;
    const AnimationSetBindings* m_AnimationSet = nullptr;
};

// The controller's values tied to transforms and properties below the animator.
struct ControllerBindings
{
    // Per kept transform binding: kind 1, 2 or 3, target the transform or null.
    dynamic_array<BoundCurve> m_Transforms{kMemAnimation};
    dynamic_array<BoundCurve> m_Floats{kMemAnimation};
    dynamic_array<BoundCurve> m_ObjectReferences{kMemAnimation};
    // Flattened hierarchy: per exposed transform, 1 when its scale is animated.
    dynamic_array<uint8_t> m_ExposedScaleFlags{kMemAnimation};
    int32_t m_ChangedMask = 0;
    bool m_HasRectTransform = false;
    AnimatorValueBindings m_Values;
    // Every constant transform binding equals its default and was dropped:
    // the playables take constant curves from the defaults.
    bool m_ConstantOptimization = false;
    // Among the values of each kind, the one of the animator's own transform; -1 none.
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
};

AvatarBindings* BindSkeletonTransforms(Transform& root, const motrix::AvatarConstant& avatar,
                                       motrix::memory::Allocator& allocator);
AvatarBindings* BindExposedTransforms(Transform& root, const motrix::AvatarConstant& avatar,
                                      motrix::memory::Allocator& allocator);
ControllerBindings* BuildControllerBindings(const AnimationSetBindings& set, Transform& root,
                                            const motrix::AvatarConstant& avatar,
                                            const motrix::ControllerConstant* controller,
                                            bool allowConstantOptimization, motrix::memory::Allocator& allocator);
ControllerBindings* BuildControllerBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root,
                                                            const motrix::AvatarConstant& avatar,
                                                            const motrix::ControllerConstant* controller,
                                                            const AvatarBindings& avatarBindings,
                                                            bool allowConstantOptimization,
                                                            motrix::memory::Allocator& allocator);
// Null is ignored.
void FreeControllerBindings(ControllerBindings* bindings, motrix::memory::Allocator& allocator);
void FreeAvatarBindings(AvatarBindings* bindings, motrix::memory::Allocator& allocator);

// The number of transform bindings to keep: those after it are constant and
// equal to their defaults (within 1e-5).
uint32_t CountNonDefaultConstantTransformBindings(const AnimationSetBindings& set,
                                                  const dynamic_array<TransformPathEntry>& entries,
                                                  const dynamic_array<int32_t>& bindingEntries,
                                                  const motrix::AvatarConstant& avatar, bool hasHierarchy);

bool HasRootTransformValues(const ControllerBindings& bindings, bool applyRootMotion);
// Scale always; position and rotation only without root motion.
void WriteRootTransformValues(const ControllerBindings& bindings, const motrix::ValueArray& values, Transform& root,
                              bool applyRootMotion);
void WriteTransformValues(const ControllerBindings& bindings, const motrix::ValueArray& values,
                          const Transform* excluded);
void WriteSkeletonPoseToTransforms(const AvatarBindings& bindings, const motrix::SkeletonPose& pose,
                                   uint32_t firstNode);
void WriteExposedTransforms(const AvatarBindings& avatarBindings, const ControllerBindings& bindings,
                            const motrix::SkeletonPose& globalPose);
// Sends the pending change notifications of the hierarchy.
void FlushTransformChanges(Transform& root);
