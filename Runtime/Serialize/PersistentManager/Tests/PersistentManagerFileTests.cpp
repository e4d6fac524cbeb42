/*
 * Exercises the manager's dealings with serialized files kept under mem: paths: opening, listing,
 * resolving references, redirecting, reporting load errors and closing. Naming a file or asking
 * for an ID only touches tables in memory, while listing its objects or asking for its load error
 * opens it. File indices and instance IDs outlive a closed file, but its external references can
 * be resolved only while it is open. Tests therefore often list a file just to get it opened.
 */
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr int kAbstract = AbstractStoredTestAsset::kClassID;
// Registered nowhere.
constexpr int kUnknownClass = 319;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class PersistentManagerFileTest : public PersistentManagerTest
{
};

// The first mention of a name may be the listing itself (start-up lists
// "mainData" before anything else names it).
TEST_F(PersistentManagerFileTest, FilesOpenOnFirstUseAndListOnlyCreatableObjects)
{
    WriteFile("mem:/data/level0", {{1, kStored}, {2, kAbstract}, {3, kUnknownClass}, {5, kStored}});
    EXPECT_FALSE(m_Manager->IsFileOpen("mem:/data/level0"));

    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    // Fills two parallel arrays, where entry n of one belongs to entry n of the other. Of the four
    // stored objects, 2 and 3 are left out because their classes cannot be created.
    m_Manager->ListFileObjects("mem:/data/level0", localIDs, classIDs);
    EXPECT_EQ((std::vector<int64_t>{1, 5}), std::vector<int64_t>(localIDs.begin(), localIDs.end()));
    EXPECT_EQ((std::vector<int>{kStored, kStored}), std::vector<int>(classIDs.begin(), classIDs.end()));
    EXPECT_TRUE(m_Manager->IsFileOpen("mem:/data/level0"));
}

TEST_F(PersistentManagerFileTest, IDsAreAssignedWithoutTouchingTheDisk)
{
    const InstanceID first = m_Manager->InstanceIDFromPathAndLocalID("mem:/data/nowhere", 1);
    // The file does not exist, yet IDs 2 and 4 are handed out: an ID needs only a name and a local
    // ID. The third request differs in letter case and gets the first ID again.
    EXPECT_EQ(2, first);
    EXPECT_EQ(4, m_Manager->InstanceIDFromPathAndLocalID("mem:/data/nowhere", 2));
    EXPECT_EQ(first, m_Manager->InstanceIDFromPathAndLocalID("MEM:/Data/Nowhere", 1));
    EXPECT_FALSE(m_Manager->IsFileOpen("mem:/data/nowhere"));
    ObjectLocation location;
    ASSERT_TRUE(m_Manager->LookupFileLocation(first, location));
    // The path was the first name mentioned, so it holds file index 0.
    EXPECT_EQ((ObjectLocation{0, 1}), location);
}

TEST_F(PersistentManagerFileTest, AvailabilityAndStoredClassFollowTheFilesObjectTable)
{
    WriteFile("mem:/data/assets", {{1, kStored}, {2, kAbstract}});
    struct Case
    {
        const char* name;
        int64_t localID;
        int storedClassID;
        bool available;
    };
    // The abstract object separates the two questions: its class is read from the object table,
    // but it is not available since it cannot be created. A local ID the file lacks and a file
    // that is absent both report class -1.
    const Case cases[] = {
        {"mem:/data/assets", 1, kStored, true},
        {"mem:/data/assets", 2, kAbstract, false},
        {"mem:/data/assets", 9, -1, false},
        {"mem:/data/missing", 1, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.localID);
        const InstanceID id = m_Manager->InstanceIDFromPathAndLocalID(c.name, c.localID);
        EXPECT_EQ(c.storedClassID, m_Manager->GetStoredClassID(id));
        EXPECT_EQ(c.available, m_Manager->IsObjectAvailable(id));
        EXPECT_EQ(c.available, IsInstanceIDLoadable(id));
    }
    // An ID that was not handed out has no location to look in.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(123456));
}

TEST_F(PersistentManagerFileTest, FileReferencesResolveThroughTheFilesExternalReferences)
{
    // The second external names the file itself in capitals, so that reference leads back to the
    // index the file already has.
    WriteFile("mem:/data/a", {{5, kStored}}, {"mem:/data/b", "MEM:/DATA/A"});
    WriteFile("mem:/data/b", {{5, kStored}});
    // Listing opens the file, which loads the external references the lookups below depend on.
    ASSERT_EQ((std::vector<int64_t>{5}), ListedLocalIDs("mem:/data/a"));
    const int fileA = m_Manager->InsertPathName("mem:/data/a", false);
    // Opening a names its external files.
    ASSERT_EQ(1, m_Manager->InsertPathName("mem:/data/b", false));

    struct Case
    {
        PersistentReference reference;
        InstanceID expected;
    };
    // File ID 0 means the file itself and n means its n-th external, so 1 is b and 2 is a again.
    // Local ID 7 is not stored in a but still gets an ID, because resolving does not consult the
    // object table. With two externals, 3 is past the end.
    const Case cases[] = {
        {{0, 5}, m_Manager->InstanceIDFromPathAndLocalID("mem:/data/a", 5)},
        {{1, 5}, m_Manager->InstanceIDFromPathAndLocalID("mem:/data/b", 5)},
        {{2, 7}, m_Manager->InstanceIDFromPathAndLocalID("mem:/data/a", 7)},
        {{3, 0}, 0},
        {{3, 5}, 0},
        {{-1, 5}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reference.m_FileID << "/" << c.reference.m_PathID);
        // Starts at a value no case expects, so that a failing call must write the 0 itself to
        // pass.
        InstanceID id = -1;
        EXPECT_EQ(c.expected != 0, m_Manager->FileReferenceToInstanceIDInFile(fileA, c.reference, id));
        EXPECT_EQ(c.expected, id);
    }

    // Outside a read there is no file to resolve against.
    InstanceID id = -1;
    EXPECT_FALSE(m_Manager->FileReferenceToInstanceID({0, 5}, id));
    EXPECT_EQ(0, id);
    id = -1;
    PersistentLocationToInstanceID({0, 5}, id);
    EXPECT_EQ(0, id);
}

// References are written relative to the file being written, and no file is
// ever being written: even an ID with a location has no file form.
TEST_F(PersistentManagerFileTest, NoInstanceIDHasAFileFormWhileNoFileIsWritten)
{
    WriteFile("mem:/data/a", {{5, kStored}});
    const InstanceID located = m_Manager->InstanceIDFromPathAndLocalID("mem:/data/a", 5);
    // The object can be loaded, which rules out a missing location as the reason for the failure
    // below.
    ASSERT_TRUE(m_Manager->IsObjectAvailable(located));
    // Non-zero to begin with, to show that failure clears both fields and does not leave old
    // contents.
    PersistentReference reference{3, 9};
    EXPECT_FALSE(m_Manager->InstanceIDToFileReference(located, reference));
    EXPECT_EQ(0, reference.m_FileID);
    EXPECT_EQ(0, reference.m_PathID);

    for (InstanceID id : {located, InstanceID(0), InstanceID(-12)})
    {
        SCOPED_TRACE(id);
        reference = PersistentReference{3, 9};
        InstanceIDToPersistentLocation(id, reference);
        EXPECT_EQ(0, reference.m_FileID);
        EXPECT_EQ(0, reference.m_PathID);
        ReferenceHolder holder{PPtr<Object>(id)};
        // Going through the serializer gives the same null reference: twelve zero bytes for the
        // located ID, for 0 and for a negative ID alike.
        EXPECT_EQ(std::vector<uint8_t>(12, 0), WriteToBytes(holder, kSerializeFileReferences));
    }
}

TEST_F(PersistentManagerFileTest, ClosingAndReopeningAFileKeepsItsObjectsIDs)
{
    WriteFile("mem:/data/shared", {{1, kStored}, {2, kStored}}, {"mem:/data/other"});
    // Handed out before the file is opened, so the ID has to survive both the first opening and
    // the reopening.
    const InstanceID before = m_Manager->InstanceIDFromPathAndLocalID("mem:/data/shared", 2);
    ASSERT_EQ(2u, ListedLocalIDs("mem:/data/shared").size());
    const int index = m_Manager->InsertPathName("mem:/data/shared", false);

    m_Manager->CloseFile("mem:/data/shared", true);
    EXPECT_FALSE(m_Manager->IsFileOpen("mem:/data/shared"));
    InstanceID id = 0;
    // The file index is still valid, but external 1 cannot be looked up now that the list went
    // with the closed file.
    EXPECT_FALSE(m_Manager->FileReferenceToInstanceIDInFile(index, {1, 4}, id));

    EXPECT_EQ(2u, ListedLocalIDs("mem:/Data/Shared").size());
    EXPECT_EQ(before, m_Manager->InstanceIDFromPathAndLocalID("mem:/data/shared", 2));
    ObjectLocation location;
    ASSERT_TRUE(m_Manager->LookupFileLocation(before, location));
    EXPECT_EQ((ObjectLocation{index, 2}), location);
    // Reopening brought the external list back. The external file itself was not written anywhere;
    // resolving needs just its name.
    EXPECT_TRUE(m_Manager->FileReferenceToInstanceIDInFile(index, {1, 4}, id));
}

TEST_F(PersistentManagerFileTest, RedirectsAreMatchedIgnoringCaseAndTheFirstOneStays)
{
    WriteFile("mem:/real/one", {{1, kStored}});
    WriteFile("mem:/real/two", {{1, kStored}, {2, kStored}});
    m_Manager->SetPathRedirect("Level1", "mem:/real/one");
    m_Manager->SetPathRedirect("LEVEL1", "mem:/real/two");
    // The first target has only object 1, and the second would have listed 1 and 2, so this tells
    // which redirect was kept.
    EXPECT_EQ((std::vector<int64_t>{1}), ListedLocalIDs("level1"));

    // The file must be closed, or the listing would be served from the one already open. The old
    // redirect has to be cleared too before a new target is accepted.
    m_Manager->CloseFile("level1", true);
    m_Manager->SetPathRedirect("level1", "");
    m_Manager->SetPathRedirect("level1", "mem:/real/two");
    EXPECT_EQ((std::vector<int64_t>{1, 2}), ListedLocalIDs("Level1"));

    m_Manager->CloseFile("level1", true);
    m_Manager->SetPathRedirect("LeVeL1", "");
    // With the redirect gone, nothing exists under the plain name, and the listing comes back
    // empty.
    EXPECT_TRUE(ListedLocalIDs("level1").empty());
}

TEST_F(PersistentManagerFileTest, LoadErrorMessagesNameWhyAFileDidNotOpen)
{
    WriteFile("mem:/data/good", {{1, kStored}});
    // A well-formed file apart from its version number, so that the version check alone can reject
    // it.
    SerializedFileWriter newer = BuildFile({{1, kStored}});
    newer.SetVersion(16);
    ASSERT_TRUE(newer.WriteToFile("mem:/data/newer"));
    // Shorter than a header.
    ASSERT_TRUE(WriteBytesToFile("12345", 5, "mem:/data/garbage"));

    struct Case
    {
        const char* name;
        const char* message;
    };
    // Messages quote the name as it was asked for: Newer keeps its capital though the file was
    // written in lower case.
    const Case cases[] = {
        {"mem:/data/good", ""},
        {"mem:/data/Newer", "Failed to load 'mem:/data/Newer' because its serialized file version is higher "
                            "than what this version of "
                            "Orvex supports."},
        {"mem:/data/garbage", "Unknown error occurred while loading 'mem:/data/garbage'."},
        // A file that is not there is a failure too, not a silent success.
        {"mem:/data/absent", "Failed to load 'mem:/data/absent' because the file could not be found."},
        {"", "Failed to load '' because the file could not be found."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, m_Manager->LoadErrorMessage(c.name)) << c.name;

    // Asking for the message is itself an attempt to open, so the good file is open now although
    // nothing listed it.
    EXPECT_TRUE(m_Manager->IsFileOpen("mem:/data/good"));
    EXPECT_FALSE(m_Manager->IsFileOpen("mem:/data/newer"));
    EXPECT_TRUE(ListedLocalIDs("mem:/data/absent").empty());

    // The recorded result lasts until the next attempt, which may succeed.
    WriteFile("mem:/data/absent", {{1, kStored}});
    // A new attempt is made here and replaces the earlier failure, since the file has been written
    // in the meantime.
    EXPECT_EQ("", m_Manager->LoadErrorMessage("mem:/data/absent"));
}

TEST_F(PersistentManagerFileTest, FileStreamsOpenOnceFromAnyOffsetAndStayExplicitlyLoaded)
{
    // Sixteen bytes of filler go in front, so the file can be read only when the stream starts at
    // offset 16.
    std::vector<uint8_t> bytes(16, 0xAB);
    const std::vector<uint8_t> file = BuildFile({{3, kStored}, {4, kStored}}).WriteToBytes();
    bytes.insert(bytes.end(), file.begin(), file.end());
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), "mem:/bundle"));

    LogCapture messages;
    // A missing source fails without a message and leaves no mark, so the same name can be loaded
    // properly afterwards.
    EXPECT_FALSE(m_Manager->LoadFileStream("archive:/cab-1", "mem:/nothing-here", 0, 0, -1));
    EXPECT_TRUE(messages.Lines().empty());
    EXPECT_FALSE(m_Manager->IsExplicitlyLoaded("archive:/cab-1"));

    ASSERT_TRUE(m_Manager->LoadFileStream("archive:/cab-1", "mem:/bundle", 0, 16, int64_t(file.size())));
    EXPECT_TRUE(m_Manager->IsExplicitlyLoaded("archive:/cab-1"));
    // This query compares the spelling exactly, while the check for a stream that is already
    // loaded, tested next, ignores case.
    EXPECT_FALSE(m_Manager->IsExplicitlyLoaded("ARCHIVE:/cab-1"));

    EXPECT_FALSE(m_Manager->LoadFileStream("Archive:/CAB-1", "mem:/bundle", 0, 0, -1));
    EXPECT_EQ(1, messages.Count("Tryng to load a stream which is already loaded."));
    // The refused load left the first stream in place: its objects 3 and 4 are still listed.
    EXPECT_EQ((std::vector<int64_t>{3, 4}), ListedLocalIDs("archive:/cab-1"));

    m_Manager->CloseFile("archive:/cab-1", true);
    EXPECT_FALSE(m_Manager->IsExplicitlyLoaded("archive:/cab-1"));
    EXPECT_FALSE(m_Manager->IsFileOpen("archive:/cab-1"));
}

TEST_F(PersistentManagerFileTest, UnloadingUnreferencedFilesKeepsStreamsAndFilesWithDestroyedObjects)
{
    WriteFile("mem:/data/plain", {{1, kStored}});
    WriteFile("mem:/data/destroyed", {{1, kStored}, {2, kStored}});
    WriteFile("mem:/stream", {{1, kStored}});
    ASSERT_FALSE(ListedLocalIDs("mem:/data/plain").empty());
    ASSERT_TRUE(m_Manager->LoadFileStream("stream", "mem:/stream", 0, 0, -1));
    // Mode 1 records object 2 as destroyed, and doing so opens the file, as the next assertion
    // confirms. Three files are now open.
    m_Manager->DetachObjectFromFile(m_Manager->InstanceIDFromPathAndLocalID("mem:/data/destroyed", 2), 1);
    ASSERT_TRUE(m_Manager->IsFileOpen("mem:/data/destroyed"));

    LogCapture messages;
    m_Manager->UnloadUnreferencedFiles();
    // Of the three open files only the plain one goes: the stream was loaded explicitly and the
    // other has a destroyed object on record.
    EXPECT_EQ(1, messages.Count("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"));
    EXPECT_FALSE(m_Manager->IsFileOpen("mem:/data/plain"));
    EXPECT_TRUE(m_Manager->IsFileOpen("stream"));
    EXPECT_TRUE(m_Manager->IsFileOpen("mem:/data/destroyed"));
    // Object 2 stays out of the list even though its bytes are still in the file.
    EXPECT_EQ((std::vector<int64_t>{1}), ListedLocalIDs("mem:/data/destroyed"));
}
} // namespace
