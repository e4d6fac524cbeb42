#pragma once

#include <cstdint>
#include <span>

class Transform;
namespace motrix
{
struct Skeleton;
}

// Extends a running (unfinished) CRC-32 of a transform path by "/" and the
// name; the first name, on the register's start value, takes no separator.
// The complement of the result is the path hash.
uint32_t AppendPathHash(uint32_t running, const char* name);

// The transform among the animator's transform and its descendants (in
// depth-first pre-order) below which most of the avatar matches: skeleton
// paths with a transform hierarchy, children's names in a flattened one.
// Null when nothing matches; the earlier candidate wins a tie.
Transform* FindAvatarRoot(const motrix::Skeleton& skeleton, std::span<const uint32_t> nameIDs,
                          Transform& animatorTransform, bool hasTransformHierarchy);
