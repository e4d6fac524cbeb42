#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Object.h"

// Collects a batch of objects that became complete together (loaded, cloned
// or activated) in eleven categories and awakes them category by category:
// managers, assets, canvases, rect transforms, 3D and 2D physics, components,
// root transforms, animators, and script-backed behaviours last.
class AwakeAfterLoadQueue
{
public:
    static constexpr int kCategoryCount = 11;

    struct Item
    {
        Object* object;
        InstanceID instanceID;
        int classID;
    };

    explicit AwakeAfterLoadQueue(MemoryLabel label);

    static int CategoryForClass(int classID, const Object& object);

    // Makes room in categories 1 to 10.
    void Reserve(size_t count);
    void Add(Object& object);
    // Enters every queued object into the instance-ID map under one lock.
    void RegisterObjectsLocked();
    // Every category by ascending instance ID, with mode 3.
    void AwakeSortedByInstanceID();
    void AwakeCategorySortedByInstanceID(int category, int mode);
    // Every category in the order added; behaviours by script execution order.
    void AwakeAll(int mode);
    void ClearCategory(int category);
    void Clear();

    const dynamic_array<Item>& GetCategory(int category) const { return m_Categories[category]; }

private:
    void AwakeCategory(int category, int mode);

    dynamic_array<Item> m_Categories[kCategoryCount];
};
