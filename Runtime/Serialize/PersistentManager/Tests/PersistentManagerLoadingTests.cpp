/*
 * Checks how the persistent manager turns stored objects into live ones, with everything running
 * on the test's own thread. A test writes a small file, maps a path and local identifier to an
 * instance ID, loads by that ID or by whole file, and then inspects the live map, the pending
 * objects and the logs. LoadObject hands back a live, awoken object, while whole-file and bulk
 * loads leave objects read but pending until a later lookup, drain or FinishPendingLoads takes
 * them. Ordinary instance IDs are handed out in steps of two starting at 2, so the literal IDs
 * expected below depend on the order in which a test asks for them.
 */
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerLoadingTestSupport.h"
#include "TestSupport/LogCapture.h"

#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

namespace
{
// Matched as a substring of a log line and counted, so a test can tell one refused load from
// several.
const char* const kRecursiveLoadMessage =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of "
    "C# "
    "classes may not load objects either eg. DivozoVOZUdezeza.TextContent should be moved to OnEnable. See "
    "stacktrace.)";

// Unchecked downcast: the caller has to know that the object is a LoadAsset. Null passes through
// as null, which lets tests assert on the result.
LoadAsset* AsAsset(Object* object)
{
    return static_cast<LoadAsset*>(object);
}

// Shared steps for the tests below. WriteAssets makes the input, IDOf and LoadOnThisThread also
// register IDs for the cleanup after the test, and IntegrateAll ends the pending state that
// LoadOnThisThread leaves behind.
class PersistentManagerObjectLoadingTest : public PersistentManagerLoadingTest
{
protected:
    // Writes assets 1 .. count with values 10, 20, ...; asset 1 points at asset 2.
    std::string WriteAssets(const char* name, int count)
    {
        TestFileBuilder builder;
        std::vector<LoadAsset*> assets;
        for (int i = 1; i <= count; ++i)
            assets.push_back(&MakeAsset(10 * i));
        // The link is set before the assets go to the builder. With a count of 1 there is no
        // second asset and the link stays null.
        if (count >= 2)
            assets[0]->m_Link = assets[1];
        // Assets are added in creation order, so local identifier n belongs to the asset with
        // value 10 * n. Asset 2 has to be in the same builder, or asset 1's link to it would be
        // stored as null.
        for (LoadAsset* asset : assets)
            builder.Add(*asset);
        EXPECT_TRUE(builder.Write(PathOf(name)));
        return PathOf(name);
    }
    // Works for identifiers the file does not contain and for files that do not exist, because an
    // ID is assigned to the pair of path and local identifier and not to a stored object. Asking
    // again for the same pair gives the same ID.
    InstanceID IDOf(const std::string& path, int64_t localID)
    {
        const InstanceID instanceID = m_Manager->InstanceIDFromPathAndLocalID(path.c_str(), localID);
        Remember(instanceID);
        return instanceID;
    }
    // An empty identifier list with a count of -1 asks for the whole file; instanceIDs receives
    // one entry per stored object. The objects are read but not live afterwards. Mode 0 gives
    // ordinary persistent IDs, mode 1 the preallocated range used for scenes.
    void LoadOnThisThread(const std::string& path, dynamic_array<InstanceID>& instanceIDs, int mode = 0)
    {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        LoadProgress progress;
        EXPECT_EQ(m_Manager->LoadWholeFile(path.c_str(), localIDs, instanceIDs, -1, mode, progress), 0);
        Remember(instanceIDs);
    }
    // Makes the remaining read objects live. FinishPendingLoads is called with the manager's lock
    // held, so the lock and unlock belong around it.
    void IntegrateAll()
    {
        m_Manager->Lock();
        m_Manager->FinishPendingLoads();
        m_Manager->Unlock();
    }
};
} // namespace

TEST_F(PersistentManagerObjectLoadingTest, LoadObjectReadsTheObjectAndWhatItPointsAtAndAwakesThemInIDOrder)
{
    const std::string path = WriteAssets("assets", 2);
    const InstanceID first = IDOf(path, 1);
    const InstanceID second = IDOf(path, 2);
    // Cleared so that the comparison at the end sees just the awakes caused by this load.
    SceneLog().clear();

    Object* object = m_Manager->LoadObject(first);

    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FindLiveObject(first), object);
    LoadAsset* linked = AsAsset(FindLiveObject(second));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(AsAsset(object)->m_Link, linked);
    EXPECT_EQ(linked->m_Value, 20);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(AsAsset(object)->m_LoadingThreadAwakes, 1);
    EXPECT_EQ(linked->m_LoadingThreadAwakes, 1);
    // Asset 1 has the lower ID and is awoken first, although asset 2 is the one it depends on. The
    // order follows the IDs and not the references.
    EXPECT_EQ(SceneLog(), (std::vector<std::string>{"asset 10:awake 3", "asset 20:awake 3"}));
    // The linked object must have left the pending set too, or a later integration would handle it
    // a second time.
    EXPECT_EQ(m_Manager->FindPendingObject(second), nullptr);
}

TEST_F(PersistentManagerObjectLoadingTest, LoadObjectTakesAnObjectALoaderReadAndAwakesItAlone)
{
    const std::string path = WriteAssets("assets", 2);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadOnThisThread(path, instanceIDs);
    SceneLog().clear();

    // Asset 2 was already read by the whole-file load, so this call only has to finish it. Asset 1
    // points at it but was not asked for, and stays pending.
    Object* object = m_Manager->LoadObject(instanceIDs[1]);

    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FindLiveObject(instanceIDs[1]), object);
    EXPECT_EQ(SceneLog(), std::vector<std::string>{"asset 20:awake 3"});
    EXPECT_EQ(FindLiveObject(instanceIDs[0]), nullptr);
    EXPECT_NE(m_Manager->FindReadPendingObject(instanceIDs[0]), nullptr);
    IntegrateAll();
}

TEST_F(PersistentManagerObjectLoadingTest, LoadObjectAnswersNullSilentlyForAnIDWithoutObject)
{
    const std::string path = WriteAssets("assets", 1);
    LogCapture console;
    // Three ways to have no object: an ID that was never handed out, a known file without that
    // local identifier, and a file that does not exist. None of them may write to the log.
    EXPECT_EQ(m_Manager->LoadObject(4242), nullptr);
    EXPECT_EQ(m_Manager->LoadObject(IDOf(path, 9)), nullptr);
    EXPECT_EQ(m_Manager->LoadObject(IDOf(PathOf("missing"), 1)), nullptr);
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(PersistentManagerObjectLoadingTest, LoadObjectRefusesToStartAReadInsideARead)
{
    const std::string path = WriteAssets("assets", 2);
    const InstanceID second = IDOf(path, 2);
    // The read hook is a plain function pointer, so its lambda cannot capture and reaches the
    // test's values through statics. They keep their values between runs and are therefore set
    // again here.
    static InstanceID s_Nested;
    static Object* s_NestedResult;
    s_Nested = second;
    // A non-null marker that is never dereferenced. Finding null later proves that the hook ran
    // and that the nested load returned null, not that the variable was left untouched.
    s_NestedResult = reinterpret_cast<Object*>(1);
    LoadAsset::s_ReadHook = [](LoadAsset& asset) {
        // Only asset 1 has the value 10. Without this check the read of asset 2 would try a nested
        // load as well and the report count would be 2.
        if (asset.m_Value == 10)
            s_NestedResult = GetPersistentManager()->LoadObject(s_Nested);
    };
    LogCapture console;

    Object* object = m_Manager->LoadObject(IDOf(path, 1));

    ASSERT_NE(object, nullptr);
    EXPECT_EQ(s_NestedResult, nullptr);
    int reports = 0;
    for (const std::string& line : console.Lines())
        reports += line.find(kRecursiveLoadMessage) != std::string::npos;
    EXPECT_EQ(reports, 1);
    // The refused object was still read as the first one's reference.
    EXPECT_NE(FindLiveObject(second), nullptr);
}

// Inside a read the manager refuses every load with a report, so each question
// the object model asks it shows in the log.
TEST_F(PersistentManagerObjectLoadingTest, ResolvingAsksTheManagerOnlyForPositiveIDsThatAreNotLive)
{
    // Asset 3 is linked from nowhere, so loading asset 1 does not bring it in and it is still not
    // live when the hook asks for it.
    const std::string path = WriteAssets("assets", 3);
    const InstanceID first = IDOf(path, 1);
    // Loaded through the first one's link: destroyed with the others at the end.
    IDOf(path, 2);
    static InstanceID s_Third;
    static std::vector<Object*> s_Resolved;
    s_Third = IDOf(path, 3);
    s_Resolved.clear();
    LoadAsset::s_ReadHook = [](LoadAsset& asset) {
        if (asset.m_Value == 10)
        {
            // Zero and the two negative IDs must be answered without asking the manager; the ID of
            // asset 3 is the one question that reaches it. All four give null, so only the single
            // report in the log separates the cases.
            s_Resolved = {PPtrToObject(0), InstanceIDToObjectLoadIfNeeded(-5), PPtrToObject(-123456),
                          PPtrToObject(s_Third)};
        }
    };
    LogCapture console;

    Object* object = PPtrToObject(first);

    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FindLiveObject(first), object);
    EXPECT_EQ(s_Resolved, std::vector<Object*>(4, nullptr));
    int reports = 0;
    for (const std::string& line : console.Lines())
        reports += line.find(kRecursiveLoadMessage) != std::string::npos;
    EXPECT_EQ(reports, 1);

    LoadAsset::s_ReadHook = nullptr;
    // Outside a read the same question loads the object, which shows that the earlier null came
    // from the refusal and not from a bad ID.
    Object* third = PPtrToObject(s_Third);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(FindLiveObject(s_Third), third);
}

TEST_F(PersistentManagerObjectLoadingTest, LookupsOffTheMainThreadSeeReadObjectsThatAreNotYetLive)
{
    const std::string path = WriteAssets("assets", 2);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadOnThisThread(path, instanceIDs);
    Object* first = m_Manager->FindReadPendingObject(instanceIDs[0]);
    Object* second = m_Manager->FindReadPendingObject(instanceIDs[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // These two lookups ask for the thread-safe behaviour by flag: they return the pending object
    // but leave it out of the live map. They have to run before the lookup with flag 0, which
    // makes the second object live.
    EXPECT_EQ(InstanceIDToObject(instanceIDs[0], true), first);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(instanceIDs[1], kInstanceIDToObjectThreadSafe), second);
    EXPECT_EQ(FindLiveObject(instanceIDs[0]), nullptr);
    EXPECT_EQ(FindLiveObject(instanceIDs[1]), nullptr);
    // The main thread's lookup takes the object into the map.
    EXPECT_EQ(InstanceIDToObjectThreadSafe(instanceIDs[1], 0), second);
    EXPECT_EQ(FindLiveObject(instanceIDs[1]), second);
    IntegrateAll();
}

// Stored references are converted relative to the file being read: file ID 0
// is that file, other numbers its external references; path ID 0 is null.
TEST_F(PersistentManagerObjectLoadingTest, ReferencesInFileFormResolveRelativeToTheFileBeingRead)
{
    // Builds the 16 bytes LoadAsset reads: the value in bytes 0 to 3, then the link as file ID in
    // bytes 4 to 7 and path ID in bytes 8 to 15. Raw bytes allow references the writer would not
    // produce from real objects.
    const auto storedAsset = [](int32_t value, int32_t fileID, int64_t pathID) {
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), &value, 4);
        std::memcpy(bytes.data() + 4, &fileID, 4);
        std::memcpy(bytes.data() + 8, &pathID, 8);
        return bytes;
    };
    TestFileBuilder other;
    other.AddRaw(LoadAsset::kClassID, storedAsset(70, 0, 0));
    ASSERT_TRUE(other.Write(PathOf("other")));

    struct Case
    {
        int32_t fileID;
        int64_t pathID;
        InstanceID expected;
    };
    // The rows are stored under local identifiers 1 to 4. {0, 1} therefore points at the object of
    // the first row, and {2, 1} names a second external reference while the file has just one, so
    // it resolves to null.
    const Case cases[] = {
        {1, 1, IDOf(PathOf("other"), 1)},
        {0, 1, IDOf(PathOf("assets"), 1)},
        {1, 0, 0},
        {2, 1, 0},
    };
    TestFileBuilder builder;
    ExternalFileReference external;
    external.m_PathName = PathOf("other");
    // The first external reference added is the one that file ID 1 stands for.
    builder.Writer().AddExternalReference(external);
    for (const Case& c : cases)
        builder.AddRaw(LoadAsset::kClassID, storedAsset(1, c.fileID, c.pathID));
    ASSERT_TRUE(builder.Write(PathOf("assets")));

    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadOnThisThread(PathOf("assets"), instanceIDs);
    IntegrateAll();

    ASSERT_EQ(instanceIDs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << cases[i].fileID << "/" << cases[i].pathID);
        LoadAsset* asset = AsAsset(FindLiveObject(instanceIDs[i]));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->m_Link, cases[i].expected == 0 ? nullptr : FindLiveObject(cases[i].expected));
        if (cases[i].expected != 0)
        {
            // The comparison above would also hold if the target had never been loaded, with null
            // on both sides. This check rules that out.
            EXPECT_NE(asset->m_Link, nullptr);
        }
    }
}

// 5000 locations of another file raise the highest ID to 20000 after the
// reservation; the scene's range then starts at 20002.
TEST_F(PersistentManagerObjectLoadingTest, PreallocatedRangeComputesIDsFromLocalIDsAndIsGoneAfterTheLoad)
{
    const std::string path = WriteAssets("level0", 5);
    // Moves the ordinary IDs up, so the first location below gets 10002 and the 5000th gets 10000
    // + 2 * 5000 = 20000. No file named "other" is needed, since only its locations are
    // registered.
    m_Manager->ReserveLowInstanceIDs();
    InstanceID highest = 0;
    for (int64_t localID = 1; localID <= 5000; ++localID)
        highest = m_Manager->InstanceIDFromPathAndLocalID("other", localID);
    ASSERT_EQ(highest, 20000);

    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadOnThisThread(path, instanceIDs, 1);

    // Each ID is the range start plus twice the local identifier: 20002 + 2 * 1 = 20004 up to
    // 20002 + 2 * 5 = 20012.
    EXPECT_EQ(std::vector<InstanceID>(instanceIDs.begin(), instanceIDs.end()),
              (std::vector<InstanceID>{20004, 20006, 20008, 20010, 20012}));
    ObjectLocation location;
    // IDs from the range are computed and have no file location of their own. The next ordinary ID
    // continues above the highest one used, 20012 + 2 = 20014, so it cannot collide with an object
    // of the scene.
    EXPECT_FALSE(m_Manager->LookupFileLocation(20006, location));
    EXPECT_EQ(m_Manager->InstanceIDFromPathAndLocalID("other", 5001), 20014);
    EXPECT_FALSE(AsAsset(m_Manager->FindReadPendingObject(20004))->IsPersistent());
    IntegrateAll();
    // The stored link to local identifier 2 went through the same computation and reached 20006.
    EXPECT_EQ(AsAsset(FindLiveObject(20004))->m_Link, FindLiveObject(20006));
}

// A negative local identifier would land below the range, on IDs that other
// objects already have; it is refused instead. A local identifier whose range
// would pass the 32-bit IDs loads the file with ordinary IDs.
TEST_F(PersistentManagerObjectLoadingTest, SceneLocalIDsOutsideARangeNeverAliasOtherObjects)
{
    const std::string other = WriteAssets("other", 1);
    const InstanceID otherID = IDOf(other, 1);
    Object* live = m_Manager->LoadObject(otherID);
    ASSERT_EQ(otherID, 2);
    // The value 5 in the first four bytes, followed by a null reference.
    const std::vector<uint8_t> stored = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The writer is used directly because TestFileBuilder numbers objects itself and could store
    // neither a negative nor a huge local identifier.
    SerializedFileWriter below;
    below.AddRawObject(-1, LoadAsset::kClassID, stored);
    below.AddRawObject(1, LoadAsset::kClassID, stored);
    ASSERT_TRUE(below.WriteToFile(PathOf("below").c_str()));
    SerializedFileWriter huge;
    // Twice 2^40 does not fit into 32 bits, so no range can be laid out for this file.
    huge.AddRawObject(int64_t(1) << 40, LoadAsset::kClassID, stored);
    ASSERT_TRUE(huge.WriteToFile(PathOf("huge").c_str()));
    LogCapture console;

    dynamic_array<InstanceID> belowIDs(kMemTempAlloc);
    LoadOnThisThread(PathOf("below"), belowIDs, 1);
    dynamic_array<InstanceID> hugeIDs(kMemTempAlloc);
    LoadOnThisThread(PathOf("huge"), hugeIDs, 1);
    IntegrateAll();

    // The range starts at 4, right above the live object's ID 2. Local identifier 1 gives 4 + 2 =
    // 6, but -1 would give 4 - 2 = 2, the ID of the live object. The refused entry keeps its place
    // in the result as 0.
    EXPECT_EQ(std::vector<InstanceID>(belowIDs.begin(), belowIDs.end()), (std::vector<InstanceID>{0, 6}));
    EXPECT_TRUE(console.Contains("it lies outside the file's preallocated range"));
    EXPECT_EQ(FindLiveObject(otherID), live);
    ASSERT_EQ(hugeIDs.size(), 1u);
    // The highest ID in use is 6 by now, so the ordinary ID is 8. With an ordinary ID the object
    // is also persistent, although mode 1 was asked for.
    EXPECT_EQ(hugeIDs[0], 8);
    EXPECT_TRUE(console.Contains("the file's range would pass the 32-bit instance IDs"));
    ASSERT_NE(FindLiveObject(8), nullptr);
    EXPECT_EQ(AsAsset(FindLiveObject(8))->m_Value, 5);
    EXPECT_TRUE(FindLiveObject(8)->IsPersistent());
}

TEST_F(PersistentManagerObjectLoadingTest, ObjectsOfClassesWithoutFactoryAreReportedAndSkipped)
{
    TestFileBuilder builder;
    builder.Add(MakeAsset(10));
    // No class is registered for 299. It sits between two loadable objects to show that skipping
    // it does not disturb the one that follows.
    builder.AddRaw(299, std::vector<uint8_t>(8, 0));
    builder.AddRaw(LoadAsset::kClassID, std::vector<uint8_t>(16, 0));
    const std::string path = PathOf("assets");
    ASSERT_TRUE(builder.Write(path));
    LogCapture console;

    EXPECT_EQ(m_Manager->LoadObject(IDOf(path, 2)), nullptr);
    // This time the local identifiers are named explicitly and their count is passed in place of
    // -1.
    dynamic_array<int64_t> localIDs({1, 2, 3}, kMemTempAlloc);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadProgress progress;
    EXPECT_EQ(m_Manager->LoadWholeFile(path.c_str(), localIDs, instanceIDs, 3, 0, progress), 0);
    Remember(instanceIDs);

    // The instance IDs stay parallel to the requested local identifiers, so the skipped object
    // still has its entry at index 1, with nothing pending under it.
    EXPECT_NE(m_Manager->FindReadPendingObject(instanceIDs[0]), nullptr);
    EXPECT_EQ(m_Manager->FindPendingObject(instanceIDs[1]), nullptr);
    EXPECT_NE(m_Manager->FindReadPendingObject(instanceIDs[2]), nullptr);
    int reports = 0;
    for (const std::string& line : console.Lines())
        reports += line.find("Could not produce class with ID 299") != std::string::npos;
    // One report from LoadObject and one from the whole-file load: the failure is not remembered,
    // and each attempt reports it again.
    EXPECT_EQ(reports, 2);
    IntegrateAll();
}

// The stored object is shorter than what the class reads: the reader stops at
// the end of the object's range with one report, and the object after it loads.
TEST_F(PersistentManagerObjectLoadingTest, AnObjectRangeThatRunsPastItsEndIsReportedOnce)
{
    TestFileBuilder builder;
    builder.Add(MakeAsset(10));
    // Eight of the sixteen bytes: the value 7 and a file ID of 1, with the path ID missing. The
    // value read before the end is kept and the link stays null.
    builder.AddRaw(LoadAsset::kClassID, {7, 0, 0, 0, 1, 0, 0, 0});
    builder.Add(MakeAsset(30));
    ASSERT_TRUE(builder.Write(PathOf("assets")));
    LogCapture console;

    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    LoadOnThisThread(PathOf("assets"), instanceIDs);
    IntegrateAll();

    ASSERT_EQ(instanceIDs.size(), 3u);
    LoadAsset* shortened = AsAsset(FindLiveObject(instanceIDs[1]));
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(shortened->m_Value, 7);
    EXPECT_EQ(shortened->m_Link, nullptr);
    ASSERT_NE(FindLiveObject(instanceIDs[2]), nullptr);
    EXPECT_EQ(AsAsset(FindLiveObject(instanceIDs[2]))->m_Value, 30);
    const std::string expected = "The file '" + PathOf("assets") +
                                 "' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]";
    int reports = 0;
    for (const std::string& line : console.Lines())
        reports += line.find("is corrupted!") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(console.Contains(expected));
}

TEST_F(PersistentManagerObjectLoadingTest, BulkLoadsReadNoObjectTwiceAndReadWhatTheObjectsPointAt)
{
    const std::string path = WriteAssets("assets", 3);
    const InstanceID first = IDOf(path, 1);
    const InstanceID second = IDOf(path, 2);
    const InstanceID third = IDOf(path, 3);
    // Asset 3 is made live first, so the second bulk load meets one live object and two that are
    // read but pending.
    Object* live = m_Manager->LoadObject(third);
    ASSERT_NE(live, nullptr);

    // Starts outside the range of progress values, so the 1.0 checked below must have been written
    // by the load.
    float progressValue = -1.0f;
    LoadProgress progress;
    progress.m_Progress = &progressValue;
    static int s_Callbacks;
    s_Callbacks = 0;
    // The callback takes a plain function pointer, hence the static counter. It runs once for the
    // first load even though two objects are read, because asset 2 comes in only through the link.
    progress.m_Callbacks.push_back({[](Object*, void*) { ++s_Callbacks; }, nullptr});
    const InstanceID once[] = {first};
    m_Manager->LoadObjectsOnThread(once, 1, progress);
    // A total of 0 reports the loads as complete.
    EXPECT_EQ(progressValue, 1.0f);
    EXPECT_EQ(s_Callbacks, 1);
    LoadAsset* firstAsset = AsAsset(m_Manager->FindReadPendingObject(first));
    ASSERT_NE(firstAsset, nullptr);
    // The pointed-at object was produced for the reference and read afterwards.
    LoadAsset* secondAsset = AsAsset(m_Manager->FindReadPendingObject(second));
    ASSERT_NE(secondAsset, nullptr);
    EXPECT_EQ(firstAsset->m_Link, secondAsset);

    const InstanceID again[] = {first, second, third};
    progress.m_Total = 3;
    // Nothing is left to read here, so neither the callback count nor the loading-thread awake
    // counts may grow, yet the progress still has to end at 1.0.
    m_Manager->LoadObjectsOnThread(again, 3, progress);
    EXPECT_EQ(s_Callbacks, 1);
    EXPECT_EQ(firstAsset->m_LoadingThreadAwakes, 1);
    EXPECT_EQ(secondAsset->m_LoadingThreadAwakes, 1);
    EXPECT_EQ(AsAsset(live)->m_LoadingThreadAwakes, 1);
    EXPECT_EQ(progressValue, 1.0f);

    LoadedInstanceIDQueue loaded(kMemSerialization, 4, SIZE_MAX);
    m_Manager->PushPendingInstanceIDs(loaded);
    std::vector<InstanceID> pushed;
    for (InstanceID instanceID = 0; loaded.TryTake(instanceID);)
        pushed.push_back(instanceID);
    // Sorted because the test does not depend on the order in which pending IDs are pushed. Asset
    // 3 is live and must not be among them.
    std::sort(pushed.begin(), pushed.end());
    EXPECT_EQ(pushed, (std::vector<InstanceID>{first, second}));
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    // 9999 has no pending object and must be passed over, which leaves one object in the queue.
    const InstanceID drained[] = {second, 9999};
    m_Manager->DrainPendingObjectsByID(drained, 2, queue);
    EXPECT_EQ(queue.GetCategory(1).size(), 1u);
    EXPECT_EQ(m_Manager->FindPendingObject(second), nullptr);
    // The drained object has left the manager's pending set, so FinishPendingLoads no longer
    // reaches it and the queue has to register it. IntegrateAll then finishes the first asset.
    queue.RegisterObjectsLocked();
    IntegrateAll();
    EXPECT_NE(FindLiveObject(first), nullptr);
}

// The bulk loads keep the file being read active through each object's
// loading-thread awake, so references in file form resolve there as well.
TEST_F(PersistentManagerObjectLoadingTest, LoadingThreadAwakesOfBulkLoadsResolveReferencesInTheirFile)
{
    static std::vector<InstanceID> s_Resolved;
    LoadAsset::s_LoadingThreadAwakeHook = [](LoadAsset&) {
        InstanceID resolved = 0;
        // File ID 0 is the file being read, so this has an answer only while that file is active.
        // Local identifier 2 is not stored in the one-asset files used here; the conversion yields
        // an ID without needing the object.
        GetPersistentManager()->FileReferenceToInstanceID(PersistentReference{0, 2}, resolved);
        s_Resolved.push_back(resolved);
    };
    struct Case
    {
        const char* name;
        void (*load)(PersistentManager& manager, const std::string& path, InstanceID first);
    };
    const Case cases[] = {
        {"objects",
         [](PersistentManager& manager, const std::string&, InstanceID first) {
             LoadProgress progress;
             manager.LoadObjectsOnThread(&first, 1, progress);
         }},
        {"whole file",
         [](PersistentManager& manager, const std::string& path, InstanceID) {
             dynamic_array<int64_t> localIDs(kMemTempAlloc);
             dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
             LoadProgress progress;
             manager.LoadWholeFile(path.c_str(), localIDs, instanceIDs, -1, 0, progress);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name is also the file name, so each way of loading gets a file from which
        // nothing has been read yet.
        const std::string path = WriteAssets(c.name, 1);
        const InstanceID first = IDOf(path, 1);
        s_Resolved.clear();
        c.load(*m_Manager, path, first);
        EXPECT_EQ(s_Resolved, std::vector<InstanceID>{IDOf(path, 2)});
    }
}

TEST_F(PersistentManagerObjectLoadingTest, ReloadFromDiskReadsTheObjectAgainOrSaysWhyItCannot)
{
    const std::string path = WriteAssets("assets", 1);
    LoadAsset* asset = AsAsset(m_Manager->LoadObject(IDOf(path, 1)));
    ASSERT_NE(asset, nullptr);
    // Differs from the stored 10, so the reload has to overwrite the field in the existing object
    // to pass.
    asset->m_Value = 99;
    SceneLog().clear();

    EXPECT_TRUE(m_Manager->ReloadFromDisk(*asset));
    EXPECT_EQ(asset->m_Value, 10);
    // One awake from the first load and one from the reload, which runs both the loading-thread
    // awake and the main-thread awake again.
    EXPECT_EQ(asset->m_LoadingThreadAwakes, 2);
    EXPECT_EQ(SceneLog(), std::vector<std::string>{"asset 10:awake 3"});

    LogCapture console;
    // This asset was made at run time and has no file location, which is a different failure from
    // a known location whose object is gone.
    EXPECT_FALSE(m_Manager->ReloadFromDisk(MakeAsset(5)));
    EXPECT_TRUE(console.Contains("Trying to reload asset from disk that is not stored on disk"));
    // The file is closed before it is removed, so the reload cannot be served by a file the
    // manager still has open and has to look on disk.
    m_Manager->CloseFile(path.c_str(), false);
    std::remove(path.c_str());
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*asset));
    EXPECT_TRUE(console.Contains("Trying to reload asset but can't find object on disk"));
}

namespace
{
// What the fake bridge was told while one behaviour was produced. The pointers default to null, so
// calls is what tells a call with a null script from no call at all.
struct ScriptInstanceCall
{
    Object* behaviour = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    Object* script = nullptr;
    int scriptInstanceID = 0;
    int calls = 0;
};
// Only its address is used, as a recognisable script class that is never dereferenced.
int gScriptClassToken;

// A script runtime that records the script instance it is asked to create.
void RecordScriptInstances(FakeScriptingBridge& bridge, ScriptInstanceCall& call)
{
    // The callbacks hold a reference to the record, so it has to outlive the bridge.
    bridge.createScriptInstance = [&call](Object* behaviour, ScriptingClassPtr scriptClass, ScriptingObjectPtr,
                                          Object* script) {
        call.behaviour = behaviour;
        call.scriptClass = scriptClass;
        call.script = script;
        ++call.calls;
    };
    bridge.setBehaviourScriptInstanceID = [&call](Object*, int instanceID) { call.scriptInstanceID = instanceID; };
    bridge.scriptClassOfScript = [](Object*) { return reinterpret_cast<ScriptingClassPtr>(&gScriptClassToken); };
}
} // namespace

// A behaviour's script is used when it is live or pending and really a
// script; otherwise the behaviour is still created, without a script class.
TEST_F(PersistentManagerObjectLoadingTest, BehavioursGetTheirScriptInstanceWhenProduced)
{
    struct Case
    {
        const char* what;
        bool liveScript;
        bool scriptIsAnAsset;
        bool runtime;
    };
    // Only the first row ends with the script in use. In the next two the runtime is still called,
    // but with a null script and a null class; in the last there is no runtime to call.
    const Case cases[] = {
        {"live script", true, false, true},
        {"missing script", false, false, true},
        {"asset in the script's place", true, true, true},
        {"no script runtime", true, false, false},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new file per case gives new instance IDs, so no case finds objects of an earlier one.
        const std::string name = "behaviours" + std::to_string(file++);
        TestFileBuilder builder;
        // File ID 0 and local identifier 50 place the script in the behaviour's own file, where no
        // such object is stored. It can therefore be found only if the test creates it under that
        // ID.
        const int16_t scriptIndex = builder.Writer().AddScriptTypeReference(0, 50);
        LoadBehaviour* source = static_cast<LoadBehaviour*>(
            CreateObjectOfClass(LoadBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        builder.Add(*source, scriptIndex);
        ASSERT_TRUE(builder.Write(PathOf(name.c_str())));
        DeleteObject(source);

        // The ID is needed before the load, because the script created below must carry exactly
        // the ID that the file's script reference resolves to.
        const InstanceID scriptID = IDOf(PathOf(name.c_str()), 50);
        Object* script = nullptr;
        if (c.liveScript)
        {
            script = CreateObjectOfClass(c.scriptIsAnAsset ? LoadAsset::kClassID : LoadScript::kClassID, scriptID,
                                         kMemBaseObject, kCreateObjectDefault);
        }
        ScriptInstanceCall call;
        // Left empty, no fake runtime exists for this case. It is declared after the record its
        // callbacks refer to, so it is destroyed first.
        std::optional<FakeScriptingBridge> bridge;
        if (c.runtime)
            RecordScriptInstances(bridge.emplace(), call);

        Object* behaviour = m_Manager->LoadObject(IDOf(PathOf(name.c_str()), 1));

        ASSERT_NE(behaviour, nullptr);
        const bool scriptUsed = c.liveScript && !c.scriptIsAnAsset;
        EXPECT_EQ(call.calls, c.runtime ? 1 : 0);
        if (c.runtime)
        {
            EXPECT_EQ(call.behaviour, behaviour);
            // The behaviour keeps the ID of its script even when nothing usable is found under it.
            EXPECT_EQ(call.scriptInstanceID, scriptID);
            EXPECT_EQ(call.script, scriptUsed ? script : nullptr);
            EXPECT_EQ(call.scriptClass, scriptUsed ? reinterpret_cast<ScriptingClassPtr>(&gScriptClassToken) : nullptr);
        }
        // Deleted only after the checks above, which compare against its address.
        DeleteObject(script);
    }
}
