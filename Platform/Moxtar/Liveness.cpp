#include "Platform/Moxtar/Liveness.h"

#include "Platform/Moxtar/GarbageCollector.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Moxtar
{
// The lists hold GC pointers in memory the collector does not scan; the walk
// keeps the collector off while they exist.
struct LivenessWalk
{
    Class* m_Filter;
    int m_BatchSize;
    LivenessCallback m_Callback;
    void* m_UserData;
    LivenessWorldCallback m_OnWorldStart;
    std::unordered_set<const void*> m_Visited;
    std::vector<const void*> m_Pending;
    std::vector<System::Object*> m_Batch;
};

namespace
{
void FlushBatch(LivenessWalk* walk)
{
    if (!walk->m_Batch.empty())
        walk->m_Callback(walk->m_Batch.data(), static_cast<int>(walk->m_Batch.size()), walk->m_UserData);
    walk->m_Batch.clear();
}

void Report(LivenessWalk* walk, const void* block)
{
    // Not every block is an object (iterator frames, collection storage): the
    // header's class word is checked before the block is treated as one.
    const void* classWord = static_cast<const void* const*>(block)[1];
    if (!IsRegisteredClass(classWord))
        return;
    const auto* klass = static_cast<const Class*>(classWord);
    if (walk->m_Filter != nullptr && !klass->IsSubclassOf(walk->m_Filter))
        return;
    walk->m_Batch.push_back(static_cast<System::Object*>(const_cast<void*>(block)));
    if (static_cast<int>(walk->m_Batch.size()) >= walk->m_BatchSize)
        FlushBatch(walk);
}

void Visit(LivenessWalk* walk, const void* pointer)
{
    size_t size = 0;
    bool scanned = false;
    const void* block = FindHeapBlock(pointer, size, scanned);
    if (block == nullptr || !walk->m_Visited.insert(block).second)
        return;
    if (size >= sizeof(System::Object))
        Report(walk, block);
    if (scanned)
        walk->m_Pending.push_back(block);
}

void Drain(LivenessWalk* walk)
{
    while (!walk->m_Pending.empty())
    {
        const void* block = walk->m_Pending.back();
        walk->m_Pending.pop_back();
        size_t size = 0;
        bool scanned = false;
        FindHeapBlock(block, size, scanned);
        const auto* words = static_cast<const void* const*>(block);
        for (size_t i = 0; i < size / sizeof(void*); ++i)
            if (words[i] != nullptr)
                Visit(walk, words[i]);
    }
}
} // namespace

LivenessWalk* BeginLivenessWalk(Class* filter, int batchSize, LivenessCallback callback, void* userData,
                                LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart)
{
    DisableCollection();
    if (onWorldStop)
        onWorldStop();
    return new LivenessWalk{filter, std::max(batchSize, 1), callback, userData, onWorldStart, {}, {}, {}};
}

void LivenessFromStatics(LivenessWalk* walk)
{
    // By index: a field's type may be an array or delegate class built on
    // this first request, which joins the list of classes and may move it.
    const std::vector<Class*>& classes = GetAllClasses();
    for (size_t i = 0; i < classes.size(); ++i)
        for (const Field& field : classes[i]->GetFields())
            if ((field.m_Attributes & kFieldStatic) && field.m_StaticAddress && !field.GetType()->IsValueType())
                if (const void* value = *static_cast<const void* const*>(field.m_StaticAddress))
                    Visit(walk, value);
    Drain(walk);
    FlushBatch(walk);
}

void LivenessFromRoot(System::Object* root, LivenessWalk* walk)
{
    if (root != nullptr)
        Visit(walk, root);
    Drain(walk);
    FlushBatch(walk);
}

void EndLivenessWalk(LivenessWalk* walk)
{
    FlushBatch(walk);
    if (walk->m_OnWorldStart)
        walk->m_OnWorldStart();
    delete walk;
    EnableCollection();
}
} // namespace Moxtar
