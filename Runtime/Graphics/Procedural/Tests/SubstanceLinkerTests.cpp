/*
 * Checks how substances are packed by running a colour package through the linker. One test pushes
 * an assembly, shuffles a single output and reads the linked package back; the others make
 * materials, put copies of their data in a LinkList and hand those to PackSubstances, then look at
 * the handles, flags and UIDs it leaves there. The push and link counters keep running between
 * packs, so tests compare readings taken before and after. In those tests the SubstanceSystemScope
 * is declared first, so it outlives the list.
 */
#include "Runtime/Graphics/Procedural/SubstanceLinker.h"
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using SubstanceLinkerTest = ProceduralTest;

// Copies of materials' data as the link list holds them; deleted with the test.
class LinkList
{
public:
    ~LinkList()
    {
        for (SubstanceData* copy : m_Copies)
            SubstanceData::DeleteCopy(copy);
    }
    // The inputs and outputs are collected first because the copy is taken from the material's
    // data as it stands at that moment. The returned reference stays good across later calls:
    // growing the vector moves only the pointers, not the copies they point to.
    SubstanceData& Add(ProceduralMaterial& material)
    {
        material.CollectInputsAndOutputs();
        m_Copies.push_back(SubstanceData::NewCopy(material.GetData()));
        return *m_Copies.back();
    }
    std::vector<SubstanceData*>& Copies() { return m_Copies; }

private:
    std::vector<SubstanceData*> m_Copies;
};

// The defined output of linked data that the output's linked UID names.
ProceduralShuffle DefinedShuffle(const SubstanceOutput& output, int textureFormat, int usageMode, bool inverted)
{
    ProceduralLinkerContext* context = nullptr;
    ProceduralLinkerHandle* linker = nullptr;
    const std::vector<uint8_t> assembly = ColorPackageAssembly();
    EXPECT_EQ(ProceduralLinkerCreateContext(&context, kProceduralLinkerVersion, 27), 0);
    EXPECT_EQ(ProceduralLinkerCreateHandle(&linker, context), 0);
    EXPECT_EQ(ProceduralLinkerPushAssembly(linker, assembly.data(), uint32_t(assembly.size())), 0);
    // The output is edited and shuffled in a local copy, so one caller's output can serve a whole
    // table of cases.
    std::vector<SubstanceOutput> outputs{output};
    outputs[0].textureFormat = textureFormat;
    outputs[0].usageMode = usageMode;
    outputs[0].alphaInverted = inverted ? 1 : 0;
    std::vector<SubstanceInput> inputs;
    EXPECT_EQ(ShuffleOutputs(linker, outputs, inputs), 0);
    const uint8_t* linked = nullptr;
    size_t size = 0;
    EXPECT_EQ(ProceduralLinkerLink(linker, &linked, &size), 0);
    // The linked bytes are borrowed, since nothing here frees them, so the package is read out
    // before the linker handle is released.
    ProceduralPackage package;
    EXPECT_TRUE(ReadProceduralPackage(linked, size, package));
    ProceduralLinkerReleaseHandle(linker);
    ProceduralLinkerReleaseContext(context);
    EXPECT_EQ(outputs[0].preShuffleUID, 20u);
    for (const ProceduralPackageOutput& defined : package.outputs)
    {
        // The linked UID is read after ShuffleOutputs has run; preShuffleUID holds the 20 that the
        // output came in with.
        if (defined.uid == outputs[0].GetLinkedUID())
            return defined.shuffle;
    }
    ADD_FAILURE() << "no defined output";
    return ProceduralShuffle();
}
} // namespace

TEST_F(SubstanceLinkerTest, ChannelLayoutsFollowUsageAndMemoryOrder)
{
    SubstanceOutput output;
    output.SetPackageUID(20);
    output.SetLinkedUID(20);
    struct Expected
    {
        uint32_t channel;
        float first;
        float second;
    };
    struct Case
    {
        const char* what;
        int format;
        int usage;
        bool inverted;
        Expected channels[4];
        uint32_t rangesUsed;
    };
    // Each row gives, for the four slots in memory order, the source channel and the pair first,
    // second. Where rangesUsed is 0 the pairs stay 0, 0. Otherwise a slot that keeps its direction
    // has 0, 1 and a reversed one has 1, 0, as the alpha slot of the last row shows.
    const Case cases[] = {
        {"ARGB lists alpha first", kTexFormatARGB32, 0, false, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0},
        {"RGBA", kTexFormatRGBA32, 0, false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, 0},
        {"normal map", kTexFormatRGBA32, 4, false, {{0, 0, 1}, {1, 1, 0}, {2, 0, 1}, {3, 0, 1}}, 1},
        {"packed normal map", kTexFormatRGBA32, 3, false, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 1}}, 1},
        {"inverted alpha", kTexFormatRGBA32, 0, true, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        const ProceduralShuffle shuffle = DefinedShuffle(output, c.format, c.usage, c.inverted);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(shuffle.channels[i].sourceUID, 20u) << c.what;
            EXPECT_EQ(shuffle.channels[i].sourceChannel, c.channels[i].channel) << c.what << " " << i;
            EXPECT_EQ(shuffle.channels[i].first, c.channels[i].first) << c.what << " " << i;
            EXPECT_EQ(shuffle.channels[i].second, c.channels[i].second) << c.what << " " << i;
        }
        EXPECT_EQ(shuffle.rangesUsed, c.rangesUsed) << c.what;
    }
}

TEST_F(SubstanceLinkerTest, MaterialsOfOneNamePushTheAssemblyTwice)
{
    SubstanceSystemScope system;
    struct Case
    {
        const char* second;
        uint64_t pushes;
    };
    // Two materials called Same need two pushes of the assembly within one batch, while Same and
    // Other share a single push.
    for (const Case& c : {Case{"Same", 2}, Case{"Other", 1}})
    {
        LinkList list;
        SubstanceData& first = list.Add(MakeMaterial("Same"));
        SubstanceData& second = list.Add(MakeMaterial(c.second));
        const uint64_t before = ProceduralLinkerPushCount();
        PackSubstances(list.Copies());
        EXPECT_EQ(ProceduralLinkerPushCount() - before, c.pushes) << c.second;
        // These must be assertions, because a copy that failed to pack has a null handle and the
        // checks below dereference it.
        ASSERT_FALSE(first.HasFlag(kSubstanceFailed));
        ASSERT_FALSE(second.HasFlag(kSubstanceFailed));
        EXPECT_EQ(first.handle, second.handle) << "one handle per batch";
        EXPECT_TRUE(first.HasFlag(kSubstanceHoldsUse));
        // Both copies hold the one handle, so each of its counts is 2.
        EXPECT_EQ(first.handle->useCount.load(), 2);
        EXPECT_EQ(first.handle->refCount.load(), 2);
        EXPECT_EQ(first.inputs[0].kitIndex, 0);
        EXPECT_FALSE(Package().pushed) << "the push marks last one call";
        if (c.pushes == 2)
        {
            EXPECT_NE(second.inputs[0].linkedUID, 10u) << "the second push's UIDs were renamed";
            EXPECT_EQ(second.inputs[0].kitIndex, 1);
        }
    }
}

TEST_F(SubstanceLinkerTest, KeptLinkedDataIsLinkedOnce)
{
    SubstanceSystemScope system;
    for (int run = 0; run < 2; ++run)
    {
        LinkList list;
        ProceduralMaterial& material = MakeMaterial("Kept");
        // The flag is set before Add so that the copy carries it too. On the second run a new
        // material of the same name finds the data kept by the first, and the link counter does
        // not move.
        material.GetData().flags |= kSubstanceKeepLinkedData;
        SubstanceData& copy = list.Add(material);
        const uint64_t before = ProceduralLinkerLinkCount();
        PackSubstances(list.Copies());
        ASSERT_FALSE(copy.HasFlag(kSubstanceFailed));
        EXPECT_EQ(ProceduralLinkerLinkCount() - before, run == 0 ? 1u : 0u) << run;
        EXPECT_EQ(copy.handle->dataNotOwned, 1);
        EXPECT_EQ(copy.handle->linkedData, Package().GetLinkedData("Kept"));
    }
}

TEST_F(SubstanceLinkerTest, FailuresMarkOnlyTheirCopy)
{
    SubstanceSystemScope system;
    LinkList list;
    SubstanceData& good = list.Add(MakeMaterial("Good"));
    ProceduralMaterial& broken = MakeMaterial("Broken");
    // The changed UID goes into the material before it is copied. Its pack then fails at the input
    // description, while Good, packed in the same call, keeps its result.
    broken.GetData().inputs[0].packageUID = 77;
    SubstanceData& badInput = list.Add(broken);
    LogCapture log;
    PackSubstances(list.Copies());
    EXPECT_FALSE(good.HasFlag(kSubstanceFailed));
    EXPECT_TRUE(badInput.HasFlag(kSubstanceFailed));
    EXPECT_EQ(badInput.handle, nullptr);
    EXPECT_TRUE(log.Contains("Failed to pack substances (SubstanceInputDesc)"));
}
