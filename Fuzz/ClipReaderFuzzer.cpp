// Reads an animation clip from arbitrary bytes with the native and the
// byte-swapped binary readers, over blocks of a size the input chooses, and
// with the converting reader against the clip's own type tree stored under a
// layout version the input chooses (so that the upgrades of older data run),
// then uses what was read: the muscle clip's curves are evaluated at times
// forward, backward and outside the clip, its root, motion and goal
// transforms and human poses read, and the clip is written back.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
ResourceImageSlots gImageSlots = {};

void Evaluate(const motrix::ClipMuscleConstant& constant)
{
    const motrix::Clip& curves = *constant.m_Clip.Get();
    motrix::memory::ChainedAllocator scratch(4096);
    motrix::ClipMemory* memory = motrix::CreateClipMemory(curves, motrix::GetClipCurveCount(curves), scratch);
    motrix::ClipOutput* output = motrix::CreateClipOutput(curves, scratch);
    if (memory == nullptr || output == nullptr)
        return;
    const float start = constant.m_StartTime;
    const float stop = constant.m_StopTime;
    const float times[] = {
        start, 0.5f * (start + stop), stop, start, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
    motrix::HumanPose pose;
    for (float time : times)
    {
        motrix::EvaluateClip(curves, time, *memory, *output);
        motrix::GetClipHumanPose(constant, output->m_Values, pose);
        motrix::ReadClipRootX(constant, time, *memory);
        motrix::ReadClipMotionX(constant, time, *memory);
        for (int goal = 0; goal < 4; ++goal)
            motrix::ReadClipGoalX(constant, goal, time, *memory);
    }
    motrix::GetClipStartHumanPose(constant, constant.m_ValueArrayDelta.data(), pose);
    motrix::GetClipRootStopX(constant);
    motrix::GetClipMotionStartX(constant);
    float length;
    float normalized;
    motrix::ComputeClipTime(constant.m_LoopTime, 1.25f, constant.m_CycleOffset, false, start, stop, 1.0f, length,
                            normalized);
}

void Use(AnimationClip& clip)
{
    if (const motrix::ClipMuscleConstant* constant = clip.GetMuscleClip())
        Evaluate(*constant);
    clip.IsHumanMotion();
    clip.GetApparentSpeed();
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    clip.VirtualSerialize(writer);
    writer.End();
}

template<class Reader>
void Read(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    AnimationClip clip(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    clip.VirtualSerialize(reader);
    reader.End();
    Use(clip);
}

// The clip's own type tree under each stored layout version: 4 renames the
// root values, 5 reads the old animation type, 6 is the current layout.
const TypeTree& StoredTree(int version)
{
    static TypeTree trees[3];
    TypeTree& tree = trees[version - 4];
    if (tree.NodeCount() == 0)
    {
        AnimationClip clip(kMemBaseObject);
        TypeTreeBuilder builder(0, tree, &clip, sizeof(clip));
        clip.VirtualSerialize(builder);
        tree.GetNode(0).m_Version = int16_t(version);
    }
    return tree;
}

void ReadConverting(const FuzzSupport::BlockReaderInput& input, CacheReaderBase& cacher, int version, uint32_t flags)
{
    AnimationClip clip(kMemBaseObject);
    TypeTreeMatchingReader reader;
    reader.Begin(StoredTree(version).Root(), input.start, input.rangeSize, flags, kMemBaseObject)
        .Begin(cacher, input.start, input.rangeSize);
    clip.VirtualSerialize(reader);
    reader.End();
    Use(clip);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    return 0;
}

// Byte 0: the converting reader's stored version (4, 5 or 6) and byte order;
// the rest is the block reader's input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int version = 4 + data[0] % 3;
    const uint32_t convertingFlags = (data[0] & 0x80) ? kSerializeSwapBytes : 0;
    FuzzSupport::ReadBlocks(
        data + 1, size - 1, [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
            Read<BinaryObjectReader>(cacher, input.start, input.rangeSize, 0);
            Read<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
            ReadConverting(input, cacher, version, convertingFlags);
        });
    return 0;
}
