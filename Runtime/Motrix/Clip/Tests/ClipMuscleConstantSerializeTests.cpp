/*
 * Checks how a ClipMuscleConstant passes through the transfer code by comparing it with bytes laid
 * out by hand. SampleConstant gives the content, OwnerBytes turns it into the bytes of a
 * ConstantOwner, and a reader rebuilds the constant in the owner's arena, where
 * ExpectSampleConstant checks its fields and evaluates its clip. The tests cover both byte orders,
 * index arrays of other lengths, an absent constant, a repeated read and reads through a type tree
 * of another version.
 */
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Clip/Tests/ClipTestSupport.h"
#include "Runtime/Motrix/Clip/Tests/StoredClipBytes.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace motrix
{
namespace
{
using test::StoredBytes;
using test::StoredConstant;
using test::StreamWords;

// An owner of a constant as an asset holds one: the stored size, the
// constant and the arena it lives in.
struct ConstantOwner
{
    memory::ChainedAllocator arena{4096};
    // Null until a read builds the constant in the arena; nothing here frees it.
    ClipMuscleConstant* constant = nullptr;
    uint32_t size = 0;

    static const char* GetTypeString() { return "ConstantOwner"; }
    // One body serves the readers, the writer and the type tree builder, which keeps their field
    // order the same. The call names the constant first, yet in the bytes the size comes first, as
    // OwnerBytes writes it.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        TransferConstantWithSize(constant, "m_MuscleClip", size, "m_MuscleClipSize", arena, transfer);
    }
};

// Two streamed curves, one dense curve of three frames, two constants, a
// binding of two values, and the root's x and y translation on curves 4 and 0.
StoredConstant SampleConstant()
{
    // Curves are numbered streamed, dense, constant: 0 and 1 are streamed, 2 is dense, and 3 and 4
    // are the constants -3 and 7.5.
    StoredConstant stored;
    stored.stream = StreamWords()
                        .Frame(0.0f, {{0, 0, 0, 1, 10}, {1, 0, 0, 2, 20}})
                        .Frame(1.0f, {{0, 0, 0, 0, 11}})
                        .Frame(100.0f, {{0, 0, 0, 0, 0}})
                        .Words();
    stored.streamedCurves = 2;
    stored.denseFrames = 3;
    stored.denseCurves = 1;
    // With 2 samples per unit of time from time 0, time 0.5 falls on the second sample, 4.
    stored.sampleRate = 2.0f;
    stored.beginTime = 0.0f;
    stored.samples = {0.0f, 4.0f, 8.0f};
    stored.constants = {-3.0f, 7.5f};
    stored.binding = {{11, 12, 1, 0}, {21, 22, 1, 1}};
    // A start and a stop value for each curve in turn: curve 1 goes from 20 to 22, its streamed
    // value at time 1.
    stored.startStop = {10, 11, 20, 22, 0, 8, -3, -3, 7.5f, 7.5f};
    stored.indexArray[kRootTSlot] = 4;
    stored.indexArray[kRootTSlot + 1] = 0;
    stored.startTime = 0.0f;
    stored.stopTime = 1.0f;
    stored.cycleOffset = 0.25f;
    stored.loopTime = true;
    return stored;
}

// The size is written as given, not worked out from the constant, so a test can choose a number
// and look for it in the owner.
std::vector<uint8_t> OwnerBytes(const StoredConstant& stored, uint32_t size, bool swapped)
{
    StoredBytes out(swapped);
    out.U32(size);
    WriteStoredConstant(out, stored);
    return out.Bytes();
}

// A failing ASSERT leaves only this helper; the test that called it runs on.
void ExpectSampleConstant(const ConstantOwner& owner)
{
    ASSERT_NE(owner.constant, nullptr);
    const ClipMuscleConstant& constant = *owner.constant;
    EXPECT_EQ(owner.size, 640u);
    EXPECT_EQ(constant.m_CycleOffset, 0.25f);
    EXPECT_TRUE(constant.m_LoopTime);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_EQ(constant.m_IndexArray[kRootTSlot], 4);
    // The sample maps only x and y, so z keeps -1, the mark of a slot without a curve.
    EXPECT_EQ(constant.m_IndexArray[kRootTSlot + 2], -1);
    ASSERT_TRUE(IsClipMuscleConstantConsistent(constant));
    const Clip& clip = *constant.m_Clip.Get();
    ASSERT_NE(clip.m_Binding.Get(), nullptr);
    EXPECT_EQ(clip.m_Binding.Get()->m_ValueArray[1].m_TypeID, 22u);
    EXPECT_EQ(constant.m_ValueArrayDelta[1].m_Stop, 22.0f);

    memory::ChainedAllocator scratch(1024);
    ClipMemory* memory = CreateClipMemory(clip, GetClipCurveCount(clip), scratch);
    ClipOutput* output = CreateClipOutput(clip, scratch);
    // At 0.5 curve 0 is 10 + 0.5 * 1 = 10.5 and curve 1 is 20 + 0.5 * 2 = 21; the dense curve
    // gives 4 and the two constants follow.
    EvaluateClip(clip, 0.5f, *memory, *output);
    EXPECT_EQ(std::vector<float>(output->m_Values, output->m_Values + 5),
              (std::vector<float>{10.5f, 21.0f, 4.0f, -3.0f, 7.5f}));
    // Uses the same memory again at a later time. Past the key at time 1 curve 0 holds 11, which
    // is y; x comes from constant curve 4.
    const xform root = ReadClipRootX(constant, 1.25f, *memory);
    EXPECT_EQ(root.t.x, 7.5f);
    EXPECT_EQ(root.t.y, 11.0f);
}
} // namespace

TEST(ClipMuscleConstantTransfer, ReadsHandWrittenBytesInEitherByteOrderAndWritesTheSameBytes)
{
    const StoredConstant stored = SampleConstant();
    const std::vector<uint8_t> native = OwnerBytes(stored, 640, false);
    ConstantOwner owner;
    // A returned count equal to the input's length shows that the reader stopped exactly at the
    // end of the bytes.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(native, owner), native.size());
    ExpectSampleConstant(owner);
    // The writer stores exactly the hand-written layout.
    EXPECT_EQ(WriteToBytes(owner), native);

    const std::vector<uint8_t> swapped = OwnerBytes(stored, 640, true);
    ConstantOwner swappedOwner;
    EXPECT_EQ(ReadFromBytes<SwappedBinaryObjectReader>(swapped, swappedOwner, kSerializeSwapBytes), swapped.size());
    ExpectSampleConstant(swappedOwner);
}

TEST(ClipMuscleConstantTransfer, IndexArraysLongerThanTheSlotsAreCutAndShorterOnesKeepTheRest)
{
    // There are 155 slots, so 160 entries are 5 too many and 100 entries leave the last 55 slots
    // at -1.
    for (int count : {160, 100})
    {
        StoredConstant stored = SampleConstant();
        stored.indexArray.assign(size_t(count), 0);
        // The indices stay within 0 to 4 because the sample has five curves.
        for (int i = 0; i < count; ++i)
            stored.indexArray[size_t(i)] = i % 5;
        const std::vector<uint8_t> bytes = OwnerBytes(stored, 640, false);
        ConstantOwner owner;
        EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, owner), bytes.size()) << count;
        ASSERT_NE(owner.constant, nullptr);
        EXPECT_EQ(owner.constant->m_IndexArray[99], 99 % 5);
        EXPECT_EQ(owner.constant->m_IndexArray[154], count > 154 ? 154 % 5 : -1) << count;
        // What follows the array is read from where the stored array ends.
        EXPECT_EQ(owner.constant->m_ValueArrayDelta.size(), 5u) << count;
        EXPECT_TRUE(owner.constant->m_LoopTime) << count;
    }
}

TEST(ClipMuscleConstantTransfer, AnOwnerWithoutAConstantWritesADefaultOneAndItsSizeUnchanged)
{
    ConstantOwner empty;
    // With no constant present, 77 can reach the bytes only from this field, so finding it there
    // shows that the size is passed on and not computed.
    empty.size = 77;
    const std::vector<uint8_t> bytes = WriteToBytes(empty);
    StoredBytes expected;
    expected.U32(77);
    WriteStoredConstant(expected, StoredConstant());
    EXPECT_EQ(bytes, expected.Bytes());

    ConstantOwner read;
    ReadFromBytes<BinaryObjectReader>(bytes, read);
    ASSERT_NE(read.constant, nullptr);
    const ClipMuscleConstant& constant = *read.constant;
    EXPECT_EQ(constant.m_StopTime, 1.0f);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_LoopTime);
    for (int32_t index : constant.m_IndexArray)
        EXPECT_EQ(index, -1);
    // The records behind the pointers exist; empty arrays have no block.
    ASSERT_NE(constant.m_Clip.Get(), nullptr);
    ASSERT_NE(constant.m_Clip.Get()->m_Binding.Get(), nullptr);
    EXPECT_EQ(constant.m_Clip.Get()->m_StreamedClip.data.data(), nullptr);
    EXPECT_EQ(constant.m_ValueArrayDelta.size(), 0u);
    EXPECT_EQ(constant.m_ValueArrayDelta.data(), nullptr);
    EXPECT_TRUE(IsClipMuscleConstantConsistent(constant));
}

TEST(ClipMuscleConstantTransfer, ASecondReadKeepsTheConstantAndGivesItsArraysFreshBlocks)
{
    const std::vector<uint8_t> bytes = OwnerBytes(SampleConstant(), 640, false);
    ConstantOwner owner;
    ReadFromBytes<BinaryObjectReader>(bytes, owner);
    const ClipMuscleConstant* first = owner.constant;
    const ValueDelta* firstDeltas = first->m_ValueArrayDelta.data();
    ReadFromBytes<BinaryObjectReader>(bytes, owner);
    EXPECT_EQ(owner.constant, first);
    // The old address is only compared; the block behind it is not read again.
    EXPECT_NE(owner.constant->m_ValueArrayDelta.data(), firstDeltas);
    ExpectSampleConstant(owner);
}

TEST(ClipMuscleConstantTransfer, TypeTreeDescribesTheStoredFormAndOldLoopBlendImpliesLooping)
{
    ConstantOwner owner;
    TypeTree tree;
    BuildTypeTree(owner, tree);
    EXPECT_EQ(owner.constant, nullptr) << "the builder allocates nothing";
    const std::string dump = DumpTypeTree(tree, 3);
    // A dump line starts with its depth: the owner's fields are at 1, the constant's at 2.
    // Patterns without a line end leave the flags unchecked.
    for (const char* line : {"1 unsigned int m_MuscleClipSize 4 0x0\n", "1 ClipMuscleConstant m_MuscleClip -1 ",
                             "2 OffsetPtr m_Clip -1 0x0\n", "3 Clip data -1 0x0\n", "2 staticvector m_IndexArray -1 ",
                             "2 vector m_ValueArrayDelta -1 ", "2 bool m_HeightFromFeet 1 0x4000\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    // Data of layout version 1 loops when it blends the loop; version 2 keeps its flag.
    for (int version : {1, 2})
    {
        StoredConstant stored = SampleConstant();
        stored.loopTime = false;
        stored.loopBlend = true;
        // The version is set on the tree's node while the bytes stay the same in both rounds, so a
        // different m_LoopTime can come only from the version.
        for (size_t i = 0; i < tree.NodeCount(); ++i)
        {
            if (strcmp(TypeTreeIterator(&tree, i).Name(), "m_MuscleClip") == 0)
                tree.GetNode(i).m_Version = int16_t(version);
        }
        ConstantOwner read;
        ReadMatching(tree, OwnerBytes(stored, 640, false), read);
        ASSERT_NE(read.constant, nullptr);
        EXPECT_EQ(read.constant->m_LoopTime, version == 1) << version;
        EXPECT_EQ(read.constant->m_Clip.Get()->m_ConstantClip.data[1], 7.5f);
    }
}
} // namespace motrix
