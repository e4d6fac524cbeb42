/*
 * Checks the readers of baked GI files and the names such files carry. The file tests encode an
 * object in memory, or lay out its bytes by hand, write them to the test folder under a hash and
 * an extension, and read them back with the matching Read function. A non-null result belongs to
 * the test, which hands it to the matching Free function. The tables of failing cases expect a
 * null result, one logged line naming the file and no live kit allocation. How a truncated file is
 * met depends on its kind, so the cuts fall at exact byte offsets.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <cstring>

namespace
{
const GIKit::Guid kGuid{0x0123456789abcdefull, 0xfedcba9876543210ull};

// Block i, counted from 0, gets type i + 1 and a payload seeded with (i + 1) * 16, so the fourth
// block has seed 64 and a mixed-up block shows by its bytes. Tests repeat these seeds when they
// call HoldsPayload.
std::vector<GIDataBlockSource> Blocks(std::initializer_list<size_t> lengths)
{
    std::vector<GIDataBlockSource> blocks;
    uint16_t type = 1;
    for (size_t length : lengths)
        blocks.push_back({type, 5, Payload(length, uint8_t(type * 16))}), ++type;
    return blocks;
}

std::vector<uint8_t> InputWorkspaceBytes(std::initializer_list<size_t> lengths)
{
    return EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader(kGuid), Blocks(lengths));
}

// The length is compared before the bytes, so memcmp does not run past a shorter block. Data must
// be non-null and 16-byte aligned, so an empty block without a buffer does not pass even for
// length 0.
bool HoldsPayload(const GIKit::DataBlock& block, size_t length, uint8_t seed)
{
    std::vector<uint8_t> expected = Payload(length, seed);
    return block.length == int32_t(length) && block.data != nullptr &&
           std::memcmp(block.data, expected.data(), length) == 0 && reinterpret_cast<uintptr_t>(block.data) % 16 == 0;
}

std::string FailedReading(const Hash128& hash, const char* extension)
{
    return "Failed reading from: '" + MakeGIDataFileName(hash, extension) + "'.";
}
} // namespace

TEST(GIDataFileNameTests, NamesAreTheHashDigitsUnderTheirFirstPair)
{
    EXPECT_EQ(MakeGIDataFileName(MakeHash(0x0a, 0x00), "ecm"), "0a/0a000000000000000000000000000000.ecm");
    Hash128 core = MakeHash(0x1f, 0xee);
    core.bytes[1] = 0xa0;
    EXPECT_EQ(MakeGIDataFileName(core, GetGIPlatformExtension(kSystemCoreExtension).c_str()),
              "1f/1fa0eeeeeeeeeeeeeeeeeeeeeeeeeeee.rsc.neo");

    // -1 gives the same name as 5, the one the test files carry, and a number such as 99 gives nil
    // instead of failing.
    const std::pair<int, const char*> kPlatforms[] = {{0, "ref"}, {1, "sse"}, {2, "nil"},  {3, "ps3"}, {4, "nil"},
                                                      {5, "neo"}, {6, "nil"}, {99, "nil"}, {-1, "neo"}};
    for (auto [platform, name] : kPlatforms)
        EXPECT_STREQ(GetGIPlatformName(platform), name) << platform;
}

// Bytes written by hand, so that writer and reader cannot share a wrong layout.
TEST_F(GIDataFilesTest, SystemCoreFromHandWrittenBytesKeepsOnlyItsFirstBlock)
{
    std::vector<uint8_t> bytes = {0x74, 0x51, 0x10, 0xAD, 32, 0, 0, 0};
    for (int i = 0; i < 48; ++i)
        bytes.push_back(uint8_t(i));
    // Little-endian fields stand in front of each payload: 16-bit type, 16-bit platform, 32-bit
    // length. The first row is type 7, platform 5, length 3, then its three bytes.
    const uint8_t blocks[] = {7, 0, 5, 0, 3, 0, 0, 0, 0xA1, 0xA2, 0xA3, // loaded
                              8, 0, 5, 0, 2, 0, 0, 0, 0xB1, 0xB2,       // skipped
                              9, 0, 5, 0, 0, 0, 0, 0};                  // skipped, empty
    bytes.insert(bytes.end(), std::begin(blocks), std::end(blocks));
    Hash128 hash = MakeHash(0x3c);
    Write(hash, "rsc.neo", bytes);
    // The encoder must give these same bytes, so the tests that build their files with it rest on
    // a checked layout.
    EXPECT_EQ(EncodeGIKitObject<GIKit::RadSystemCore>(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 56),
                                                      {{7, 5, {0xA1, 0xA2, 0xA3}}, {8, 5, {0xB1, 0xB2}}, {9, 5, {}}}),
              bytes);

    CountingGIKitAllocator allocator;
    GIKit::RadSystemCore* core = ReadSystemCoreFile(kGITestFolder, hash);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(std::memcmp(core->header, bytes.data() + 8, 48), 0);
    EXPECT_EQ(core->blocks[0].type, 7);
    EXPECT_EQ(core->blocks[0].platform, 5);
    ASSERT_EQ(core->blocks[0].length, 3);
    EXPECT_EQ(static_cast<uint8_t*>(core->blocks[0].data)[2], 0xA3);
    // A skipped block leaves its entry zero: even the types 8 and 9 stored in the file are not
    // kept.
    for (int skipped : {1, 2})
    {
        EXPECT_EQ(core->blocks[skipped].data, nullptr);
        EXPECT_EQ(core->blocks[skipped].length, 0);
        EXPECT_EQ(core->blocks[skipped].type, 0);
    }
    FreeGIKitObject(core);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST_F(GIDataFilesTest, InputWorkspaceLoadsFirstAndFourthBlocksAndAllowsEmptyOnes)
{
    Hash128 hash = MakeHash(0x42);
    Write(hash, "iws.neo", InputWorkspaceBytes({40, 0, 9, 5000, 3, 1}));
    GIKit::InputWorkspace* workspace = ReadInputWorkspaceFile(kGITestFolder, hash);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(GIKit::GetObjectGuid(*workspace), kGuid);
    EXPECT_TRUE(HoldsPayload(workspace->blocks[0], 40, 16));
    EXPECT_TRUE(HoldsPayload(workspace->blocks[3], 5000, 64));
    for (int skipped : {1, 2, 4, 5})
        EXPECT_EQ(workspace->blocks[skipped].data, nullptr) << skipped;
    FreeGIKitObject(workspace);
}

TEST_F(GIDataFilesTest, KitObjectFilesThatFailFreeEverythingAndReportTheName)
{
    Hash128 hash = MakeHash(0x55);
    std::vector<uint8_t> whole = InputWorkspaceBytes({40, 8, 9, 100, 3, 1});
    // Offsets: 8 + 16 header, then each block has 8 bytes before its payload.
    size_t fourthPayload = 24 + (8 + 40) + (8 + 8) + (8 + 9) + 8;
    std::vector<uint8_t> wrongMagic = whole;
    wrongMagic[0] ^= 1;
    std::vector<uint8_t> negative = whole;
    int32_t minusOne = -1;
    // fourthPayload is 24 + 48 + 16 + 17 + 8 = 113; the length is the last field before the
    // payload, so it starts at byte 109.
    std::memcpy(negative.data() + fourthPayload - 4, &minusOne, 4);
    // The cut 50 bytes into the fourth payload leaves half of its 100 bytes, at a point where the
    // first block has already been passed. Taking 5 bytes off the end removes the last block's
    // single payload byte and four of its eight header bytes. The probe-set file is well formed,
    // just of another kind.
    const std::pair<const char*, std::vector<uint8_t>> kCases[] = {
        {"cut in the fourth block", std::vector<uint8_t>(whole.begin(), whole.begin() + fourthPayload + 50)},
        {"cut in the last block's header", std::vector<uint8_t>(whole.begin(), whole.end() - 5)},
        {"wrong magic", wrongMagic},
        {"negative length", negative},
        {"probe-set kind", EncodeGIKitObject<GIKit::RadProbeSetCore>(MakeGIKitHeader(kGuid), Blocks({4, 4, 4, 4, 4}))},
        {"empty file", {}},
    };
    CountingGIKitAllocator allocator;
    for (const auto& [name, bytes] : kCases)
    {
        // Each case overwrites the same file and starts its own log, while one allocator spans
        // them all, so a leak shows first at the case that caused it.
        Write(hash, "iws.neo", bytes);
        LogCapture log;
        EXPECT_EQ(ReadInputWorkspaceFile(kGITestFolder, hash), nullptr) << name;
        EXPECT_EQ(allocator.LiveCount(), 0u) << name;
        EXPECT_EQ(log.Count(FailedReading(hash, "iws.neo")), 1) << name;
    }
}

TEST_F(GIDataFilesTest, TheFileMayEndInsideASkippedBlock)
{
    // Skipped blocks are passed by position, never read: a file cut inside
    // the last one still gives the blocks the runtime keeps.
    Hash128 hash = MakeHash(0x59);
    // The 30 bytes cut off come from the 60-byte payload of the last block, whose header stays
    // whole; a cut inside that header fails, as the test above shows.
    std::vector<uint8_t> workspace = InputWorkspaceBytes({40, 8, 9, 100, 3, 60});
    Write(hash, "iws.neo", std::vector<uint8_t>(workspace.begin(), workspace.end() - 30));
    std::vector<uint8_t> core = EncodeGIKitObject<GIKit::RadSystemCore>(
        MakeSystemCoreHeader(kGuid, 4, 4), {{1, 5, Payload(12, 16)}, {2, 5, Payload(20, 0)}, {3, 5, Payload(20, 0)}});
    core.resize(core.size() - 10);
    Write(hash, "rsc.neo", core);

    LogCapture log;
    GIKit::InputWorkspace* read = ReadInputWorkspaceFile(kGITestFolder, hash);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(HoldsPayload(read->blocks[0], 40, 16));
    EXPECT_TRUE(HoldsPayload(read->blocks[3], 100, 64));
    EXPECT_EQ(read->blocks[5].data, nullptr);
    FreeGIKitObject(read);
    GIKit::RadSystemCore* readCore = ReadSystemCoreFile(kGITestFolder, hash);
    ASSERT_NE(readCore, nullptr);
    EXPECT_TRUE(HoldsPayload(readCore->blocks[0], 12, 16));
    FreeGIKitObject(readCore);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST_F(GIDataFilesTest, SystemCoreFileHoldingAProbeSetIsRefused)
{
    Hash128 hash = MakeHash(0x56);
    Write(hash, "rsc.neo", EncodeGIKitObject<GIKit::RadProbeSetCore>(MakeGIKitHeader(kGuid), Blocks({4, 4, 4, 4, 4})));
    LogCapture log;
    EXPECT_EQ(ReadSystemCoreFile(kGITestFolder, hash), nullptr);
    EXPECT_EQ(log.Count(FailedReading(hash, "rsc.neo")), 1);
}

TEST_F(GIDataFilesTest, ProbeSetCoreLoadsAllFiveBlocks)
{
    Hash128 hash = MakeHash(0x57);
    Write(hash, "rpc.neo", EncodeGIKitObject<GIKit::RadProbeSetCore>(MakeGIKitHeader(kGuid), Blocks({1, 2, 3, 4, 5})));
    GIKit::RadProbeSetCore* probes = ReadProbeSetCoreFile(kGITestFolder, hash);
    ASSERT_NE(probes, nullptr);
    // Unlike the input workspace and the system core, a probe set keeps all its blocks; block i
    // has i + 1 bytes seeded with (i + 1) * 16.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(HoldsPayload(probes->blocks[i], size_t(i + 1), uint8_t((i + 1) * 16))) << i;
    FreeGIKitObject(probes);
}

TEST_F(GIDataFilesTest, AlbedoWorkspaceEndingEarlyIsStillAnsweredWithTheBytesThatArrived)
{
    Hash128 hash = MakeHash(0x58);
    std::vector<uint8_t> whole =
        EncodeGIKitObject<GIKit::TextureAlbedoWorkspaceMaterialData>(MakeGIKitHeader(kGuid), Blocks({6, 10}));
    // The header takes 24 bytes and the first block 8 + 6 = 14, so only three of the second
    // block's eight field bytes remain. The second block then stays without data, while the first
    // is still returned.
    Write(hash, "taw", std::vector<uint8_t>(whole.begin(), whole.begin() + 24 + 14 + 3));
    GIKit::TextureAlbedoWorkspaceMaterialData* material = ReadAlbedoWorkspaceFile(kGITestFolder, hash);
    ASSERT_NE(material, nullptr) << "cut inside the second block's fields";
    EXPECT_TRUE(HoldsPayload(material->blocks[0], 6, 16));
    EXPECT_EQ(material->blocks[1].data, nullptr);
    FreeGIKitObject(material);

    // Cut inside the second block's payload: the block holds the bytes that
    // arrived and says so, never more than its buffer.
    Write(hash, "taw", std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    CountingGIKitAllocator allocator;
    LogCapture log;
    material = ReadAlbedoWorkspaceFile(kGITestFolder, hash);
    ASSERT_NE(material, nullptr) << "cut inside the second block's payload";
    EXPECT_TRUE(HoldsPayload(material->blocks[0], 6, 16));
    // Nine of the ten bytes arrived, so the length is 9 and not the 10 stored in the file.
    EXPECT_TRUE(HoldsPayload(material->blocks[1], 9, 32));
    FreeGIKitObject(material);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST_F(GIDataFilesTest, ImagesAndVisibilityAreBoundedByTheFile)
{
    Hash128 hash = MakeHash(0x61);
    Write(hash, "rnt", EncodeNormalTexture(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    RadiosityNormalTexture* normals = ReadNormalTextureFile(kGITestFolder, hash);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->width, 2);
    EXPECT_EQ(normals->height, 1);
    // The texels follow the structure directly in memory, so they are not a buffer to free by
    // itself.
    EXPECT_EQ(normals->texels, reinterpret_cast<uint8_t*>(normals + 1));
    EXPECT_EQ(normals->texels[7], 8);
    FreeNormalTexture(normals);

    // A size of no texels, a zero or a negative side, reads as a map without identifiers.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{-1, 5}, std::pair{3, -2}})
    {
        Write(hash, "ecm", EncodeChartMap(width, height, {}));
        ChartMap* empty = ReadChartMapFile(kGITestFolder, hash);
        ASSERT_NE(empty, nullptr) << width << " x " << height;
        // Width and height come back as stored, even when negative, so it is the null identifiers
        // that tell a map without any.
        EXPECT_EQ(empty->identifiers, nullptr);
        EXPECT_EQ(empty->width, width);
        EXPECT_EQ(empty->height, height);
        FreeChartMap(empty);
    }

    Write(hash, "ecm", EncodeChartMap(1, 2, {7, -3}));
    ChartMap* charts = ReadChartMapFile(kGITestFolder, hash);
    ASSERT_NE(charts, nullptr);
    ASSERT_NE(charts->identifiers, nullptr);
    EXPECT_EQ(charts->identifiers[1], -3);
    FreeChartMap(charts);

    Write(hash, "vis", EncodeVisibilityData(Payload(33, 2)));
    void* visibility = ReadVisibilityFile(kGITestFolder, hash);
    ASSERT_NE(visibility, nullptr);
    // Payload counts up from its seed: the last of the 33 bytes, seeded with 2, is 2 + 32 = 34.
    EXPECT_EQ(static_cast<uint8_t*>(visibility)[32], 34);
    FreeVisibilityData(visibility);
}

TEST_F(GIDataFilesTest, ImagesAndVisibilityClaimingMoreThanTheFileHoldsFail)
{
    using Reader = bool (*)(const Hash128&);
    // Lambdas without captures convert to the plain function pointer of Reader, which lets one
    // table hold readers with different result types.
    const Reader readNormals = [](const Hash128& hash) {
        RadiosityNormalTexture* texture = ReadNormalTextureFile(kGITestFolder, hash);
        FreeNormalTexture(texture);
        return texture != nullptr;
    };
    const Reader readCharts = [](const Hash128& hash) {
        ChartMap* chartMap = ReadChartMapFile(kGITestFolder, hash);
        FreeChartMap(chartMap);
        return chartMap != nullptr;
    };
    const Reader readVisibility = [](const Hash128& hash) {
        void* data = ReadVisibilityFile(kGITestFolder, hash);
        FreeVisibilityData(data);
        return data != nullptr;
    };
    std::vector<uint8_t> shortVisibility = EncodeVisibilityData(Payload(3, 0));
    shortVisibility.pop_back();
    struct Case
    {
        const char* name;
        const char* extension;
        Reader read;
        std::vector<uint8_t> bytes;
    };
    // Two sizes wrap in 32-bit arithmetic: 0x10000 * 0x10000 is 2^32, which becomes 0 and would
    // pass for an empty map, and 0x7fffffff squared becomes 1, a single 4-byte texel that the 64
    // stored bytes would satisfy. Sides -2 and -1 multiply to 2 identifiers with one stored, so
    // they fail, unlike the negative sizes in the test above. A 2 x 2 normal texture needs 16
    // bytes and gets 15.
    const Case kCases[] = {
        {"texels missing", "rnt", readNormals, EncodeNormalTexture(2, 2, Payload(15, 0))},
        {"negative width", "rnt", readNormals, EncodeNormalTexture(-1, 4, {})},
        {"size beyond any file", "rnt", readNormals, EncodeNormalTexture(0x7fffffff, 0x7fffffff, Payload(64, 0))},
        {"height missing", "rnt", readNormals, {2, 0, 0, 0}},
        {"identifiers missing", "ecm", readCharts, EncodeChartMap(3, 1, {1, 2})},
        {"negative sides of more texels than stored", "ecm", readCharts, EncodeChartMap(-2, -1, {1})},
        {"size beyond any file", "ecm", readCharts, EncodeChartMap(0x10000, 0x10000, {1})},
        {"payload missing", "vis", readVisibility, shortVisibility},
        {"negative length", "vis", readVisibility, {0xff, 0xff, 0xff, 0xff}},
    };
    CountingGIKitAllocator allocator;
    for (const Case& test : kCases)
    {
        Write(MakeHash(0x62), test.extension, test.bytes);
        LogCapture log;
        EXPECT_FALSE(test.read(MakeHash(0x62))) << test.extension << ": " << test.name;
        EXPECT_EQ(log.Count(FailedReading(MakeHash(0x62), test.extension)), 1) << test.extension << ": " << test.name;
        EXPECT_EQ(allocator.LiveCount(), 0u) << test.extension << ": " << test.name;
    }
}

TEST_F(GIDataFilesTest, ArchiveFoldersAlsoLookInTheLightmapsFolderBesideTheScene)
{
    Hash128 hash = MakeHash(0x71);
    std::string relativeName = MakeGIDataFileName(hash, "vis");
    Write(hash, "vis", EncodeVisibilityData({9}));
    // For the folder archive:/x/y/z, the second place searched drops the last two parts and adds
    // Lightmaps. The redirect makes that member lead to the file written in the test folder.
    const std::string member = "archive:/x/Lightmaps/" + relativeName;
    ASSERT_TRUE(
        GetArchiveFileSystem().AddRedirect(member.c_str(), (std::string(kGITestFolder) + "/" + relativeName).c_str()));
    LogCapture log;
    void* found = ReadVisibilityFile("archive:/x/y/z", hash);
    // Removed before the first fatal assertion, which could leave the function and keep the
    // redirect for later tests.
    GetArchiveFileSystem().RemoveRedirect(member.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(found), 9);
    FreeVisibilityData(found);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();

    Hash128 missing = MakeHash(0x72);
    EXPECT_EQ(ReadVisibilityFile("archive:/x/y/z", missing), nullptr);
    // With the file in neither place there is still a single line, and it names the file without a
    // folder.
    EXPECT_EQ(log.Count("Failed opening GI file: '" + MakeGIDataFileName(missing, "vis") + "'."), 1);
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
}
