// Reads an animator controller from arbitrary bytes with the native and the
// byte-swapped binary readers, over blocks of a size the input chooses, and
// with the converting reader against the controller's own type tree whose
// states and blend tree nodes are stored under layout versions the input
// chooses (so that the upgrades of older data run). Then uses what was
// read: a constant that passed the check gets its animation set, built over
// baked clips in place of its clip list, and the set's memory; every blend
// tree of every state is evaluated at a few parameter values; the name table
// and the behaviour ranges are looked up; and the controller is written back.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Motrix/Controller/BlendTree.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
ResourceImageSlots gImageSlots = {};
// Two baked clips: one of transform and float curves, one without curves.
AnimationClip* gClips[2] = {};

void BakeClips()
{
    AnimationClip* moving = new AnimationClip(kMemBaseObject);
    Vector3Curve& position = moving->GetPositionCurves().emplace_back();
    position.path = "Body";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 1, 0)));
    FloatCurve& speed = moving->GetFloatCurves().emplace_back();
    speed.classID = ClassID::Animator;
    speed.attribute = "Speed";
    speed.curve.AddKey(KeyframeTpl<float>(0.0f, 0.5f));
    BakeAnimationClip(*moving, true);
    gClips[0] = moving;
    gClips[1] = new AnimationClip(kMemBaseObject);
}

// Every blend tree of every state at a few values of the float parameters.
void EvaluateBlendTrees(const motrix::ControllerConstant& constant, const motrix::AnimationSetConstant& clips,
                        motrix::memory::Allocator& allocator)
{
    const motrix::ValueArrayConstant& parameters = *constant.m_Values.Get();
    motrix::ValueArray* values = motrix::CreateValueArray(parameters, allocator);
    if (values == nullptr)
        return;
    motrix::ValueArrayCopy(*constant.m_DefaultValues.Get(), *values);
    const motrix::BlendTreeInput input{&parameters, values};
    const float samples[] = {0.0f, 0.3f, -1.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (uint32_t m = 0; m < constant.m_StateMachineArray.size(); ++m)
    {
        const motrix::StateMachineConstant& machine = *constant.m_StateMachineArray[m].Get();
        for (uint32_t s = 0; s < machine.m_StateConstantArray.size(); ++s)
        {
            const motrix::StateConstant& state = *machine.m_StateConstantArray[s].Get();
            for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.size(); ++t)
            {
                const motrix::BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t].Get();
                const uint32_t nodes = tree.m_NodeArray.size();
                motrix::BlendTreeOutput* output = motrix::CreateBlendTreeOutput(nodes, allocator);
                motrix::BlendTreeWorkspace* workspace = motrix::CreateBlendTreeWorkspace(nodes, allocator);
                for (float sample : samples)
                {
                    if (output == nullptr || workspace == nullptr)
                        break;
                    for (uint32_t i = 0; i < values->m_FloatValues.size(); ++i)
                        values->m_FloatValues[i] = sample * float(i + 1);
                    motrix::EvaluateBlendTree(tree, input, *output, *workspace, &clips);
                }
                motrix::DestroyBlendTreeOutput(output, allocator);
                motrix::DestroyBlendTreeWorkspace(workspace, allocator);
            }
        }
    }
    motrix::DestroyValueArray(values, allocator);
}

void Use(AnimatorController& controller)
{
    if (const motrix::ControllerConstant* constant = controller.GetAsset())
    {
        std::vector<AnimationClip*> clips;
        for (size_t i = 0; i < controller.GetAnimationClips().size(); ++i)
            clips.push_back(i % 3 == 2 ? nullptr : gClips[i % 3]);
        motrix::memory::ChainedAllocator arena(4096);
        AnimationSetBindings* bindings = CreateControllerAnimationSetBindings(
            constant, std::span<AnimationClip* const>(clips.data(), clips.size()), arena);
        if (bindings != nullptr)
        {
            for (bool evaluated : {false, true})
                motrix::CreateAnimationSetMemory(*bindings->m_Constant, evaluated, arena);
            EvaluateBlendTrees(*constant, *bindings->m_Constant, arena);
        }
    }
    controller.StringFromID(0x12345678);
    controller.GetStateMachineBehaviourDescription().FindRange({0, 0});
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    controller.VirtualSerialize(writer);
    writer.End();
}

template<class Reader>
void Read(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    AnimatorController controller(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    controller.VirtualSerialize(reader);
    reader.End();
    Use(controller);
}

// The controller's own type tree with its states stored under version 1, 2
// or 3 and its blend tree nodes under version 1 or 2.
const TypeTree& StoredTree(int stateVersion, int nodeVersion)
{
    static TypeTree trees[3][2];
    TypeTree& tree = trees[stateVersion - 1][nodeVersion - 1];
    if (tree.NodeCount() == 0)
    {
        AnimatorController controller(kMemBaseObject);
        TypeTreeBuilder builder(0, tree, &controller, sizeof(controller));
        controller.VirtualSerialize(builder);
        for (size_t i = 0; i < tree.NodeCount(); ++i)
        {
            const char* type = TypeTreeIterator(&tree, i).Type();
            if (strcmp(type, "StateConstant") == 0)
                tree.GetNode(i).m_Version = int16_t(stateVersion);
            else if (strcmp(type, "BlendTreeNodeConstant") == 0)
                tree.GetNode(i).m_Version = int16_t(nodeVersion);
        }
    }
    return tree;
}

void ReadConverting(const FuzzSupport::BlockReaderInput& input, CacheReaderBase& cacher, int stateVersion,
                    int nodeVersion, uint32_t flags)
{
    AnimatorController controller(kMemBaseObject);
    TypeTreeMatchingReader reader;
    reader.Begin(StoredTree(stateVersion, nodeVersion).Root(), input.start, input.rangeSize, flags, kMemBaseObject)
        .Begin(cacher, input.start, input.rangeSize);
    controller.VirtualSerialize(reader);
    reader.End();
    Use(controller);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    BakeClips();
    return 0;
}

// Byte 0: the converting reader's stored state version (1 to 3), node
// version (1 or 2) and byte order; the rest is the block reader's input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int stateVersion = 1 + data[0] % 3;
    const int nodeVersion = 1 + (data[0] >> 2) % 2;
    const uint32_t convertingFlags = (data[0] & 0x80) ? kSerializeSwapBytes : 0;
    FuzzSupport::ReadBlocks(
        data + 1, size - 1, [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
            Read<BinaryObjectReader>(cacher, input.start, input.rangeSize, 0);
            Read<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
            ReadConverting(input, cacher, stateVersion, nodeVersion, convertingFlags);
        });
    return 0;
}
