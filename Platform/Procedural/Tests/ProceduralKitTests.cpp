/*
 * Checks the package format, the linker and the render handle by driving one tiny package through
 * them. ColorPackage builds it with a single colour input filling a single 4x2 output, so the
 * rendered bytes can be worked out by hand. The linker test runs the whole path, from push,
 * define, select and link to a handle whose Start hands images to Deliver. Outputs have to be
 * pushed before Start, and the test frees the delivered pixels.
 */
#include "Platform/Procedural/ProceduralKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
ProceduralPackage ColorPackage()
{
    ProceduralPackage package;
    ProceduralPackageInput color;
    color.uid = 10;
    color.name = "color";
    color.defaultValue[0] = 1.0f;
    color.defaultValue[3] = 1.0f;
    package.inputs.push_back(color);
    ProceduralPackageOutput output;
    output.uid = 20;
    output.width = 4;
    output.height = 2;
    output.colorInput = 10;
    package.outputs.push_back(output);
    return package;
}

struct Delivered
{
    std::vector<ProceduralRenderedOutput> outputs;
};

// Pairs with the std::free given beside it in the kit context; the second argument is ignored, so
// blocks have malloc's alignment only.
void* Allocate(size_t size, size_t)
{
    return std::malloc(size);
}

// userData is the test's Delivered, the last field of the kit context. The pixels of a stored
// entry are left for the test to free.
void Deliver(ProceduralKitHandle*, const ProceduralRenderedOutput& output, void* userData)
{
    static_cast<Delivered*>(userData)->outputs.push_back(output);
}

// Global because the rename callback gets no user pointer; a test that reads it has to clear it
// first.
std::vector<std::pair<int, uint32_t>> gRenames;
void RecordRename(int kind, uint32_t oldUID, uint32_t)
{
    gRenames.emplace_back(kind, oldUID);
}
} // namespace

TEST(ProceduralKitPackage, RoundTripsAndRefusesEveryTruncation)
{
    ProceduralPackage package = ColorPackage();
    package.fixedInputs[10] = {1, 2, 3, 4};
    const std::vector<uint8_t> bytes = WriteProceduralPackage(package);
    ProceduralPackage read;
    ASSERT_TRUE(ReadProceduralPackage(bytes.data(), bytes.size(), read));
    ASSERT_EQ(read.inputs.size(), 1u);
    EXPECT_EQ(read.inputs[0].name, "color");
    EXPECT_EQ(read.outputs[0].colorInput, 10u);
    EXPECT_EQ(read.fixedInputs[10], (std::vector<int32_t>{1, 2, 3, 4}));
    // Tries each proper prefix, the empty one included, so a cut inside any field has to be
    // refused; one extra byte at the end is refused below as well.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(ReadProceduralPackage(bytes.data(), size, read)) << size;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ReadProceduralPackage(longer.data(), longer.size(), read));
}

TEST(ProceduralKitPackage, RefusesACountLargerThanTheBytes)
{
    std::vector<uint8_t> bytes = WriteProceduralPackage(ProceduralPackage());
    // The package is empty, so no inputs follow; with these two bytes set the count is at least
    // 65535, whichever byte order is used.
    bytes[8] = 0xFF; // input count
    bytes[9] = 0xFF;
    ProceduralPackage read;
    EXPECT_FALSE(ReadProceduralPackage(bytes.data(), bytes.size(), read));
}

TEST(ProceduralKitLinker, RenamesTheSecondPushAndRendersDefinedOutputs)
{
    gRenames.clear();
    const std::vector<uint8_t> assembly = WriteProceduralPackage(ColorPackage());
    ProceduralLinkerContext* context = nullptr;
    ProceduralLinkerHandle* linker = nullptr;
    ASSERT_EQ(ProceduralLinkerCreateContext(&context, kProceduralLinkerVersion, 27), 0);
    ASSERT_EQ(ProceduralLinkerSetCallback(context, kProceduralLinkerUIDCollisionCallback, &RecordRename), 0);
    ASSERT_EQ(ProceduralLinkerCreateHandle(&linker, context), 0);
    ASSERT_EQ(ProceduralLinkerPushAssembly(linker, assembly.data(), uint32_t(assembly.size())), 0);
    EXPECT_TRUE(gRenames.empty());
    ASSERT_EQ(ProceduralLinkerPushAssembly(linker, assembly.data(), uint32_t(assembly.size())), 0);
    // Pushing the same assembly again makes both uids collide. The input (kind 1, uid 10) is
    // reported before the output (kind 0, uid 20).
    EXPECT_EQ(gRenames, (std::vector<std::pair<int, uint32_t>>{{1, 10}, {0, 20}}));

    // Alpha first, then the colour's red inverted through the range.
    ProceduralShuffle shuffle;
    // An entry holds the source output's uid, the source channel, and the results for 0 and 1:
    // {1.0, 0.0} turns 0.2 into 0.8.
    shuffle.channels[0] = {20, 3, 0.0f, 1.0f};
    shuffle.channels[1] = {20, 0, 1.0f, 0.0f};
    shuffle.channels[2] = {20, 1, 0.0f, 1.0f};
    shuffle.channels[3] = {20, 2, 0.0f, 1.0f};
    shuffle.rangesUsed = 1;
    uint32_t defined = 0;
    ASSERT_EQ(ProceduralLinkerDefineOutput(linker, &defined, kProceduralPixelRGBA8, 1, 2, shuffle), 0);
    EXPECT_NE(ProceduralLinkerSelectOutputs(linker, 1, 999), 0);
    ASSERT_EQ(ProceduralLinkerSelectOutputs(linker, 1, defined), 0);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    ASSERT_EQ(ProceduralLinkerLink(linker, &linked, &linkedSize), 0);

    Delivered delivered;
    ProceduralKitContext kit{&Allocate, &std::free, &Deliver, &delivered};
    ProceduralKitHandle* handle = nullptr;
    ASSERT_EQ(ProceduralKitCreateHandle(&handle, &kit, linked, linkedSize), 0);
    // Released before the handle is used, so the rest of the test holds the handle to working
    // without the linker.
    ProceduralLinkerReleaseHandle(linker);
    ProceduralLinkerReleaseContext(context);

    ProceduralInputDescription description;
    ASSERT_EQ(ProceduralKitGetInputDescription(handle, 0, &description), 0);
    EXPECT_EQ(description.uid, 10u);
    EXPECT_NE(ProceduralKitGetInputDescription(handle, 2, &description), 0);
    const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    ASSERT_EQ(ProceduralKitSetInput(handle, 0, 0, kProceduralInputFloat4, color), 0);
    // A value of another type than the input's is refused; the pixels below show that the colour
    // set before it stays in force.
    EXPECT_NE(ProceduralKitSetInput(handle, 0, 0, kProceduralInputInteger, color), 0);
    ASSERT_EQ(ProceduralKitPushOutputs(handle, kProceduralKitListHoldsLinkedUIDs, &defined, 1), 0);
    ASSERT_EQ(ProceduralKitStart(handle, 0), 0);
    ASSERT_EQ(delivered.outputs.size(), 1u);
    const ProceduralRenderedOutput& output = delivered.outputs[0];
    EXPECT_EQ(output.mipCount, 0);
    // 4x2, 2x1, 1x1.
    EXPECT_EQ(output.size, (8u + 2u + 1u) * 4u);
    // The input is 0.2, 0.4, 0.6, 0.8. Alpha gives 0.8 * 255 = 204, inverted red (1 - 0.2) * 255 =
    // 204, green 102 and blue 153. A flat colour stays the same when halved, so the smaller mips
    // must match too.
    const uint8_t expected[4] = {204, 204, 102, 153};
    for (size_t offset = 0; offset < output.size; offset += 4)
        ASSERT_EQ(std::vector<uint8_t>(output.pixels + offset, output.pixels + offset + 4),
                  std::vector<uint8_t>(expected, expected + 4));
    std::free(output.pixels);

    // Start renders what was pushed since the last start only.
    ASSERT_EQ(ProceduralKitStart(handle, 0), 0);
    EXPECT_EQ(delivered.outputs.size(), 1u);
    ProceduralKitReleaseHandle(handle);
}

TEST(ProceduralKitHandle, FixedOutputSizeAndMemoryBudget)
{
    ProceduralPackage package = ColorPackage();
    // Fixed to {3, 1} below, read as powers of two: 1 << 3 = 8 wide and 1 << 1 = 2 high, in place
    // of the output's own 4x2.
    ProceduralPackageInput size;
    size.uid = 11;
    size.type = kProceduralInputInteger2;
    size.name = "$outputsize";
    package.inputs.push_back(size);
    package.fixedInputs[11] = {3, 1, 0, 0};
    const std::vector<uint8_t> bytes = WriteProceduralPackage(package);
    Delivered delivered;
    ProceduralKitContext kit{&Allocate, &std::free, &Deliver, &delivered};
    ProceduralKitHandle* handle = nullptr;
    ASSERT_EQ(ProceduralKitCreateHandle(&handle, &kit, bytes.data(), bytes.size()), 0);
    // The fixed input is no input of the handle.
    ProceduralInputDescription description;
    EXPECT_NE(ProceduralKitGetInputDescription(handle, 1, &description), 0);
    const uint32_t uid = 20;
    ASSERT_EQ(ProceduralKitPushOutputs(handle, kProceduralKitListHoldsLinkedUIDs, &uid, 1), 0);
    ASSERT_EQ(ProceduralKitStart(handle, 0), 0);
    ASSERT_EQ(delivered.outputs.size(), 1u);
    EXPECT_EQ(delivered.outputs[0].width, 8);
    EXPECT_EQ(delivered.outputs[0].height, 2);
    EXPECT_EQ(delivered.outputs[0].mipCount, 1);
    std::free(delivered.outputs[0].pixels);

    uint8_t resources[kProceduralHardResourcesSize] = {};
    // Byte 3 is the top byte of a little-endian 32-bit number: 4 << 24 = 67108864 bytes, which is
    // 64 << 20.
    resources[kProceduralHardResourcesBudgetOffset + 3] = 4;
    ASSERT_EQ(ProceduralKitSetHardResources(handle, resources), 0);
    EXPECT_EQ(ProceduralKitGetMemoryBudget(handle), 64u << 20);
    ProceduralKitReleaseHandle(handle);
}
