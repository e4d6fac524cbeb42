/*
 * Checks blend trees at three levels: the weight functions on hand-built child data, whole trees
 * evaluated into a list of leaves, and the creation and freeing of the evaluation records. The
 * fixture builds its constants in an arena and takes output and workspace from a counting
 * allocator. All evaluations of one fixture test share that output and workspace, so leftovers of
 * an earlier evaluation are part of what is tested. A test sets parameter values, evaluates, then
 * reads the leaves and the duration.
 */
#include "Runtime/Motrix/Controller/BlendTree.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace motrix
{
namespace
{
// The angle from direction (1, 0) to direction (0, 1), for the pair table of the directional test.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Parameters, their values and the blend tree records of one evaluation.
class BlendTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = m_Build.New<ControllerConstant>();
        m_Build.Parameters(*m_Constant,
                           {{"Speed", kFloatType}, {"A", kFloatType}, {"B", kFloatType}, {"C", kFloatType}},
                           {0.0f, 0.0f, 0.0f, 0.0f});
        // The input reads the constant's own default values, so SetValue changes what the next
        // Evaluate sees.
        m_Input.m_ValueConstant = m_Constant->m_Values.Get();
        m_Input.m_Values = m_Constant->m_DefaultValues.Get();
        // Room for eight leaves and, in the workspace, eight nodes; the largest tree in these
        // tests has five nodes.
        m_Output = CreateBlendTreeOutput(8, m_Allocator);
        m_Workspace = CreateBlendTreeWorkspace(8, m_Allocator);
    }
    void TearDown() override
    {
        DestroyBlendTreeOutput(m_Output, m_Allocator);
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        // Counts only what came through m_Allocator. A test that allocates from it, as the
        // duration test does for its clips, has to free that before its body ends.
        EXPECT_EQ(m_Allocator.Live(), 0);
    }

    // Speed, A, B and C are floats 0 to 3.
    void SetValue(uint32_t index, float value) { m_Constant->m_DefaultValues.Get()->m_FloatValues[index] = value; }

    void Evaluate(const BlendTreeConstant& tree, const AnimationSetConstant* clips = nullptr)
    {
        EvaluateBlendTree(tree, m_Input, *m_Output, *m_Workspace, clips);
    }

    // (clip, weight, ordinal) of the filled entries, up to the first empty one.
    std::vector<std::vector<float>> Leaves() const
    {
        std::vector<std::vector<float>> leaves;
        // The capacity is tested before the entry is read, so a completely filled output ends the
        // loop as well.
        for (uint32_t i = 0; i < m_Output->m_LeafCapacity && m_Output->m_Leaves[i].m_ClipID != kNoClipID; ++i)
        {
            const BlendTreeLeafOutput& leaf = m_Output->m_Leaves[i];
            leaves.push_back({float(leaf.m_ClipID), leaf.m_Weight, float(leaf.m_LeafOrdinal)});
        }
        return leaves;
    }

    // Declared ahead of m_Build, which is constructed from it: members are initialised in
    // declaration order and destroyed in reverse.
    memory::ChainedAllocator m_Arena{4096};
    test::ConstantBuilder m_Build{m_Arena};
    ControllerConstant* m_Constant = nullptr;
    CountingAllocator m_Allocator;
    BlendTreeInput m_Input{};
    BlendTreeOutput* m_Output = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
};

// Compares as many entries as expected holds. The array must have at least that many, and entries
// beyond them go unchecked.
void ExpectWeights(const float* weights, const std::vector<float>& expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(weights[i], expected[i], 1e-5f) << what << ", child " << i;
}

Blend2dDataConstant* Positions(test::ConstantBuilder& build, std::initializer_list<float2> positions)
{
    Blend2dDataConstant* data = build.New<Blend2dDataConstant>();
    build.Fill(data->m_ChildPositionArray, positions);
    return data;
}

// Every child the neighbour of every other one.
void AllNeighbors(test::ConstantBuilder& build, memory::ChainedAllocator& arena, Blend2dDataConstant& data,
                  uint32_t count)
{
    memory::NewRecordArray(data.m_ChildNeighborListArray, count, arena);
    for (uint32_t i = 0; i < count; ++i)
    {
        OffsetArray<uint32_t>& neighbors = data.m_ChildNeighborListArray[i].m_NeighborArray;
        memory::NewRecordArray(neighbors, count - 1, arena);
        // k moves on only when a neighbour is stored, which closes the gap at i. With three
        // children, child 1 gets {0, 2}.
        for (uint32_t j = 0, k = 0; j < count; ++j)
        {
            if (j != i)
                neighbors[k++] = j;
        }
    }
    (void)build;
}
} // namespace

// At 0.25 between thresholds 0 and 1 the shares are 0.75 and 0.25, and outside the range the
// nearest end child takes 1. Where two thresholds are both 1, x = 1 gives each of them full
// weight, a sum of 2 that is not scaled back. A lone child gets 1 wherever x lies.
TEST(BlendTreeWeights, OneDimensionalWeightsFollowTheThresholdsAndAreNotNormalised)
{
    memory::ChainedAllocator arena(1024);
    test::ConstantBuilder build(arena);
    struct Case
    {
        std::initializer_list<float> thresholds;
        float x;
        std::vector<float> weights;
    } cases[] = {
        {{0.0f, 1.0f, 2.0f}, 0.25f, {0.75f, 0.25f, 0.0f}},
        {{0.0f, 1.0f, 2.0f}, -5.0f, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f, 2.0f}, 7.0f, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.0f, 1.0f, 2.0f}, 1.0f, {0.0f, 1.0f, 1.0f, 0.0f}},
        {{0.5f}, 3.0f, {1.0f}},
    };
    for (const Case& c : cases)
    {
        Blend1dDataConstant* data = build.New<Blend1dDataConstant>();
        build.Fill(data->m_ChildThresholdArray, c.thresholds);
        // Sized for the longest case, which has four thresholds.
        float weights[4];
        Blend1dWeights(*data, data->m_ChildThresholdArray.size(), c.x, weights);
        ExpectWeights(weights, c.weights, "1D");
    }
}

// The point splits into shares of the two directions around it, and a centre child gets what is
// left of 1. (0.25, 0.25) is 0.25 of (1, 0) plus 0.25 of (0, 1) and leaves 0.5, while (0.5, 0.5)
// leaves nothing. With two children at the origin all weights are 0, even for a point exactly on
// the third child. At the origin without a centre, the children share evenly.
TEST(BlendTreeWeights, SimpleDirectionalSharesBetweenTheNeighbouringDirectionsAndTheCentre)
{
    memory::ChainedAllocator arena(1024);
    test::ConstantBuilder build(arena);
    struct Case
    {
        const char* what;
        std::initializer_list<float2> positions;
        float2 p;
        std::vector<float> weights;
    } cases[] = {
        {"between the two directions, none to the centre", {{0, 0}, {1, 0}, {0, 1}}, {0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}},
        {"inside the triangle", {{0, 0}, {1, 0}, {0, 1}}, {0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}},
        {"on one direction", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"two centres", {{0, 0}, {0, 0}, {1, 0}}, {1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"the origin without a centre", {{1, 0}, {0, 1}, {-1, 0}}, {0.0f, 0.0f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {"the origin with a centre", {{1, 0}, {0, 0}, {-1, 0}}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"one child", {{1, 0}}, {-3.0f, 2.0f}, {1.0f}},
    };
    for (const Case& c : cases)
    {
        Blend2dDataConstant* data = Positions(build, c.positions);
        float weights[4];
        Blend2dSimpleDirectionalWeights(*data, data->m_ChildPositionArray.size(), c.p.x, c.p.y, weights);
        ExpectWeights(weights, c.weights, c.what);
    }
}

TEST(BlendTreeWeights, FreeformCartesianWeightsFallOffTowardsEachNeighbour)
{
    memory::ChainedAllocator arena(1024);
    test::ConstantBuilder build(arena);
    const float2 positions[3] = {{0, 0}, {1, 0}, {0, 1}};
    Blend2dDataConstant* data = Positions(build, {positions[0], positions[1], positions[2]});
    // Pair (i, j): the vector from child i to child j and its inverse squared length.
    memory::NewRecordArray(data->m_ChildPairVectorArray, 9, arena);
    memory::NewRecordArray(data->m_ChildPairAvgMagInvArray, 9, arena);
    for (uint32_t i = 0; i < 3; ++i)
    {
        for (uint32_t j = 0; j < 3; ++j)
        {
            const float2 v{positions[j].x - positions[i].x, positions[j].y - positions[i].y};
            // One entry per ordered pair, the first child running fastest. Pair (1, 2) is at 1 + 3
            // * 2 = 7 and holds (-1, 1); its squared length is 2, so the inverse is 0.5.
            data->m_ChildPairVectorArray[i + 3 * j] = v;
            // A child paired with itself has length 0, so the diagonal is set to 0 instead of
            // dividing by it.
            data->m_ChildPairAvgMagInvArray[i + 3 * j] = i == j ? 0.0f : 1.0f / (v.x * v.x + v.y * v.y);
        }
    }
    AllNeighbors(build, arena, *data, 3);
    float weights[3];
    // Two scratch floats per child, the same ratio as the 4 for two children in the directional
    // test.
    float scratch[6];
    Blend2dFreeformCartesianWeights(*data, 3, 0.0f, 0.0f, weights, scratch);
    ExpectWeights(weights, {1.0f, 0.0f, 0.0f}, "on the first child");
    // The point is midway on the line between the first two children, and the third gets nothing
    // although it is a neighbour of both.
    Blend2dFreeformCartesianWeights(*data, 3, 0.5f, 0.0f, weights, scratch);
    ExpectWeights(weights, {0.5f, 0.5f, 0.0f}, "halfway to the second");
}

// The pair index is i + 2 * j, so entry 1 is pair (1, 0) with -kHalfPi and entry 2 is pair (0, 1)
// with +kHalfPi. The point (2, 0) gives the first child everything although it is twice as long as
// that child's position. (0.7, 0.7) is 45 degrees from both, which gives equal halves. The origin
// has no direction, and the children share evenly there.
TEST(BlendTreeWeights, FreeformDirectionalWeightsCompareAnglesAndMagnitudes)
{
    memory::ChainedAllocator arena(1024);
    test::ConstantBuilder build(arena);
    Blend2dDataConstant* data = Positions(build, {{1, 0}, {0, 1}});
    build.Fill(data->m_ChildMagnitudeArray, {1.0f, 1.0f});
    // Pair (i, j): the angle from child i to child j, no magnitude difference, average magnitude 1.
    build.Fill(data->m_ChildPairVectorArray, {{0, 0}, {-kHalfPi, 0}, {kHalfPi, 0}, {0, 0}});
    build.Fill(data->m_ChildPairAvgMagInvArray, {0.0f, 1.0f, 1.0f, 0.0f});
    AllNeighbors(build, arena, *data, 2);
    float weights[2];
    float scratch[4];
    struct Case
    {
        const char* what;
        float2 p;
        std::vector<float> weights;
    } cases[] = {
        {"on the first direction", {2.0f, 0.0f}, {1.0f, 0.0f}},
        {"between the directions", {0.7f, 0.7f}, {0.5f, 0.5f}},
        {"at the origin nothing decides", {0.0f, 0.0f}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        Blend2dFreeformDirectionalWeights(*data, 2, c.p.x, c.p.y, weights, scratch);
        ExpectWeights(weights, c.weights, c.what);
    }
}

// 0.8 + 0.6 = 1.4 is above 1, so the normalised case divides by it. Adding -0.5 brings the sum to
// 0.9, which leaves 0.8 and 0.6 unscaled, and the negative child itself gets no weight. In the
// last case only A contributes, and 0.8 is not scaled up to 1.
TEST_F(BlendTreeTest, DirectWeightsAreTheParametersNormalisedOnlyAboveOne)
{
    SetValue(1, 0.8f);
    SetValue(2, 0.6f);
    SetValue(3, -0.5f);
    struct Case
    {
        const char* what;
        BlendTreeNodeConstant* node;
        std::vector<float> weights;
    } cases[] = {
        {"normalised", m_Build.Direct({1, 2}, {"A", "B"}, true), {0.8f / 1.4f, 0.6f / 1.4f}},
        {"not normalised", m_Build.Direct({1, 2}, {"A", "B"}, false), {0.8f, 0.6f}},
        {"a negative value counts in the sum", m_Build.Direct({1, 2, 3}, {"A", "B", "C"}, true), {0.8f, 0.6f, 0.0f}},
        {"no parameter or a missing one", m_Build.Direct({1, 2, 3}, {"A", nullptr, "Missing"}, true), {0.8f, 0, 0}},
    };
    // The Direct node is node 0 and the leaves follow from index 1, as the child lists {1, 2} and
    // {1, 2, 3} require. Child i plays clip i.
    for (const Case& c : cases)
    {
        std::vector<BlendTreeNodeConstant*> nodes = {c.node};
        for (size_t i = 0; i < c.weights.size(); ++i)
            nodes.push_back(m_Build.Leaf(uint32_t(i)));
        BlendTreeConstant* tree = m_Build.New<BlendTreeConstant>();
        memory::NewRecordArray(tree->m_NodeArray, uint32_t(nodes.size()), m_Arena);
        for (size_t i = 0; i < nodes.size(); ++i)
            tree->m_NodeArray[uint32_t(i)].Set(nodes[i]);
        Evaluate(*tree);
        // A child without weight has no entry in Leaves(), so it has to read as 0 from the start.
        // The clip ID is the index here, which works because the IDs run from 0 without gaps.
        std::vector<float> weights(c.weights.size(), 0.0f);
        for (const std::vector<float>& leaf : Leaves())
            weights[size_t(leaf[0])] = leaf[1];
        ExpectWeights(weights.data(), c.weights, c.what);
    }
    EXPECT_NEAR(0.8f / 1.4f, 0.5714286f, 1e-6f);
}

TEST_F(BlendTreeTest, LeavesWithoutWeightTakeAnOrdinalButNoEntry)
{
    // Thresholds 0, 1, 2 at 1.75: the first leaf has no weight.
    SetValue(0, 1.75f);
    BlendTreeConstant* tree = m_Build.Tree(
        {m_Build.Blend1d("Speed", {1, 2, 3}, {0.0f, 1.0f, 2.0f}), m_Build.Leaf(7), m_Build.Leaf(8), m_Build.Leaf(9)});
    Evaluate(*tree);
    // 1.75 is three quarters of the way from 1 to 2, hence 0.25 and 0.75. Clip 7 uses up ordinal
    // 0, so clips 8 and 9 carry ordinals 1 and 2 while filling entries 0 and 1. Exact comparison
    // is possible because these fractions have exact float values.
    EXPECT_EQ(Leaves(), (std::vector<std::vector<float>>{{8, 0.25f, 1}, {9, 0.75f, 2}}));
    EXPECT_EQ(m_Output->m_Leaves[2].m_ClipID, kNoClipID);

    // Weights multiply down the tree: a 1D node below the root's second child.
    SetValue(0, 0.5f);
    BlendTreeConstant* nested =
        m_Build.Tree({m_Build.Blend1d("Speed", {1, 2}, {0.0f, 1.0f}), m_Build.Leaf(0),
                      m_Build.Blend1d("Speed", {3, 4}, {0.0f, 2.0f}), m_Build.Leaf(1), m_Build.Leaf(2)});
    Evaluate(*nested);
    // At 0.5 the root gives each child 0.5. The inner node spans 0 to 2 and splits 0.75 to 0.25,
    // so its leaves end up with 0.5 * 0.75 = 0.375 and 0.5 * 0.25 = 0.125.
    EXPECT_EQ(Leaves(), (std::vector<std::vector<float>>{{0, 0.5f, 0}, {1, 0.375f, 1}, {2, 0.125f, 2}}));
}

TEST_F(BlendTreeTest, TheDurationIsTheWeightedClipLengthOverTheWeightSum)
{
    // Clips 0 and 1 are 2 and 4 seconds long.
    ClipMuscleConstant lengths[2];
    lengths[0].m_StopTime = 2.0f;
    // A start other than 0 shows that the length is stop minus start, here 5 - 1 = 4.
    lengths[1].m_StartTime = 1.0f;
    lengths[1].m_StopTime = 5.0f;
    AnimationSetConstant* clips = CreateAnimationSetConstant(2, 1, 0, m_Allocator);
    clips->m_Clips[0].m_MuscleConstant = &lengths[0];
    clips->m_Clips[1].m_MuscleConstant = &lengths[1];

    SetValue(1, 0.25f);
    SetValue(2, 0.25f);
    BlendTreeConstant* quarters =
        m_Build.Tree({m_Build.Direct({1, 2}, {"A", "B"}, false), m_Build.Leaf(0), m_Build.Leaf(1)});
    Evaluate(*quarters, clips);
    // (0.25 * 2 + 0.25 * 4) / 0.5 = 3. Without the division by the weight sum it would be 1.5.
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 3.0f);

    // A leaf's duration scales its clip and gives its time scale; 0 adds nothing and plays at 1.
    BlendTreeNodeConstant* slow = m_Build.Leaf(1, 2.0f);
    slow->m_Mirror = true;
    slow->m_CycleOffset = 0.25f;
    Evaluate(*m_Build.Tree({slow}), clips);
    // The clip's 4 seconds times the leaf's 2 give 8, and the time scale is 1 / 2. The tree is a
    // single leaf, so no blend node is involved.
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 8.0f);
    EXPECT_EQ(m_Output->m_Leaves[0].m_TimeScale, 0.5f);
    EXPECT_TRUE(m_Output->m_Leaves[0].m_Mirror);
    EXPECT_EQ(m_Output->m_Leaves[0].m_CycleOffset, 0.25f);
    Evaluate(*m_Build.Tree({m_Build.Leaf(1, 0.0f)}), clips);
    EXPECT_EQ(m_Output->m_Duration, 0.0f);
    EXPECT_EQ(m_Output->m_Leaves[0].m_TimeScale, 1.0f);

    // No weight at all, no nodes, or a clip the table does not hold.
    SetValue(1, 0.0f);
    SetValue(2, 0.0f);
    // With a weight sum of 0 there is nothing to divide by, and the duration is 1. A tree without
    // nodes gives the same.
    Evaluate(*quarters, clips);
    EXPECT_EQ(m_Output->m_Duration, 1.0f);
    EXPECT_TRUE(Leaves().empty());
    Evaluate(*m_Build.Tree({}), clips);
    EXPECT_EQ(m_Output->m_Duration, 1.0f);
    Evaluate(*m_Build.Tree({m_Build.Leaf(5)}), clips);
    // The set holds clips 0 and 1 only. Leaf 5 adds no length, and the result is 0, unlike the 1
    // of a tree without any weight.
    EXPECT_EQ(m_Output->m_Duration, 0.0f);
    // The set came from m_Allocator and has to be gone before TearDown counts.
    DestroyAnimationSetConstant(clips, m_Allocator);
}

TEST_F(BlendTreeTest, AMissingParameterGivesTheChildrenNoWeight)
{
    // The workspace still holds the child weights of the evaluation before.
    SetValue(0, 0.5f);
    BlendTreeConstant* known =
        m_Build.Tree({m_Build.Blend1d("Speed", {1, 2}, {0.0f, 1.0f}), m_Build.Leaf(0), m_Build.Leaf(1)});
    Evaluate(*known);
    // Both children must have had weight here, or the next evaluation would show nothing about
    // leftovers in the workspace.
    ASSERT_EQ(Leaves().size(), 2u);
    BlendTreeConstant* missing =
        m_Build.Tree({m_Build.Blend1d("Missing", {1, 2}, {0.0f, 1.0f}), m_Build.Leaf(0), m_Build.Leaf(1)});
    // The tree has the same shape as the one before, so reading stale child weights would bring
    // back both leaves.
    Evaluate(*missing);
    EXPECT_TRUE(Leaves().empty());
    EXPECT_EQ(m_Output->m_Duration, 1.0f);

    BlendTreeNodeConstant* unknownType = m_Build.Blend1d("Speed", {1}, {0.0f});
    // No blend type in use has this value. The outcome matches a missing parameter: the child gets
    // no weight and the leaf list stays empty.
    unknownType->m_BlendType = 9;
    Evaluate(*m_Build.Tree({unknownType, m_Build.Leaf(0)}));
    EXPECT_TRUE(Leaves().empty());
}

// New records have to be usable before any evaluation: leaves start at weight 0 and time scale 1,
// and the workspace is zeroed. The second half lets allocations fail at different points and
// checks that nothing stays behind.
TEST(BlendTreeRecords, StartEmptyAndGiveBackEverything)
{
    CountingAllocator allocator;
    BlendTreeInput* input = CreateBlendTreeInput(allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_Values, nullptr);
    BlendTreeOutput* output = CreateBlendTreeOutput(3, allocator);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_LeafCapacity, 3u);
    EXPECT_EQ(output->m_Leaves[2].m_TimeScale, 1.0f);
    EXPECT_EQ(output->m_Leaves[2].m_Weight, 0.0f);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(4, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_NodeWeights[3], 0.0f);
    // The last scratch float of a workspace for four, which has two for each.
    EXPECT_EQ(workspace->m_ChildScratch[7], 0.0f);
    DestroyBlendTreeInput(input, allocator);
    DestroyBlendTreeOutput(output, allocator);
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // The workspace has to fail for each of the four limits, while the output is expected to fail
    // only for 0 and 1. From 2 on, -1 turns the failing off so that the output can be made. Live()
    // returning to 0 shows that blocks obtained before the failure were given back.
    for (int failing = 0; failing < 4; ++failing)
    {
        allocator.FailAfter(failing);
        EXPECT_EQ(CreateBlendTreeWorkspace(4, allocator), nullptr);
        allocator.FailAfter(failing < 2 ? failing : -1);
        BlendTreeOutput* partial = CreateBlendTreeOutput(2, allocator);
        EXPECT_EQ(partial == nullptr, failing < 2);
        // Null in the failing rounds, so this also covers destroying an output that was never
        // made.
        DestroyBlendTreeOutput(partial, allocator);
        EXPECT_EQ(allocator.Live(), 0) << failing;
    }
}
} // namespace motrix
