/*
 * Checks clip evaluation against values worked out by hand or by a simple reference reader. The
 * tests build small clips from streamed, dense and constant curves, then play them through
 * EvaluateClip, which fills a whole output, and EvaluateClipCurve, which returns a single curve.
 * ClipPlayer holds the memory and output that such playback needs and returns them to its own
 * counting allocator. The last two tests cover failed allocations and the data that
 * IsClipDataConsistent has to refuse.
 */
#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/Tests/ClipTestSupport.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace motrix
{
namespace
{
using test::StreamKey;
using test::StreamWords;
using test::TestClip;

// Frames of a five-curve stream: every curve starts at 0, some curves get
// new keys at 0.5 and 1, and a last frame at 10 closes the stream.
struct FrameKeys
{
    float time;
    std::vector<StreamKey> keys;
};

// Two coefficients vary with the curve and two with the frame, so a key taken from the wrong curve
// or frame changes the result. Curve 1 in frame 1 gets 0.2, -0.4, 1.5 and 11.
StreamKey KeyFor(uint32_t curve, int frame)
{
    return {curve, 0.1f * float(curve + 1), -0.2f * float(frame + 1), 0.5f + float(curve), 10.0f * float(frame) + 1.0f};
}

// Five curves make one group of four and one left over. The keys at 0.5 and 1 touch different
// curves, so neighbours in a group run on keys of different age.
std::vector<FrameKeys> FiveCurveFrames()
{
    return {
        {0.0f, {KeyFor(0, 0), KeyFor(1, 0), KeyFor(2, 0), KeyFor(3, 0), KeyFor(4, 0)}},
        {0.5f, {KeyFor(1, 1), KeyFor(3, 1)}},
        {1.0f, {KeyFor(0, 2), KeyFor(2, 2), KeyFor(4, 2)}},
        {10.0f, {KeyFor(0, 3)}},
    };
}

StreamWords ToStream(const std::vector<FrameKeys>& frames)
{
    StreamWords stream;
    for (const FrameKeys& frame : frames)
        stream.Frame(frame.time, frame.keys);
    return stream;
}

// The value of the key in force for the curve at the time: the last frame at
// or before the time that brings one.
float Expected(const std::vector<FrameKeys>& frames, uint32_t curve, float time)
{
    // Stays 0 for a curve that has had no key yet, the same rule the evaluation follows.
    float value = 0.0f;
    for (const FrameKeys& frame : frames)
    {
        // A frame exactly at the time still counts, so its keys are already in force.
        if (frame.time > time)
            break;
        for (const StreamKey& key : frame.keys)
        {
            if (key.curve == curve)
            {
                // The cubic runs on seconds since the key's own frame. For curve 1 at 0.75, u is
                // 0.25 from the frame at 0.5 and the value is ((0.2 * 0.25 - 0.4) * 0.25 + 1.5) *
                // 0.25 + 11 = 11.353125.
                const float u = time - frame.time;
                value = ((key.c0 * u + key.c1) * u + key.c2) * u + key.c3;
            }
        }
    }
    return value;
}

struct ClipPlayer
{
    explicit ClipPlayer(const Clip& clip)
        : memory(CreateClipMemory(clip, GetClipCurveCount(clip), allocator)), output(CreateClipOutput(clip, allocator))
    {
    }
    ~ClipPlayer()
    {
        DestroyClipMemory(memory, allocator);
        DestroyClipOutput(output, allocator);
    }

    // Declared first because members are initialised in declaration order and both creations below
    // already use it.
    CountingAllocator allocator;
    ClipMemory* memory;
    ClipOutput* output;
};
} // namespace

TEST(ClipEvaluation, StreamedCurvesFourAtATimeMatchTheOneCurveReaderForwardBackwardAndRepeated)
{
    const std::vector<FrameKeys> frames = FiveCurveFrames();
    TestClip clip;
    clip.Streamed(5, ToStream(frames));
    ASSERT_TRUE(IsClipDataConsistent(clip.Get()));
    ClipPlayer whole(clip.Get());
    // A second player gives the one-curve reader a memory of its own, so neither reader can profit
    // from stream work done by the other.
    ClipPlayer single(clip.Get());
    // A frame's own time takes its keys (the value is their c3); 0.3 goes
    // back and replays from the start, then repeats without stream work.
    for (float time : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 0.3f, 0.3f, 2.0f})
    {
        EvaluateClip(clip.Get(), time, *whole.memory, *whole.output);
        for (uint32_t curve = 0; curve < 5; ++curve)
        {
            EXPECT_FLOAT_EQ(whole.output->m_Values[curve], Expected(frames, curve, time)) << time << " " << curve;
            EXPECT_FLOAT_EQ(EvaluateClipCurve(clip.Get(), time, *single.memory, curve), whole.output->m_Values[curve])
                << time << " " << curve;
        }
    }

    // Going back gives what a fresh memory gives.
    ClipPlayer fresh(clip.Get());
    // The fresh player starts at 0.75, while the other one comes back from 2. The comparison is
    // exact because both should end up with the same keys and do the same arithmetic.
    EvaluateClip(clip.Get(), 0.75f, *fresh.memory, *fresh.output);
    EvaluateClip(clip.Get(), 0.75f, *whole.memory, *whole.output);
    for (uint32_t curve = 0; curve < 5; ++curve)
        EXPECT_EQ(fresh.output->m_Values[curve], whole.output->m_Values[curve]);
}

TEST(ClipEvaluation, AStreamedCurveBeforeItsFirstKeyReadsZero)
{
    TestClip clip;
    // Curve 1 gets its first key at 0.5, so at 0.25 it has none. Curve 0 has slope 1 and value 2
    // from time 0, which gives 2.25 there.
    clip.Streamed(
        2, StreamWords().Frame(0.0f, {{0, 0, 0, 1, 2}}).Frame(0.5f, {{1, 0, 0, 0, 7}}).Frame(5.0f, {{0, 0, 0, 0, 0}}));
    ClipPlayer player(clip.Get());
    EXPECT_EQ(EvaluateClipCurve(clip.Get(), 0.25f, *player.memory, 1), 0.0f);
    EXPECT_EQ(EvaluateClipCurve(clip.Get(), 0.25f, *player.memory, 0), 2.25f);
    EXPECT_EQ(EvaluateClipCurve(clip.Get(), 0.5f, *player.memory, 1), 7.0f);
}

TEST(ClipEvaluation, DenseCurvesInterpolateBetweenFramesAndHoldBeforeTheFirstAndAfterTheLast)
{
    // Frame f of column c holds 10 f + c.
    std::vector<float> samples;
    // Samples are stored frame by frame, with the values of both columns side by side.
    for (int frame = 0; frame < 10; ++frame)
        samples.insert(samples.end(), {10.0f * float(frame), 10.0f * float(frame) + 1.0f});
    TestClip clip;
    clip.Dense(10, 2, 4.0f, 1.0f, samples);
    ASSERT_TRUE(IsClipDataConsistent(clip.Get()));
    ClipPlayer player(clip.Get());
    // Ten frames at rate 4 from time 1 end at 1 + 9 / 4 = 3.25, so 4 and 100 hold the last frame.
    // At 1.375 the position is 0.375 * 4 = 1.5, halfway between 10 and 20. The time of -1e30 gives
    // a frame position far beyond the integer range and must still hold the first frame.
    struct Case
    {
        float time;
        float column0;
    } cases[] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.375f, 15.0f}, {4.0f, 90.0f}, {100.0f, 90.0f}, {-1e30f, 0.0f}};
    for (const Case& c : cases)
    {
        EvaluateClip(clip.Get(), c.time, *player.memory, *player.output);
        EXPECT_FLOAT_EQ(player.output->m_Values[0], c.column0) << c.time;
        EXPECT_FLOAT_EQ(player.output->m_Values[1], c.column0 + 1.0f) << c.time;
        EXPECT_FLOAT_EQ(EvaluateClipCurve(clip.Get(), c.time, *player.memory, 1), c.column0 + 1.0f) << c.time;
    }
}

TEST(ClipEvaluation, OutputsFollowCurveOrderStreamedDenseConstant)
{
    TestClip clip;
    clip.Streamed(1, StreamWords().Frame(0.0f, {{0, 0, 0, 1, 5}}).Frame(9.0f, {{0, 0, 0, 0, 0}}))
        .Dense(2, 1, 1.0f, 0.0f, {20.0f, 30.0f})
        .Constants({-1.0f, -2.0f});
    ASSERT_EQ(GetClipCurveCount(clip.Get()), 4u);
    ClipPlayer player(clip.Get());
    EvaluateClip(clip.Get(), 0.5f, *player.memory, *player.output);
    // At 0.5 the streamed curve gives 0.5 + 5, the dense one lies midway between 20 and 30, and
    // the two constants follow unchanged.
    EXPECT_EQ(std::vector<float>(player.output->m_Values, player.output->m_Values + 4),
              (std::vector<float>{5.5f, 25.0f, -1.0f, -2.0f}));
    // Curve 3 is the second constant, after one streamed and one dense curve.
    EXPECT_EQ(EvaluateClipCurve(clip.Get(), 0.5f, *player.memory, 3), -2.0f);

    // Without streamed and dense curves the constants start the output.
    TestClip constants;
    constants.Constants({4.0f, 8.0f});
    ClipPlayer constantPlayer(constants.Get());
    EvaluateClip(constants.Get(), 3.0f, *constantPlayer.memory, *constantPlayer.output);
    EXPECT_EQ(constantPlayer.output->m_Values[0], 4.0f);
    EXPECT_EQ(constantPlayer.output->m_Values[1], 8.0f);
}

TEST(ClipEvaluation, MemoryAndOutputGiveBackWhatTheyTookAndFailWithoutLeaks)
{
    TestClip clip;
    clip.Streamed(5, ToStream(FiveCurveFrames())).Constants({1.0f});
    CountingAllocator allocator;
    ClipMemory* memory = CreateClipMemory(clip.Get(), GetClipCurveCount(clip.Get()), allocator);
    ClipOutput* output = CreateClipOutput(clip.Get(), allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(memory->m_ConstantCount, 1u);
    // The output has to read zero before any evaluation has written to it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(output->m_Values[i], 0.0f);
    DestroyClipMemory(memory, allocator);
    DestroyClipOutput(output, allocator);
    // Destroying a null memory must be accepted and leave the count of live allocations unchanged.
    DestroyClipMemory(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // The second allocation of each fails: the record taken is given back.
    for (int failing = 0; failing < 2; ++failing)
    {
        allocator.FailAfter(failing);
        EXPECT_EQ(CreateClipMemory(clip.Get(), 6, allocator), nullptr) << failing;
        // Set again because the creation above has already used up the countdown.
        allocator.FailAfter(failing);
        EXPECT_EQ(CreateClipOutput(clip.Get(), allocator), nullptr) << failing;
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(ClipEvaluation, DataConsistencyRefusesWhatEvaluationWouldReadOutsideItsData)
{
    // Names curves 0 and 1 with three keys in total; the cases below either use it as it is or
    // damage it.
    const StreamWords good =
        StreamWords().Frame(0.0f, {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 2}}).Frame(3.0f, {{1, 0, 0, 0, 0}});
    struct Case
    {
        const char* name;
        bool consistent;
        // A plain function pointer suffices, as none of the lambdas captures anything; the clip
        // and the stream come in as arguments.
        void (*shape)(TestClip&, const StreamWords&);
    } cases[] = {
        {"valid", true,
         [](TestClip& c, const StreamWords& s) {
             c.Streamed(2, s).Dense(2, 1, 1, 0, {1, 2});
         }},
        {"key of a curve past S", false, [](TestClip& c, const StreamWords& s) { c.Streamed(1, s); }},
        {"frame past the stream's end", false,
         [](TestClip& c, const StreamWords& s) {
             std::vector<uint32_t> words = s.Words();
             // Dropping one word leaves the last key incomplete although its frame still announces
             // it.
             words.pop_back();
             c.Fill(c.Get().m_StreamedClip.data, words);
             // Filling the words directly bypasses Streamed, so the curve count has to be set by
             // hand.
             c.Get().m_StreamedClip.curveCount = 2;
         }},
        {"key count past the end", false,
         [](TestClip& c, const StreamWords&) {
             // The frame announces 0xFFFFFFFF keys but only five words follow. Five words times
             // that count does not fit in 32 bits, so the case also covers a size that would wrap
             // round.
             c.Fill(c.Get().m_StreamedClip.data, std::vector<uint32_t>{0, 0xFFFFFFFFu, 0, 0, 0, 0, 0});
             c.Get().m_StreamedClip.curveCount = 1;
         }},
        {"more streamed curves than keys", false, [](TestClip& c, const StreamWords& s) { c.Streamed(4, s); }},
        {"samples not frames x curves", false,
         [](TestClip& c, const StreamWords&) {
             // Two frames of two curves need four samples, and three are given.
             c.Dense(2, 2, 1, 0, {1, 2, 3});
         }},
        {"dense curves without frames", false, [](TestClip& c, const StreamWords&) { c.Dense(0, 2, 1, 0, {}); }},
        {"negative frame count", false, [](TestClip& c, const StreamWords&) { c.Dense(-1, 0, 1, 0, {}); }},
        {"binding longer than the curves", false,
         [](TestClip& c, const StreamWords&) {
             c.Constants({1.0f});
             // The binding describes two values while the clip has a single constant curve.
             ValueArrayConstant* binding = CreateValueArrayConstant(kFloatType, 2, c.Arena());
             c.Get().m_Binding.Set(binding);
         }},
    };
    for (const Case& c : cases)
    {
        // Each case shapes a new clip, so no damage carries over to the next.
        TestClip clip;
        c.shape(clip, good);
        EXPECT_EQ(IsClipDataConsistent(clip.Get()), c.consistent) << c.name;
    }
}
} // namespace motrix
