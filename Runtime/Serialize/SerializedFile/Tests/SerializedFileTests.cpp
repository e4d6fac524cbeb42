/*
 * Writes serialized files into byte buffers with SerializedFileWriter, opens them through the
 * fixture and checks what SerializedFile reports and reads back. The usual path is to configure
 * the writer, add objects, call WriteToBytes, pass the bytes to Open, and assert that m_Result is
 * 0 before using the returned file. Objects go in either as real objects, whose fields are then
 * compared, or as raw bytes under a chosen class ID, which lets a test store unknown classes and
 * wrong sizes. A LogCapture is created just before the step whose messages matter, so that earlier
 * output does not count. The last tests cover opening a missing file and loading resource images.
 */
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/Tests/SampleObject.h"
#include "TestSupport/LogCapture.h"

#include <cstring>

IMPLEMENT_OBJECT_SERIALIZE(ScriptedObject)

namespace
{
// Gives the fields that ExpectSameSample compares values that differ from zero and mix signs, so a
// skipped field or a lost sign shows up. m_Target and m_Owner are left as they are, and the
// comparison leaves them out too.
void FillSample(SampleObject& object)
{
    object.m_Enabled = true;
    object.m_Layer = -7;
    object.m_Position = Vector3f(1.5f, -2.f, 3.25f);
    object.m_Rotation = Quaternionf(0.f, 0.5f, 0.5f, 0.7f);
    object.m_Name = "sample name";
    object.m_Weights = {0.25f, 4.f, -8.f};
    object.m_Short = -300;
    // Eight different bytes: any byte dropped or put in the wrong place by a swap changes the
    // value.
    object.m_Long = 0x0102030405060708LL;
    // Multiples of 17 run from 0 to 15 * 17 = 255, so they just fit a byte and all sixteen differ.
    for (int i = 0; i < 16; ++i)
        object.m_Hash.bytes[i] = uint8_t(i * 17);
}

// Compares field by field with non-fatal checks, so one run reports all the fields that differ.
// The vector and the quaternion are compared as raw bytes, which demands the exact bits and not
// merely equal floats.
void ExpectSameSample(const SampleObject& read, const SampleObject& written)
{
    EXPECT_EQ(read.m_Enabled, written.m_Enabled);
    EXPECT_EQ(read.m_Layer, written.m_Layer);
    EXPECT_EQ(memcmp(&read.m_Position, &written.m_Position, sizeof(Vector3f)), 0);
    EXPECT_EQ(memcmp(&read.m_Rotation, &written.m_Rotation, sizeof(Quaternionf)), 0);
    EXPECT_EQ(read.m_Name, written.m_Name);
    // The form of std::equal with both end iterators also compares the lengths, so a read that
    // returns too few or too many weights fails without running past either array.
    EXPECT_TRUE(
        std::equal(read.m_Weights.begin(), read.m_Weights.end(), written.m_Weights.begin(), written.m_Weights.end()));
    EXPECT_EQ(read.m_Short, written.m_Short);
    EXPECT_EQ(read.m_Long, written.m_Long);
    EXPECT_EQ(memcmp(read.m_Hash.bytes, written.m_Hash.bytes, 16), 0);
}

// One combination of writer settings. The tables below fill it by position: version, byte order,
// type trees.
struct WrittenForm
{
    int version;
    bool bigEndian;
    bool typeTrees;
};

// Every form the writer produces reads back the object it wrote, through the
// plain or the byte-swapping reader (the stored layout is the code's own).
TEST_F(SerializedFileTest, EveryVersionAndByteOrderReadsBackWhatTheWriterWrote)
{
    // Each version from 5 to 15 appears at least once, and version 15 goes through all four
    // combinations of byte order and trees.
    const WrittenForm forms[] = {
        {15, false, true}, {15, false, false}, {15, true, true}, {15, true, false}, {14, false, true},
        {13, true, false}, {12, false, true},  {11, true, true}, {10, false, true}, {9, true, true},
        {8, false, true},  {8, true, false},   {7, false, true}, {6, false, true},  {5, true, true},
    };
    ScopedObject<SampleObject> written;
    FillSample(*written);
    for (const WrittenForm& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "version " << form.version << (form.bigEndian ? " big" : " little")
                                        << (form.typeTrees ? " with trees" : ""));
        SerializedFileWriter writer(form.version);
        writer.SetBigEndian(form.bigEndian);
        writer.SetTypeTreesEnabled(form.typeTrees);
        writer.AddObject(5, *written);
        SerializedFile& file = Open(writer.WriteToBytes());
        ASSERT_EQ(m_Result, 0);
        EXPECT_EQ(file.GetFormatVersion(), form.version);
        EXPECT_EQ(file.IsSwapped(), form.bigEndian);
        EXPECT_EQ(file.HasTypeTrees(), form.typeTrees);

        // Created after Open, so the check for an empty log covers the read alone.
        LogCapture messages;
        SampleObject read(kMemBaseObject);
        const TypeTree* tree = nullptr;
        // Starts as true so that the check below proves ReadObject set it to false.
        bool converted = true;
        file.ReadObject(5, 1, false, &tree, &converted, read);
        EXPECT_FALSE(converted);
        // A tree is handed back only when the file stores them. Even then the read is not a
        // converting one, because the stored layout equals the code's.
        EXPECT_EQ(tree != nullptr, form.typeTrees);
        ExpectSameSample(read, *written);
        EXPECT_TRUE(messages.Lines().empty());
    }
}

// The name of a tree's last node: the last field of the layout it stores.
std::string LastFieldName(const TypeTree& tree)
{
    // Nodes are numbered from 0, so the last is NodeCount() - 1. The tree must have at least one
    // node, or the index would be -1.
    return TypeTreeIterator(&tree, tree.NodeCount() - 1).Name();
}

// Objects of one class whose layouts differ by script are stored under a
// script type each: every object reads back its own fields, through the
// converting reader when trees are stored (script types are never compared
// with the code's layout), through the plain one when they are not.
TEST_F(SerializedFileTest, EachScriptGetsAStoredTypeOfItsOwnAndItsObjectsReadBackTheirFields)
{
    // What is put into one object, followed by what the file must report for it. A value the
    // object's script does not store is 0 here, because a freshly created object is expected to
    // keep 0 there.
    struct Stored
    {
        int32_t script, value, first, second;
        // Negative for a script type, otherwise the class ID. Script 2 is added first and gets -1,
        // script 1 gets -2, and the object with script 0 stays under its class, 303.
        int32_t typeID;
        // Compared only for forms that store trees. It tells the layouts apart: the tree ends in
        // m_Value for script 0, m_First for script 1 and m_Third for script 2.
        const char* lastField;
    };
    // Script types are numbered -1, -2, ... as their first objects are added.
    const Stored objects[] = {
        {2, 20, 21, 22, -1, "m_Third"}, {1, 10, 11, 0, -2, "m_First"}, {0, 5, 0, 0, 303, "m_Value"},
        {2, 30, 31, 32, -1, "m_Third"}, {1, 40, 41, 0, -2, "m_First"},
    };
    // Nothing below 13 belongs here, since older versions have no script types and would report
    // the class ID for all five objects.
    const WrittenForm forms[] = {
        {15, false, true}, {15, true, true}, {13, false, true}, {15, false, false}, {14, true, false},
    };
    for (const WrittenForm& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "version " << form.version << (form.bigEndian ? " big" : " little")
                                        << (form.typeTrees ? " with trees" : ""));
        SerializedFileWriter writer(form.version);
        writer.SetBigEndian(form.bigEndian);
        writer.SetTypeTreesEnabled(form.typeTrees);
        for (size_t i = 0; i < std::size(objects); ++i)
        {
            ScopedObject<ScriptedObject> object;
            object->m_Script = objects[i].script;
            object->m_Value = objects[i].value;
            object->m_Extra[0] = objects[i].first;
            object->m_Extra[1] = objects[i].second;
            // Identifiers run from 1 to 5 in array order. The object table is ordered by
            // identifier, so its entry i describes objects[i], which the checks below rely on.
            writer.AddObject(int64_t(i) + 1, *object);
        }
        SerializedFile& file = Open(writer.WriteToBytes());
        ASSERT_EQ(m_Result, 0);
        // Fatal, because the loop below indexes the table by the position in objects.
        ASSERT_EQ(file.GetObjectTable().size(), std::size(objects));

        LogCapture messages;
        for (size_t i = 0; i < std::size(objects); ++i)
        {
            const Stored& expected = objects[i];
            SCOPED_TRACE(testing::Message() << "object " << i + 1);
            // The two IDs differ for scripted objects: the type ID picks the stored layout and may
            // be -1 or -2, while the class ID stays that of ScriptedObject.
            EXPECT_EQ(file.GetObjectTable()[i].m_TypeID, expected.typeID);
            EXPECT_EQ(file.GetObjectTable()[i].m_ClassID, ScriptedObject::kClassID);
            EXPECT_EQ(file.ClassIDOf(int64_t(i) + 1), ScriptedObject::kClassID);
            // Read twice: the first read of a type decides its layout state.
            for (int pass = 0; pass < 2; ++pass)
            {
                // A new object for each pass, so values left by the first read cannot make the
                // second one pass.
                ScopedObject<ScriptedObject> read;
                const TypeTree* tree = nullptr;
                bool converted = false;
                file.ReadObject(int64_t(i) + 1, 1, false, &tree, &converted, *read);
                EXPECT_EQ(read->m_Script, expected.script);
                EXPECT_EQ(read->m_Value, expected.value);
                EXPECT_EQ(read->m_Extra[0], expected.first);
                EXPECT_EQ(read->m_Extra[1], expected.second);
                // Conversion needs both a stored tree and a script type. With trees, object 1
                // (type -1) is converted and object 3 (type 303) is not; without trees none of
                // them is.
                EXPECT_EQ(converted, form.typeTrees && expected.typeID < 0);
                ASSERT_EQ(tree != nullptr, form.typeTrees);
                if (tree != nullptr)
                {
                    EXPECT_EQ(LastFieldName(*tree), expected.lastField);
                }
            }
        }
        EXPECT_TRUE(messages.Lines().empty());
    }
}

// Before version 13 types carry no script hash: every object is stored under
// its class, whose tree is its first object's.
TEST_F(SerializedFileTest, OlderVersionsStoreScriptedObjectsUnderTheirClass)
{
    // Version 12 is the last one without script hashes. The script number doubles as the
    // identifier, so script 1 is added first and supplies the tree of the class.
    SerializedFileWriter writer(12);
    for (int32_t script : {1, 2})
    {
        ScopedObject<ScriptedObject> object;
        object->m_Script = script;
        writer.AddObject(script, *object);
    }
    SerializedFile& file = Open(writer.WriteToBytes());
    ASSERT_EQ(m_Result, 0);
    for (const ObjectTableEntry& entry : file.GetObjectTable())
        EXPECT_EQ(entry.m_TypeID, ScriptedObject::kClassID);
    ScopedObject<ScriptedObject> read;
    const TypeTree* tree = nullptr;
    bool converted = false;
    // Object 2 has script 2, yet the tree returned for it ends in m_First, the layout of script 1.
    // Only the tree is checked here, not the values read through it.
    file.ReadObject(2, 1, false, &tree, &converted, *read);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(LastFieldName(*tree), "m_First");
}

// Objects are added as 30, -4, 7 and must come back in ascending order, whatever the order of
// adding.
TEST_F(SerializedFileTest, ObjectTableQueriesFollowLocalIdentifierOrder)
{
    SerializedFileWriter writer;
    // The bytes are stored as given. The writer is left at its default byte order, in which {1, 0,
    // 0, 0} reads as 1.
    writer.AddRawObject(30, TinyObject::kClassID, {1, 0, 0, 0});
    writer.AddRawObject(-4, 1000, {2, 0, 0, 0}); // no class of that ID
    writer.AddRawObject(7, TinyObject::kClassID, {3, 0, 0, 0});
    SerializedFile& file = Open(writer.WriteToBytes());
    ASSERT_EQ(m_Result, 0);

    dynamic_array<int64_t> listed(kMemTempAlloc);
    file.ListLocalIdentifiers(listed);
    // The object of class 1000 is left out of the list because no such class exists, although
    // HasObject and ClassIDOf below still find it.
    EXPECT_EQ(std::vector<int64_t>(listed.begin(), listed.end()), (std::vector<int64_t>{7, 30}));
    EXPECT_TRUE(file.HasObject(-4));
    EXPECT_FALSE(file.HasObject(8));
    EXPECT_EQ(file.ClassIDOf(-4), 1000);
    EXPECT_EQ(file.HighestLocalIdentifier(), 30);
    EXPECT_EQ(ReadTinyValue(file, 7), 3);
    EXPECT_EQ(ReadTinyValue(file, 30), 1);
}

// Consecutive identifiers are found by position, the rest by search: a gap
// puts every later entry off its position.
TEST_F(SerializedFileTest, ObjectTableLookupsFindEveryEntryAroundAGap)
{
    // The first entry is 10, so 10, 11 and 12 sit at index identifier - 10. After the gap 14 sits
    // at index 3 instead of 4. The first data byte repeats the identifier, so reading a
    // neighbour's data would show.
    SerializedFileWriter writer;
    for (int64_t identifier : {10, 11, 12, 14, 15})
        writer.AddRawObject(identifier, TinyObject::kClassID, {uint8_t(identifier), 0, 0, 0});
    SerializedFile& file = Open(writer.WriteToBytes());
    ASSERT_EQ(m_Result, 0);
    for (int64_t identifier : {10, 11, 12, 14, 15})
    {
        ASSERT_NE(file.FindObjectTableEntry(identifier), nullptr) << identifier;
        EXPECT_EQ(file.FindObjectTableEntry(identifier)->m_LocalIdentifier, identifier);
        EXPECT_EQ(ReadTinyValue(file, identifier), identifier);
    }
    // One before the first entry, one in the gap, one past the end and a negative one. For 13 the
    // position 13 - 10 = 3 exists but holds 14, so a lookup by position must still compare the
    // identifier.
    for (int64_t identifier : {9, 13, 16, -1})
        EXPECT_EQ(file.FindObjectTableEntry(identifier), nullptr) << identifier;
}

TEST_F(SerializedFileTest, EmptyFileHasHighestIdentifierZeroAndReadsNothing)
{
    SerializedFile& file = Open(SerializedFileWriter().WriteToBytes());
    ASSERT_EQ(m_Result, 0);
    EXPECT_EQ(file.HighestLocalIdentifier(), 0);
    // Reading an identifier that the table lacks gives 0, the same result as a stored zero.
    EXPECT_EQ(ReadTinyValue(file, 1), 0);
}

TEST_F(SerializedFileTest, RetiredClassIDsAreReadAsTheirSuccessors)
{
    // Each pair is the stored class ID and the one reported. The last pair maps 114 to itself: an
    // ID without a successor passes through unchanged.
    const int pairs[][2] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}, {114, 114}};
    SerializedFileWriter writer;
    // The stored class ID also serves as the identifier, which keeps the entries distinct. The
    // data may be empty since only the table is queried.
    for (const auto& pair : pairs)
        writer.AddRawObject(pair[0], pair[0], {});
    SerializedFile& file = Open(writer.WriteToBytes());
    ASSERT_EQ(m_Result, 0);
    for (const auto& pair : pairs)
        EXPECT_EQ(file.ClassIDOf(pair[0]), pair[1]);
}

TEST_F(SerializedFileTest, ScriptTypeReferencesAndExternalsSurviveTheRoundTrip)
{
    SerializedFileWriter writer;
    writer.AddExternalReference({"library/orvex default resources", 0, GUID{{0, 0, 14, 0}}});
    writer.AddExternalReference({"sharedassets0.assets", 2, GUID{{9, 8, 7, 6}}});
    const int16_t builtin = writer.AddScriptTypeReference(1, 12000);
    // Too large for 32 bits: a path ID cut to its low half would come back as 0.
    const int16_t other = writer.AddScriptTypeReference(2, int64_t(1) << 40);
    // The index returned for a script reference is what ties an object to it.
    writer.AddRawObject(1, 114, {}, builtin);
    writer.AddRawObject(2, 114, {}, other);
    SerializedFile& file = Open(writer.WriteToBytes());
    ASSERT_EQ(m_Result, 0);
    ASSERT_EQ(file.GetExternalReferences().size(), 2u);
    EXPECT_EQ(file.GetExternalReferences()[1].m_PathName, "sharedassets0.assets");
    EXPECT_EQ(file.GetExternalReferences()[1].m_GUID, (GUID{{9, 8, 7, 6}}));

    int classID = 0;
    PersistentReference script;
    MemoryLabel label = kMemDefault;
    ASSERT_TRUE(file.GetObjectInfo(1, classID, script, label));
    // Both objects are stored as class 114. The one whose script reference leads to the default
    // resources file is reported as 218, the other keeps 114 and returns its reference in full.
    EXPECT_EQ(classID, 218);
    ASSERT_TRUE(file.GetObjectInfo(2, classID, script, label));
    EXPECT_EQ(classID, 114);
    EXPECT_EQ(script.m_FileID, 2);
    EXPECT_EQ(script.m_PathID, int64_t(1) << 40);

    // References can be added after opening; the list of the open file grows from 2 to 3.
    file.AppendExternalReference({"extra.assets", 0, GUID{}});
    EXPECT_EQ(file.GetExternalReferences().size(), 3u);
}

struct MismatchCase
{
    int classID;
    const char* message;
};

// Each object stores 8 bytes and ReadTinyValue takes 4. The value must still arrive, and the
// difference must be logged exactly once.
TEST_F(SerializedFileTest, ReadingFewerBytesThanStoredReportsTheClassMessage)
{
    // The class ID selects the text: 114 gets the hint about scripts, while a builtin class is
    // reported by its name.
    const MismatchCase cases[] = {
        {114, "A script behaviour (script unknown or not yet loaded) has a different serialization layout when "
              "loading. (Read 4 bytes but expected 8 bytes)\nDid you #ifdef ORVEX_EDITOR a section of your "
              "serialized properties in any of your scripts?"},
        {1, "Mismatched serialization in the builtin class 'GameObject'. (Read 4 bytes but expected 8 bytes)"},
    };
    for (const MismatchCase& test : cases)
    {
        SCOPED_TRACE(test.classID);
        SerializedFileWriter writer;
        writer.AddRawObject(1, test.classID, {9, 0, 0, 0, 0, 0, 0, 0});
        SerializedFile& file = Open(writer.WriteToBytes());
        ASSERT_EQ(m_Result, 0);
        LogCapture messages;
        EXPECT_EQ(ReadTinyValue(file, 1), 9);
        EXPECT_EQ(messages.Count(test.message), 1);
    }
}

TEST_F(SerializedFileTest, FilesWithoutTreesMustCarryThisEngineVersion)
{
    struct VersionCase
    {
        const char* version;
        uint32_t options;
        int result;
    };
    // The engine's own version passes and a foreign one is refused. A version text followed by a
    // line break and 2 passes, with 3 it is refused. The builtin resources option lets the foreign
    // version through.
    const VersionCase cases[] = {
        {kEngineVersion, 0, 0},
        {"0.9.1f3", 0, -1},
        {"made elsewhere\n2", 0, 0},
        {"made elsewhere\n3", 0, -1},
        {"0.9.1f3", kSerializeBuiltinResources, 0},
    };
    for (const VersionCase& test : cases)
    {
        SCOPED_TRACE(test.version);
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        writer.SetEngineVersion(test.version);
        writer.AddRawObject(1, TinyObject::kClassID, {0, 0, 0, 0});
        // Must exist before Open, because the version message is logged while the file is being
        // opened.
        LogCapture messages;
        Open(writer.WriteToBytes(), test.options);
        EXPECT_EQ(m_Result, test.result);
        const std::string expected = "Invalid serialized file version. File: \"" + m_Path +
                                     "\". Expected version: " + kEngineVersion + ". Actual version: " + test.version +
                                     ".";
        // A refused file logs the message once, with the stored version text unchanged, line break
        // included. An accepted one does not log it.
        EXPECT_EQ(messages.Count(expected), test.result == 0 ? 0 : 1);
    }
}

TEST_F(SerializedFileTest, BuiltinResourceObjectsGetEveryHideFlag)
{
    SerializedFileWriter writer;
    writer.AddRawObject(1, TinyObject::kClassID, {0, 0, 0, 0});
    const std::vector<uint8_t> bytes = writer.WriteToBytes();
    // The same bytes are opened twice, so a difference in the hide flags can only come from the
    // options.
    for (uint32_t options : {0u, uint32_t(kSerializeBuiltinResources)})
    {
        SerializedFile& file = Open(bytes, options);
        ASSERT_EQ(m_Result, 0);
        ScopedObject<TinyObject> object;
        const TypeTree* tree = nullptr;
        bool converted = false;
        file.ReadObject(1, 1, true, &tree, &converted, *object);
        EXPECT_TRUE(object->IsPersistent());
        EXPECT_EQ(object->GetHideFlags(), options != 0 ? int(kHideFlagsMask) : 0);
    }
}

TEST_F(SerializedFileTest, AFileInsideAnotherIsReadFromItsOffset)
{
    SerializedFileWriter writer;
    writer.AddRawObject(3, TinyObject::kClassID, {0x44, 0x33, 0x22, 0x11});
    const std::vector<uint8_t> inner = writer.WriteToBytes();
    // 100 bytes before the file and 50 after it hold 0xEE, so reading from a wrong offset meets
    // filler instead of a valid header.
    std::vector<uint8_t> outer(100 + inner.size() + 50, 0xEE);
    std::copy(inner.begin(), inner.end(), outer.begin() + 100);

    SerializedFile& file = Open(outer, 0, 100, int64_t(inner.size()));
    ASSERT_EQ(m_Result, 0);
    EXPECT_EQ(ReadTinyValue(file, 3), 0x11223344);
    // A length that reaches past the end of the source is refused.
    Open(outer, 0, 100, int64_t(outer.size()));
    // The range would end at 100 + outer.size(), which is 100 bytes past the end of the source.
    EXPECT_EQ(m_Result, -1);
}

TEST_F(SerializedFileTest, AMissingFileFailsToOpen)
{
    // Calls InitializeRead directly on a path that was never written. The file is put into m_Files
    // before the call, so the fixture holds it whatever the result.
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    m_Files.push_back(file);
    EXPECT_EQ(file->InitializeRead("mem:/absent.assets", ResourceImageGroup(), 7168, 0), -1);
}

TEST_F(SerializedFileTest, ResourceImagesLoadWholeFilesOrKeepOnlyThePath)
{
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(WriteBytesToFile(data, sizeof(data), "mem:/test.assets.res"));
    // The last argument of Create decides whether the file is loaded (false) or only its path is
    // kept (true).
    ResourceImageGroup images;
    images.Create(kResourceImageDefault, "mem:/test.assets.res", false);
    images.Create(kResourceImageStreamed, "mem:/test.assets.res", true);
    images.Create(kResourceImageGPU, "mem:/absent.resG", false);

    const ResourceImage& loaded = *images.Get(kResourceImageDefault);
    ASSERT_EQ(loaded.GetSize(), sizeof(data));
    EXPECT_EQ(memcmp(loaded.GetData(), data, sizeof(data)), 0);
    const ResourceImage& streamed = *images.Get(kResourceImageStreamed);
    EXPECT_EQ(streamed.GetData(), nullptr);
    EXPECT_EQ(streamed.GetPath(), "mem:/test.assets.res");
    // A missing file still fills its slot: Get returns an image, but one without data.
    EXPECT_EQ(images.Get(kResourceImageGPU)->GetData(), nullptr);

    // Moving the group hands over the images themselves. The address of the loaded image stays the
    // same, so the reference taken above remains valid, and the old group's slot becomes null.
    ResourceImageGroup moved(std::move(images));
    EXPECT_EQ(images.Get(kResourceImageDefault), nullptr);
    EXPECT_EQ(moved.Get(kResourceImageDefault), &loaded);
}
} // namespace
