// Hand-written files, field by field, so that the reader and the writer cannot
// agree on a wrong layout: each fixture is read, and where the writer can
// express it, the writer must produce exactly the same bytes.
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

#include <functional>

IMPLEMENT_OBJECT_SERIALIZE(TinyObject)

namespace
{
// The fixtures keep one field per line.
// clang-format off
// Version 15, little-endian, with type trees: one TinyObject holding 0x12345678.
const std::vector<uint8_t> kVersion15WithTrees = {
    0x00, 0x00, 0x00, 0xC0, // metadata size 192, big-endian
    0x00, 0x00, 0x00, 0xE4, // file size 228
    0x00, 0x00, 0x00, 0x0F, // format version 15
    0x00, 0x00, 0x00, 0xE0, // data offset 224
    0x00, 0x00, 0x00, 0x00, // endianness 0 (little), 3 reserved bytes
    // metadata
    '1', '.', '0', '.', '0', 'f', '1', 0x00, // engine version
    0x09, 0x00, 0x00, 0x00,                  // target platform 9
    0x01,                                    // type trees present
    0x01, 0x00, 0x00, 0x00,                  // 1 type
    0x2E, 0x01, 0x00, 0x00,                  // type ID 302
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // type hash
    0x02, 0x00, 0x00, 0x00, // tree: 2 nodes
    0x1C, 0x00, 0x00, 0x00, // 28 bytes of names
    // root: version 1, depth 0, not an array, type "TinyObject" (0), name "Base" (11), 4 bytes, index 0, flags 0
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, //
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    // field: version 1, depth 1, not an array, type "int" (16), name "m_Value" (20), 4 bytes, index 1, flags 0
    0x01, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, //
    0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    'T', 'i', 'n', 'y', 'O', 'b', 'j', 'e', 'c', 't', 0x00, 'B', 'a', 's', 'e', 0x00, //
    'i', 'n', 't', 0x00, 'm', '_', 'V', 'a', 'l', 'u', 'e', 0x00,                     //
    0x01, 0x00, 0x00, 0x00,                         // 1 object (metadata offset 121)
    0x00, 0x00, 0x00,                               // padding to metadata offset 128
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // local identifier 1 (int64)
    0x00, 0x00, 0x00, 0x00,                         // byte start 0
    0x04, 0x00, 0x00, 0x00,                         // byte size 4
    0x2E, 0x01, 0x00, 0x00,                         // type ID 302
    0x2E, 0x01,                                     // class ID 302
    0xFF, 0xFF,                                     // no script type
    0x00,                                           // not stripped
    0x00, 0x00, 0x00, 0x00,                         // 0 script type references
    0x01, 0x00, 0x00, 0x00,                         // 1 external file
    0x00,                                           // (dropped string)
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, // GUID 1 2 3 4
    0x03, 0x00, 0x00, 0x00,                                                                         // type 3
    'a', '.', 'a', 's', 's', 'e', 't', 's', 0x00,                                                   // path
    0x00,                                                                                           // user information
    // padding from 212 to the data offset 224
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x78, 0x56, 0x34, 0x12, // the object: m_Value
};
constexpr size_t kFieldNameOffset = 20 + 93 + 20; // "m_Value" in kVersion15WithTrees

// Version 15, big-endian, no type trees: the same object.
const std::vector<uint8_t> kVersion15BigEndian = {
    0x00, 0x00, 0x00, 0x4E, // metadata size 78
    0x00, 0x00, 0x00, 0x74, // file size 116
    0x00, 0x00, 0x00, 0x0F, // format version 15
    0x00, 0x00, 0x00, 0x70, // data offset 112
    0x01, 0x00, 0x00, 0x00, // endianness 1 (big)
    '1', '.', '0', '.', '0', 'f', '1', 0x00, // engine version
    0x00, 0x00, 0x00, 0x09,                  // target platform 9
    0x00,                                    // no type trees
    0x00, 0x00, 0x00, 0x01,                  // 1 type
    0x00, 0x00, 0x01, 0x2E,                  // type ID 302
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // type hash
    0x00, 0x00, 0x00, 0x01,                         // 1 object (metadata offset 37)
    0x00, 0x00, 0x00,                               // padding to 44
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, // local identifier 1
    0x00, 0x00, 0x00, 0x00,                         // byte start 0
    0x00, 0x00, 0x00, 0x04,                         // byte size 4
    0x00, 0x00, 0x01, 0x2E,                         // type ID 302
    0x01, 0x2E,                                     // class ID 302
    0xFF, 0xFF,                                     // no script type
    0x00,                                           // not stripped
    0x00, 0x00, 0x00, 0x00,                         // 0 script type references
    0x00, 0x00, 0x00, 0x00,                         // 0 external files
    0x00,                                           // user information
    // padding from 98 to the data offset 112
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x12, 0x34, 0x56, 0x78, // the object
};

// Version 15, big-endian, no type trees: one ScriptedObject of script 1,
// stored under script type -1 with the script's hash.
const std::vector<uint8_t> kVersion15ScriptType = {
    0x00, 0x00, 0x00, 0x5E, // metadata size 94
    0x00, 0x00, 0x00, 0x8C, // file size 140
    0x00, 0x00, 0x00, 0x0F, // format version 15
    0x00, 0x00, 0x00, 0x80, // data offset 128
    0x01, 0x00, 0x00, 0x00, // endianness 1 (big)
    '1', '.', '0', '.', '0', 'f', '1', 0x00, // engine version
    0x00, 0x00, 0x00, 0x09,                  // target platform 9
    0x00,                                    // no type trees
    0x00, 0x00, 0x00, 0x01,                  // 1 type
    0xFF, 0xFF, 0xFF, 0xFF,                  // type ID -1
    // script hash bytes 0x10 ... 0x1F, as four words each reversed
    0x13, 0x12, 0x11, 0x10, 0x17, 0x16, 0x15, 0x14, 0x1B, 0x1A, 0x19, 0x18, 0x1F, 0x1E, 0x1D, 0x1C,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // type hash
    0x00, 0x00, 0x00, 0x01,                         // 1 object (metadata offset 53)
    0x00, 0x00, 0x00,                               // padding to 60
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, // local identifier 1
    0x00, 0x00, 0x00, 0x00,                         // byte start 0
    0x00, 0x00, 0x00, 0x0C,                         // byte size 12
    0xFF, 0xFF, 0xFF, 0xFF,                         // type ID -1
    0x01, 0x2F,                                     // class ID 303
    0xFF, 0xFF,                                     // no script type reference
    0x00,                                           // not stripped
    0x00, 0x00, 0x00, 0x00,                         // 0 script type references
    0x00, 0x00, 0x00, 0x00,                         // 0 external files
    0x00,                                           // user information
    // padding from 114 to the data offset 128
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x01, // m_Script
    0x12, 0x34, 0x56, 0x78, // m_Value
    0x0A, 0x0B, 0x0C, 0x0D, // m_First
};

// Version 14, little-endian, two objects. The object table's first local
// identifier would fall at metadata offset 38: two padding bytes precede it.
// The version string's text after its line break is "2", which any engine accepts.
const std::vector<uint8_t> kVersion14 = {
    0x00, 0x00, 0x00, 0x61, // metadata size 97
    0x00, 0x00, 0x00, 0x8C, // file size 140
    0x00, 0x00, 0x00, 0x0E, // format version 14
    0x00, 0x00, 0x00, 0x80, // data offset 128
    0x00, 0x00, 0x00, 0x00, // little-endian
    'a', 'b', '\n', '2', 0x00, // engine version
    0x09, 0x00, 0x00, 0x00,    // target platform 9
    0x00,                      // no type trees
    0x01, 0x00, 0x00, 0x00,    // 1 type
    0x2E, 0x01, 0x00, 0x00,    // type ID 302
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // type hash
    0x02, 0x00, 0x00, 0x00,                         // 2 objects (metadata offset 34)
    0xAA, 0xAA,                                     // padding to 40 (contents ignored)
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // local identifier 1
    0x00, 0x00, 0x00, 0x00,                         // byte start 0
    0x04, 0x00, 0x00, 0x00,                         // byte size 4
    0x2E, 0x01, 0x00, 0x00,                         // type ID 302
    0x2E, 0x01,                                     // class ID 302
    0xFF, 0xFF,                                     // no script type; no stripped byte before version 15
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // local identifier 2 (offset 64, aligned)
    0x08, 0x00, 0x00, 0x00,                         // byte start 8
    0x04, 0x00, 0x00, 0x00,                         // byte size 4
    0x2E, 0x01, 0x00, 0x00,                         // type ID 302
    0x2E, 0x01,                                     // class ID 302
    0xFF, 0xFF,                                     // no script type
    0x00, 0x00, 0x00, 0x00,                         // 0 script type references
    0x00, 0x00, 0x00, 0x00,                         // 0 external files
    0x00,                                           // user information
    // padding from 117 to 128
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x0D, 0x0C, 0x0B, 0x0A, // object 1
    0x00, 0x00, 0x00, 0x00, // padding to 8
    0x2A, 0x00, 0x00, 0x00, // object 2
};

// Version 9, little-endian, with a legacy-form type tree: two script
// behaviours (class 114) whose script references are found through the tree.
// The second one's script is object 12000 of the built-in resources file.
const std::vector<uint8_t> kVersion9Behaviours = {
    0x00, 0x00, 0x01, 0x3D, // metadata size 317
    0x00, 0x00, 0x01, 0x8C, // file size 396
    0x00, 0x00, 0x00, 0x09, // format version 9
    0x00, 0x00, 0x01, 0x60, // data offset 352
    0x00, 0x00, 0x00, 0x00, // little-endian
    '1', '.', '0', '.', '0', 'f', '1', 0x00, // engine version
    0x09, 0x00, 0x00, 0x00,                  // target platform 9
    0x01, 0x00, 0x00, 0x00,                  // 1 type
    0x72, 0x00, 0x00, 0x00,                  // type ID 114
    // root: type, name, byte size 20, index 0, not an array, version 1, flags 0, 3 children
    'M', 'o', 'x', 't', 'a', 'r', 'B', 'e', 'h', 'a', 'v', 'i', 'o', 'u', 'r', 0x00, 'B', 'a', 's', 'e', 0x00, //
    0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, //
    // m_GameObject: 8 bytes, index 1, no flags, no children
    'P', 'P', 't', 'r', '<', 'G', 'a', 'm', 'e', 'O', 'b', 'j', 'e', 'c', 't', '>', 0x00, //
    'm', '_', 'G', 'a', 'm', 'e', 'O', 'b', 'j', 'e', 'c', 't', 0x00,                     //
    0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    // m_Enabled: 1 byte, index 2, followed by padding to 4 (flag 0x4000)
    'U', 'I', 'n', 't', '8', 0x00, 'm', '_', 'E', 'n', 'a', 'b', 'l', 'e', 'd', 0x00, //
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    // m_Script: 8 bytes, index 3
    'P', 'P', 't', 'r', '<', 'M', 'o', 'x', 't', 'a', 'r', 'S', 'c', 'r', 'i', 'p', 't', '>', 0x00, //
    'm', '_', 'S', 'c', 'r', 'i', 'p', 't', 0x00,                                                   //
    0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x00, // 4 skipped bytes
    0x02, 0x00, 0x00, 0x00, // 2 objects
    // local identifier 1 (int32), start 0, size 20, type 114, class 114, 2 ignored bytes
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x72, 0x00, 0x00, 0x00, 0x72, 0x00, 0x00, 0x00,
    // local identifier 2, start 24, size 20, type 114, class 114
    0x02, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x72, 0x00, 0x00, 0x00, 0x72, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, // 1 external file
    0x00,                   // (dropped string)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // GUID 0
    0x00, 0x00, 0x00, 0x00,                                                                         // type 0
    'l', 'i', 'b', 'r', 'a', 'r', 'y', '/', 'o', 'r', 'v', 'e', 'x', ' ', 'd', 'e', 'f', 'a', 'u', 'l', 't', ' ', 'r',
    'e', 's', 'o', 'u', 'r', 'c', 'e', 's', 0x00, // path
    0x00,                                         // user information
    // padding from 337 to 352
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    // object 1: m_GameObject (0, 0), m_Enabled 1 and padding, m_Script (1, 11500)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xEC, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // padding to 24
    // object 2: m_Script (1, 12000)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xE0, 0x2E, 0x00, 0x00,
};
constexpr size_t kGameObjectByteSizeOffset = 20 + 20 + 45 + 30; // m_GameObject's byte size in kVersion9Behaviours

// Version 8: the metadata ends the file and object starts count from byte 0.
const std::vector<uint8_t> kVersion8 = {
    0x00, 0x00, 0x00, 0x32, // metadata size 50 (endianness byte included)
    0x00, 0x00, 0x00, 0x4E, // file size 78
    0x00, 0x00, 0x00, 0x08, // format version 8
    0x00, 0x00, 0x00, 0x00, // data offset (unused)
    0x00, 0x00, 0x00, 0x00, // unused
    0x00, 0x00, 0x00, 0x00, // padding to 24
    0x2A, 0x00, 0x00, 0x00, // the object at byte 24
    0x00,                   // endianness (at file size - metadata size = 28)
    '1', '.', '0', '.', '0', 'f', '1', 0x00, // engine version
    0x09, 0x00, 0x00, 0x00,                  // target platform 9
    0x00, 0x00, 0x00, 0x00,                  // 0 types: no type trees
    0x00, 0x00, 0x00, 0x00,                  // 4 skipped bytes
    0x01, 0x00, 0x00, 0x00,                  // 1 object
    // local identifier 1, start 24 (absolute), size 4, type 302, class 302, 2 ignored bytes
    0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2E, 0x01, 0x00, 0x00, 0x2E, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // 0 external files
    0x00,                   // user information
};

// clang-format on

class SerializedFileFixtureTest : public SerializedFileTest
{
protected:
    std::vector<uint8_t> WriteTinyFile(int version, bool bigEndian, std::initializer_list<int32_t> values,
                                       const char* engineVersion = "1.0.0f1")
    {
        SerializedFileWriter writer(version);
        writer.SetBigEndian(bigEndian);
        writer.SetTypeTreesEnabled(false);
        writer.SetEngineVersion(engineVersion);
        int64_t identifier = 1;
        for (int32_t value : values)
        {
            ScopedObject<TinyObject> object;
            object->m_Value = value;
            writer.AddObject(identifier++, *object);
        }
        return writer.WriteToBytes();
    }
};

TEST_F(SerializedFileFixtureTest, Version15WithTreesWhoseLayoutMatchesReadsWithThePlainReader)
{
    SerializedFile& file = Open(kVersion15WithTrees);
    ASSERT_EQ(m_Result, 0);
    EXPECT_TRUE(file.HasTypeTrees());
    EXPECT_EQ(file.GetTargetPlatform(), 9);
    ASSERT_EQ(file.GetExternalReferences().size(), 1u);
    const ExternalFileReference& external = file.GetExternalReferences()[0];
    EXPECT_EQ(external.m_PathName, "a.assets");
    EXPECT_EQ(external.m_Type, 3);
    EXPECT_EQ(external.m_GUID, (GUID{{1, 2, 3, 4}}));
    bool converted = true;
    EXPECT_EQ(ReadTinyValue(file, 1, &converted), 0x12345678);
    EXPECT_FALSE(converted);
}

TEST_F(SerializedFileFixtureTest, ARenamedStoredFieldSwitchesTheTypeToTheMatchingReaderWithoutAMessage)
{
    std::vector<uint8_t> bytes = kVersion15WithTrees;
    bytes[kFieldNameOffset + 6] = 'X'; // "m_ValuX"
    LogCapture messages;
    SerializedFile& file = Open(bytes);
    ASSERT_EQ(m_Result, 0);
    bool converted = false;
    // The field is not stored under its name: it keeps its value, and reading
    // fewer bytes than stored is no mismatch for a converted read.
    EXPECT_EQ(ReadTinyValue(file, 1, &converted), 0);
    EXPECT_TRUE(converted);
    EXPECT_TRUE(messages.Lines().empty());
}

TEST_F(SerializedFileFixtureTest, Version15BigEndianReadsSwappedAndTheWriterProducesTheSameBytes)
{
    SerializedFile& file = Open(kVersion15BigEndian);
    ASSERT_EQ(m_Result, 0);
    EXPECT_TRUE(file.IsSwapped());
    EXPECT_FALSE(file.HasTypeTrees());
    EXPECT_EQ(ReadTinyValue(file, 1), 0x12345678);
    EXPECT_EQ(WriteTinyFile(15, true, {0x12345678}), kVersion15BigEndian);
}

TEST_F(SerializedFileFixtureTest, AScriptTypeCarriesItsHashAndItsObjectNamesItWhileKeepingItsClass)
{
    SerializedFile& file = Open(kVersion15ScriptType);
    ASSERT_EQ(m_Result, 0);
    ASSERT_EQ(file.GetObjectTable().size(), 1u);
    EXPECT_EQ(file.GetObjectTable()[0].m_TypeID, -1);
    EXPECT_EQ(file.ClassIDOf(1), ScriptedObject::kClassID);
    ScopedObject<ScriptedObject> read;
    const TypeTree* tree = nullptr;
    bool converted = true;
    file.ReadObject(1, 1, false, &tree, &converted, *read);
    EXPECT_FALSE(converted);
    EXPECT_EQ(read->m_Script, 1);
    EXPECT_EQ(read->m_Value, 0x12345678);
    EXPECT_EQ(read->m_Extra[0], 0x0A0B0C0D);

    SerializedFileWriter writer;
    writer.SetBigEndian(true);
    writer.SetTypeTreesEnabled(false);
    writer.SetEngineVersion("1.0.0f1");
    writer.AddObject(1, *read);
    EXPECT_EQ(writer.WriteToBytes(), kVersion15ScriptType);
}

TEST_F(SerializedFileFixtureTest, Version14AlignsLocalIdentifiersFromTheMetadataStart)
{
    SerializedFile& file = Open(kVersion14);
    ASSERT_EQ(m_Result, 0);
    ASSERT_EQ(file.GetObjectTable().size(), 2u);
    EXPECT_EQ(file.HighestLocalIdentifier(), 2);
    EXPECT_EQ(ReadTinyValue(file, 1), 0x0A0B0C0D);
    EXPECT_EQ(ReadTinyValue(file, 2), 42);

    std::vector<uint8_t> expected = kVersion14;
    expected[20 + 38] = expected[20 + 39] = 0; // the writer pads with zeros
    EXPECT_EQ(WriteTinyFile(14, false, {0x0A0B0C0D, 42}, "ab\n2"), expected);
}

TEST_F(SerializedFileFixtureTest, Version9FindsScriptReferencesThroughTheTreeAndMapsTheBuiltinScript)
{
    SerializedFile& file = Open(kVersion9Behaviours);
    ASSERT_EQ(m_Result, 0);
    const dynamic_array<PersistentReference>& scripts = file.GetScriptTypeReferences();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].m_FileID, 1);
    EXPECT_EQ(scripts[0].m_PathID, 11500);
    EXPECT_EQ(scripts[1].m_PathID, 12000);

    int classID = 0;
    PersistentReference script;
    MemoryLabel label = kMemDefault;
    ASSERT_TRUE(file.GetObjectInfo(1, classID, script, label));
    EXPECT_EQ(classID, 114);
    EXPECT_EQ(script.m_FileID, 1);
    EXPECT_EQ(script.m_PathID, 11500);
    EXPECT_EQ(label, kMemBaseObject);
    // The behaviour whose script lives in the built-in resources file.
    ASSERT_TRUE(file.GetObjectInfo(2, classID, script, label));
    EXPECT_EQ(classID, 218);
    EXPECT_EQ(script.m_FileID, -1);
    EXPECT_EQ(script.m_PathID, 0);
    EXPECT_FALSE(file.GetObjectInfo(3, classID, script, label));
}

TEST_F(SerializedFileFixtureTest, Version9ScriptExtractionFailsAfterAFieldOfVariableSize)
{
    std::vector<uint8_t> bytes = kVersion9Behaviours;
    for (size_t i = 0; i < 4; ++i)
        bytes[kGameObjectByteSizeOffset + i] = 0xFF; // m_GameObject: -1 bytes
    LogCapture messages;
    Open(bytes);
    EXPECT_EQ(m_Result, -1);
    EXPECT_EQ(messages.Count("Script extraction failure"), 1);
}

TEST_F(SerializedFileFixtureTest, Version8KeepsItsMetadataAtTheEnd)
{
    SerializedFile& file = Open(kVersion8);
    ASSERT_EQ(m_Result, 0);
    ASSERT_NE(file.FindObjectTableEntry(1), nullptr);
    EXPECT_EQ(file.FindObjectTableEntry(1)->m_ByteStart, 24u);
    EXPECT_EQ(ReadTinyValue(file, 1), 42);
    EXPECT_EQ(WriteTinyFile(8, false, {42}), kVersion8);
}

// Header and metadata faults, each a change to a valid fixture.
struct DamagedFile
{
    const char* name;
    const std::vector<uint8_t>* fixture;
    std::function<void(std::vector<uint8_t>&)> damage;
    int result;
};

void SetBigEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

TEST_F(SerializedFileFixtureTest, DamagedHeadersAndMetadataAreRefused)
{
    const std::vector<uint8_t>* big = &kVersion15BigEndian;
    const std::vector<DamagedFile> cases = {
        {"shorter than a header", big, [](auto& b) { b.resize(19); }, -1},
        {"format version 16", big, [](auto& b) { b[11] = 16; }, 1},
        {"format version 1", big, [](auto& b) { b[11] = 1; }, -1},
        {"endianness 2", big, [](auto& b) { b[16] = 2; }, -1},
        {"unreadable metadata size", big, [](auto& b) { SetBigEndian32(b, 0, 0xFFFFFFFF); }, -1},
        {"empty metadata", big, [](auto& b) { SetBigEndian32(b, 0, 0); }, -1},
        {"metadata larger than the file", big, [](auto& b) { SetBigEndian32(b, 0, 0x100); }, -1},
        {"data offset past the file", big, [](auto& b) { SetBigEndian32(b, 12, 0x75); }, -1},
        {"file size past the data", big, [](auto& b) { SetBigEndian32(b, 4, 0x75); }, -1},
        {"object count beyond the metadata", big, [](auto& b) { SetBigEndian32(b, 20 + 37, 0x7FFFFFFF); }, -1},
        {"negative type count", big, [](auto& b) { SetBigEndian32(b, 20 + 13, 0xFFFFFFFF); }, -1},
        {"object past the file end", big, [](auto& b) { SetBigEndian32(b, 20 + 56, 5); }, -1},
        {"object start overflowing 32 bits", big, [](auto& b) { SetBigEndian32(b, 20 + 52, 0xFFFFFFF0); }, -1},
        {"metadata ending inside a string", big, [](auto& b) { b[20 + 77] = 'x'; }, -1},
        {"metadata ending before its fields", big, [](auto& b) { SetBigEndian32(b, 0, 60); }, -1},
        {"old file with empty metadata", &kVersion8, [](auto& b) { SetBigEndian32(b, 0, 0); }, -1},
        {"old file with metadata larger than the file", &kVersion8, [](auto& b) { SetBigEndian32(b, 0, 79); }, -1},
        {"old file with endianness 2", &kVersion8, [](auto& b) { b[28] = 2; }, -1},
    };
    for (const DamagedFile& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> bytes = *test.fixture;
        test.damage(bytes);
        Open(bytes);
        EXPECT_EQ(m_Result, test.result);
    }
}

TEST_F(SerializedFileFixtureTest, AnotherTargetPlatformIsRefusedWithItsMessage)
{
    std::vector<uint8_t> bytes = kVersion15BigEndian;
    bytes[20 + 11] = 5;
    LogCapture messages;
    Open(bytes);
    EXPECT_EQ(m_Result, -1);
    EXPECT_EQ(messages.Count("The file can not be loaded because it was created for another build target that is not "
                             "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                             "target platform that it is used by.\nFile's Build target is: 5\n"),
              1);
}
} // namespace
