/*
 * Finds the transform an avatar's skeleton best fits by scoring each transform of a hierarchy. The
 * list is gathered in pre-order, and each candidate's score counts skeleton paths matched by hash
 * below it, or direct children's names when the hierarchy is flattened. Path hashes are carried
 * unfinished down the recursion, so each level just appends its name.
 */
#include "Runtime/Animation/AvatarRootSearch.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <cstring>

namespace
{
void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& list)
{
    list.push_back(&transform);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        CollectHierarchy(*transform.GetChild(i), list);
}

struct ChildMatch
{
    Transform* child;
    uint32_t running;
};

// Tries the children from `start` round, so that siblings matched in node
// order are found first.
ChildMatch FindChildByPathHash(Transform& transform, uint32_t running, uint32_t expected, int start)
{
    const int count = transform.GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        // With 5 children and start 2 the order is 2, 3, 4, 0, 1; without children the modulo is
        // not reached.
        Transform* child = transform.GetChild((start + i) % count);
        const uint32_t childRunning = AppendPathHash(running, child->GetName());
        if (CRC32Finish(childRunning) == expected)
            return {child, childRunning};
    }
    return {nullptr, 0};
}

int CountSkeletonMatches(Transform& transform, const motrix::Skeleton& skeleton, uint32_t node, uint32_t running)
{
    int count = 0;
    int matched = 0;
    // Starting at the node itself relies on parents being stored before their children.
    for (uint32_t j = node; j < skeleton.m_NodeCount; ++j)
    {
        if (skeleton.m_Nodes.Get()[j].m_ParentId != int32_t(node))
            continue;
        const ChildMatch match = FindChildByPathHash(transform, running, skeleton.m_NodeIDs.Get()[j], matched);
        // An unmatched node drops its whole subtree, since the paths below it need its transform.
        if (match.child == nullptr)
            continue;
        ++matched;
        count += 1 + CountSkeletonMatches(*match.child, skeleton, j, match.running);
    }
    return count;
}

int CountChildNameMatches(Transform& transform, std::span<const uint32_t> nameIDs)
{
    int count = 0;
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        const char* name = transform.GetChild(i)->GetName();
        // The bare name is hashed, without any path.
        const uint32_t hash = CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name)));
        for (uint32_t id : nameIDs)
            count += id == hash ? 1 : 0;
    }
    return count;
}
} // namespace

uint32_t AppendPathHash(uint32_t running, const char* name)
{
    if (running != CRC32Begin())
        running = CRC32Update(running, "/", 1);
    return CRC32Update(running, name, std::strlen(name));
}

Transform* FindAvatarRoot(const motrix::Skeleton& skeleton, std::span<const uint32_t> nameIDs,
                          Transform& animatorTransform, bool hasTransformHierarchy)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(size_t(skeleton.m_NodeCount) * 2);
    CollectHierarchy(animatorTransform, candidates);

    Transform* best = nullptr;
    int bestCount = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const int count = hasTransformHierarchy ? CountSkeletonMatches(*candidates[i], skeleton, 0, CRC32Begin())
                                                : CountChildNameMatches(*candidates[i], nameIDs);
        if (count > bestCount)
        {
            best = candidates[i];
            bestCount = count;
        }
        // Descendants follow their ancestor in the list, so later candidates have fewer transforms
        // below them than remain here. With 10 candidates, a best of 7 at i = 2 ends the search.
        if (size_t(bestCount) >= candidates.size() - i - 1)
            break;
    }
    return best;
}
