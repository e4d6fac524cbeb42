// The values buffer the shader layer gathers through a program's parameter
// record, byte by byte, and the patches it notes for recorded copies.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Lumacode::PropertySheet;

namespace
{
// Copies the bytes out instead of casting the pointer, since an offset in the packed buffer need
// not suit T's alignment.
template<class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Spreads the values over two sheets so that one record meets every outcome: the vector, scalar
// and texture are in the material, the matrix is only in the global sheet, and _LayoutOffset and
// _LayoutBuffer are in neither.
struct GpuProgramValuesTest : testing::Test
{
    GpuProgramValuesTest()
    {
        // Registered in this order, so the names sort in it too.
        for (const char* name :
             {"_LayoutColor", "_LayoutScale", "_LayoutMatrix", "_LayoutOffset", "_LayoutTex", "_LayoutBuffer"})
            names.push_back(PropertyName(name).index);
        // Added as scale, matrix, colour on purpose. The layout test expects the colour first, so
        // the order must come from the name numbers and not from the order of these calls.
        parameters.AddVectorParam(names[1], 4, 0, 1, -1, nullptr);
        parameters.AddMatrixParam(names[2], 8, 0, 4, 4, -1, nullptr);
        parameters.AddVectorParam(names[0], 0, 0, 4, -1, nullptr);
        // The returned index ties _LayoutOffset to this constant buffer; the parameters given -1
        // are loose values and are laid out ahead of it.
        const int buffer = parameters.AddConstantBuffer(PropertyName("_LayoutValues").index, 16, 0);
        parameters.AddVectorParam(names[3], 0, 0, 4, buffer, nullptr);
        parameters.AddTextureParam(names[4], 3, 1, 2, nullptr);
        parameters.AddBufferParam(0, names[5], nullptr, -1, -1);

        material.SetVector(FastPropertyName{names[0]}, {1, 2, 3, 4});
        material.SetFloat(FastPropertyName{names[1]}, 0.5f);
        material.SetTextureFromID(FastPropertyName{names[4]}, 77, 4, 4, 0.25f, 0.25f, 1, 1);
        // Sixteen different elements, so a transposed or shifted copy would not compare equal.
        for (int i = 0; i < 16; ++i)
            matrix[i] = float(i + 1);
        global.SetMatrix(FastPropertyName{names[2]}, matrix);
    }

    std::vector<int32_t> names;
    GpuProgramParameters parameters;
    PropertySheet material{kMemShader};
    PropertySheet global{kMemShader};
    float matrix[16];
};
} // namespace

TEST_F(GpuProgramValuesTest, ValuesAreLaidOutKindByKind)
{
    // Eight spare bytes filled with 0xEE follow the values, so that a write past the end shows.
    // The 132 bytes are 16 for the vector, 16 for the padded scalar, 4 + 64 for the matrix, 16 for
    // the buffer's vector, 12 for the texture binding and 4 for the buffer ID.
    std::vector<uint8_t> values(parameters.GetValuesSize() + 8, 0xEE);
    ASSERT_EQ(parameters.GetValuesSize(), 132u);
    bool missing = false;
    // The third argument is where writing begins and the fourth is the start that patch offsets
    // count from. With a null patch record the values are still gathered, but nothing is noted.
    uint8_t* end = parameters.PrepareValues(&material, &global, values.data(), values.data(), nullptr, &missing);
    EXPECT_EQ(end, values.data() + 132);
    EXPECT_FALSE(missing);
    EXPECT_EQ(values[132], 0xEE) << "nothing written past the end";

    // What lies where: the loose values in name order, then the constant
    // buffer's, the texture bindings, the buffer IDs.
    const struct
    {
        const char* what;
        size_t offset;
        std::vector<float> floats;
    } floats[] = {
        {"the vector", 0, {1, 2, 3, 4}},
        {"the scalar and three zeros", 16, {0.5f, 0, 0, 0}},
        {"the matrix after its count word", 36, std::vector<float>(matrix, matrix + 16)},
        {"the buffer's vector, found nowhere", 100, {0, 0, 0, 0}},
    };
    for (const auto& f : floats)
    {
        std::vector<float> read(f.floats.size());
        std::memcpy(read.data(), values.data() + f.offset, read.size() * sizeof(float));
        EXPECT_EQ(read, f.floats) << f.what;
    }
    EXPECT_EQ(At<int32_t>(values, 32), 16) << "a matrix's count word";
    const auto binding = At<GfxTextureBinding>(values, 116);
    EXPECT_EQ(binding.textureID, 77);
    EXPECT_EQ(binding.unit, 3);
    EXPECT_EQ(binding.sampler, 1);
    EXPECT_EQ(At<uint32_t>(values, 128), 0u) << "no buffer of the name";
}

// Values that did not come from the material's sheet are noted, so that a
// recorded copy can be refreshed; a texture found nowhere is flagged.
TEST_F(GpuProgramValuesTest, PatchesNoteTheValuesTheMaterialDidNotGive)
{
    // The values go 40 bytes into the buffer, which tells the two possible bases for an offset
    // apart: the matrix has to be noted at 40 + 36 = 76, not at 36.
    std::vector<uint8_t> values(parameters.GetValuesSize() + 40);
    uint8_t* const start = values.data();
    PatchRecord patches;
    bool missing = false;
    parameters.PrepareValues(&material, &global, start + 40, start, &patches, &missing);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(patches.lists[kPatchScalar].empty()) << "the scalar came from the material";
    ASSERT_EQ(patches.lists[kPatchMatrix].size(), 1u);
    const PatchEntry& matrixPatch = patches.lists[kPatchMatrix][0];
    EXPECT_EQ(matrixPatch.nameID, names[2]);
    EXPECT_EQ(matrixPatch.sourceIndex, global.FindMatrix(FastPropertyName{names[2]})) << "its offset in the sheet";
    EXPECT_EQ(matrixPatch.offset, 40 + 36) << "past the count word, from the buffer's start";
    ASSERT_EQ(patches.lists[kPatchVector].size(), 1u);
    // A value that no sheet holds is still noted, with -1 as its source, so a later refresh can
    // pick it up once it has been set.
    EXPECT_EQ(patches.lists[kPatchVector][0].sourceIndex, -1) << "found nowhere";
    EXPECT_EQ(patches.lists[kPatchVector][0].offset, 40 + 100);
    // The texture came from the material, so like the scalar it needs no patch.
    EXPECT_TRUE(patches.lists[kPatchTexture].empty());
    ASSERT_EQ(patches.lists[kPatchBuffer].size(), 1u);
    EXPECT_EQ(patches.lists[kPatchBuffer][0].offset, 40 + 128);

    patches.Clear();
    for (const auto& list : patches.lists)
        EXPECT_TRUE(list.empty());
    // An empty material leaves the texture without a source, as the global sheet has only the
    // matrix. That is reported through the flag and not as a patch.
    PropertySheet bare(kMemShader);
    parameters.PrepareValues(&bare, &global, start, start, &patches, &missing);
    EXPECT_TRUE(missing) << "the texture is in neither sheet";
    EXPECT_TRUE(patches.lists[kPatchTexture].empty());
}

// A built-in value is noted by its slot, a texture of the global sheet with
// its unit and sampler.
TEST_F(GpuProgramValuesTest, BuiltinsAndGlobalTexturesAreNotedAsTheyWereFound)
{
    // The name of vector slot 3 resolves to 0x40000000 | 3. For such a name the device's store
    // answers before either sheet.
    const FastPropertyName builtin = PropertyName(GetBuiltinVectorName(3));
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(3, {7, 8, 9, 10});
    GpuProgramParameters record;
    record.AddVectorParam(builtin.index, 0, 0, 4, -1, nullptr);
    record.AddTextureParam(names[4], 5, 2, 2, nullptr);
    // Texture 88 is set under the name that holds 77 in the material. PrepareValues gets a null
    // material below, so 88 must be the one bound and, being global, noted.
    global.SetTextureFromID(FastPropertyName{names[4]}, 88, 4, 4, 0.25f, 0.25f, 1, 1);
    std::vector<uint8_t> values(record.GetValuesSize());
    PatchRecord patches;
    bool missing = false;
    record.PrepareValues(nullptr, &global, values.data(), values.data(), &patches, &missing);
    EXPECT_EQ(At<float>(values, 0), 7);
    ASSERT_EQ(patches.lists[kPatchVector].size(), 1u);
    EXPECT_EQ(uint32_t(patches.lists[kPatchVector][0].nameID), 0x40000000u | 3u);
    ASSERT_EQ(patches.lists[kPatchTexture].size(), 1u);
    EXPECT_EQ(patches.lists[kPatchTexture][0].textureUnit, 5);
    EXPECT_EQ(patches.lists[kPatchTexture][0].samplerIndex, 2);
    // The record holds one 16-byte vector ahead of its texture, which puts the binding at offset
    // 16.
    EXPECT_EQ(At<GfxTextureBinding>(values, 16).textureID, 88);
}
