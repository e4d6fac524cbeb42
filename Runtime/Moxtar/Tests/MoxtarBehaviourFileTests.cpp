// Script behaviours written to serialized files and loaded back through the
// persistent manager: each script class is a stored type of its own.
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace MoxtarBehaviourFileTests
{
using namespace BehaviourScripts;

namespace
{
// A script class whose fields differ from Scored's in name and type.
class Weighted : public EngineMoxtarBehaviour
{
public:
    float weight;
    int32_t rank;
};
// The assembly, namespace and class name given here must match those that the script assets below
// pass to Init, since that is how an asset finds its class. An asset that finds none leaves its
// behaviour without an instance.
const auto s_WeightedClass = Moxtar::ClassBuilder<Weighted>("BehaviourTestGame.dll", "BehaviourTests", "Weighted")
                                 .Parent<EngineMoxtarBehaviour>()
                                 .Field("weight", &Weighted::weight)
                                 .Field("rank", &Weighted::rank);

// Adds the file side to BehaviourTest: a file system, a read manager, a path-based persistent
// manager and a temporary folder for the files that a test writes. Objects that come in through
// Load are remembered by instance ID and deleted in TearDown, so the tests do not delete them.
class BehaviourFileTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up before the file services and goes down after them, so TearDown
        // mirrors this order.
        BehaviourTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array. Each test
        // gets a folder of its own, which lets several tests use the same file names.
        char pattern[] = "/tmp/orvex-behaviour-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // Loaded objects are deleted last loaded first, and while the persistent manager that
        // loaded them still exists.
        for (auto it = m_Loaded.rbegin(); it != m_Loaded.rend(); ++it)
            DeleteObject(FindLiveObject(*it));
        DestroyTestPersistentManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        BehaviourTest::TearDown();
    }

    // Gets the instance ID for a path and local identifier, then resolves it to the object, which
    // loads it if need be. The cast to T is unchecked, so the caller must name the type stored
    // under that identifier. A null result is passed on and not recorded.
    template<class T>
    T* Load(const std::string& path, int64_t localIdentifier)
    {
        Object* object =
            PPtrToObject(GetPersistentManager()->InstanceIDFromPathAndLocalID(path.c_str(), localIdentifier));
        if (object != nullptr)
            m_Loaded.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }

    // Uses EXPECT_TRUE because a fatal ASSERT cannot stand in a function that returns a value. On
    // failure the test goes on with whatever the hash holds.
    static Hash128 ScriptHash(const ::MoxtarBehaviour& behaviour)
    {
        Hash128 hash;
        EXPECT_TRUE(behaviour.GetSerializedScriptHash(hash));
        return hash;
    }

    std::string m_Folder;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(BehaviourFileTest, TheScriptHashNamesTheScriptClassAndIsAbsentWithoutAnInstance)
{
    // One Scored shares its game object with the Weighted and the other sits on a second object,
    // so the hashes can follow the class but not the game object.
    GameObject& gameObject = MakeObject("Player");
    const ::MoxtarBehaviour& scored = AddScript<Scored>(gameObject);
    const ::MoxtarBehaviour& otherScored = AddScript<Scored>(MakeObject("Other"));
    const ::MoxtarBehaviour& weighted = AddScript<Weighted>(gameObject);
    EXPECT_EQ(ScriptHash(scored), ScriptHash(otherScored));
    EXPECT_NE(ScriptHash(scored), ScriptHash(weighted));
    // Two hashes left at their default value would also compare equal, so this check gives the
    // equality above its meaning.
    EXPECT_NE(ScriptHash(scored), Hash128());

    ScopedObject<::MoxtarBehaviour> unbound;
    Hash128 hash;
    EXPECT_FALSE(unbound->GetSerializedScriptHash(hash));
}

// The weighted behaviour is loaded first: were the class's one stored tree
// the scored behaviours' (the first written), it would be read through that
// tree and lose its fields.
TEST_F(BehaviourFileTest, BehavioursOfTwoScriptClassesLoadTheirOwnFieldsWithAndWithoutTypeTrees)
{
    // The script assets exist before the behaviours are added, so that the behaviours refer to
    // them; the GetScript assertions below make sure of it before anything is written.
    ScopedObject<MoxtarScript> scoredScript;
    scoredScript->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    scoredScript->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScopedObject<MoxtarScript> weightedScript;
    weightedScript->Init("", "Weighted", "BehaviourTests", "BehaviourTestGame.dll", false);
    weightedScript->AwakeAfterLoad(kDefaultAwakeFromLoad);
    GameObject& gameObject = MakeObject("Player");
    ::MoxtarBehaviour& scored = AddScript<Scored>(gameObject);
    ::MoxtarBehaviour& weighted = AddScript<Weighted>(gameObject);
    ::MoxtarBehaviour& secondScored = AddScript<Scored>(gameObject);
    // All the values differ, so fields read from the wrong object or through the wrong layout show
    // up as wrong numbers.
    static_cast<Scored*>(scored.GetInstance())->score = 7;
    static_cast<Scored*>(secondScored.GetInstance())->score = 11;
    static_cast<Weighted*>(weighted.GetInstance())->weight = 2.5f;
    static_cast<Weighted*>(weighted.GetInstance())->rank = 9;
    ASSERT_EQ(scored.GetScript(), PPtr<MoxtarScript>(scoredScript.object));
    ASSERT_EQ(secondScored.GetScript(), PPtr<MoxtarScript>(scoredScript.object));
    ASSERT_EQ(weighted.GetScript(), PPtr<MoxtarScript>(weightedScript.object));

    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        // Each pass writes a file of its own name, because the objects loaded in the first pass
        // stay alive until TearDown and belong to the first path.
        const std::string path = m_Folder + (typeTrees ? "/trees.assets" : "/plain.assets");
        {
            SerializedFileWriter writer;
            writer.SetTypeTreesEnabled(typeTrees);
            writer.AddObject(1, *scoredScript);
            writer.AddObject(2, *weightedScript);
            // The two Scored behaviours stand on either side of the Weighted one. The file thus
            // holds two objects of one script class and one of another, and object 5 must find the
            // type of object 3 again, not that of its neighbour.
            writer.AddObject(3, scored);
            writer.AddObject(4, weighted);
            writer.AddObject(5, secondScored);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        }
        // Drops earlier messages, so that the layout check at the end of the pass judges just the
        // loads that follow.
        m_Console.Clear();
        ASSERT_NE(Load<MoxtarScript>(path, 1), nullptr);
        ASSERT_NE(Load<MoxtarScript>(path, 2), nullptr);

        auto* loadedWeighted = Load<::MoxtarBehaviour>(path, 4);
        auto* loadedScored = Load<::MoxtarBehaviour>(path, 3);
        auto* loadedSecond = Load<::MoxtarBehaviour>(path, 5);
        ASSERT_NE(loadedWeighted, nullptr);
        ASSERT_NE(loadedScored, nullptr);
        ASSERT_NE(loadedSecond, nullptr);
        // The classes are asserted before the instances are cast, since the static_casts below
        // would read a wrong class's memory without any error.
        ASSERT_EQ(loadedWeighted->GetScriptClass(), Moxtar::TypeOf<Weighted>());
        ASSERT_EQ(loadedScored->GetScriptClass(), Moxtar::TypeOf<Scored>());
        ASSERT_EQ(loadedSecond->GetScriptClass(), Moxtar::TypeOf<Scored>());
        EXPECT_EQ(static_cast<Weighted*>(loadedWeighted->GetInstance())->weight, 2.5f);
        EXPECT_EQ(static_cast<Weighted*>(loadedWeighted->GetInstance())->rank, 9);
        EXPECT_EQ(static_cast<Scored*>(loadedScored->GetInstance())->score, 7);
        EXPECT_EQ(static_cast<Scored*>(loadedSecond->GetInstance())->score, 11);
        // Correct values alone are not enough: a read that consumed too few or too many bytes
        // would report this message.
        EXPECT_FALSE(m_Console.Contains("different serialization layout")) << m_Console.Text();
    }
}

// A behaviour stored with 4 bytes more than its class reads: the message
// names the script by its namespace-qualified class once the script is loaded.
TEST_F(BehaviourFileTest, ALayoutMismatchNamesTheLoadedScriptsFullClassName)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& scored = AddScript<Scored>(MakeObject("Player"));
    const std::string written = m_Folder + "/written.assets";
    {
        // This first file is written just to get the behaviour's stored bytes. Type trees are off
        // here and in the second file, so the bytes are read by the layout of the class and not by
        // a stored description.
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        writer.AddObject(1, *script);
        writer.AddObject(3, scored);
        ASSERT_TRUE(writer.WriteToFile(written.c_str()));
    }
    std::vector<uint8_t> bytes(GetFileLength(written.c_str()));
    ASSERT_TRUE(ReadFromFile(written.c_str(), bytes.data(), 0, bytes.size()));
    // Opened directly and not through the persistent manager, as just the object table is wanted:
    // it tells where object 3 starts and how long it is.
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    ASSERT_EQ(file->InitializeRead(written.c_str(), ResourceImageGroup(), 7168, 0), 0);
    // The entry is copied by value because it is still used after the file is released.
    const ObjectTableEntry entry = *file->FindObjectTableEntry(3);
    file->Release();
    // m_ByteStart counts from the start of the file, so it indexes the whole-file buffer directly.
    std::vector<uint8_t> longer(bytes.begin() + entry.m_ByteStart,
                                bytes.begin() + entry.m_ByteStart + entry.m_ByteSize);
    // The four extra zero bytes come after the real data, so the fields still read normally and
    // the surplus is noticed at the end.
    longer.resize(longer.size() + 4, 0);

    const std::string path = m_Folder + "/longer.assets";
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        writer.AddObject(1, *script);
        // AddRawObject stores the given bytes as they are, under the same local identifier and
        // class ID that the real behaviour had.
        writer.AddRawObject(3, ClassID::MoxtarBehaviour, longer);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    }
    ASSERT_NE(Load<MoxtarScript>(path, 1), nullptr);
    // Cleared after the script is loaded, so the count below covers the behaviour's load alone.
    m_Console.Clear();
    // The mismatch is reported but does not stop the load: an object still comes back.
    ASSERT_NE(Load<::MoxtarBehaviour>(path, 3), nullptr);
    // The read count is what the class consumed, the expected count what the file stores. For an
    // entry of 60 bytes, the message would say 60 read and 64 expected.
    const std::string expected = "A script behaviour (probably BehaviourTests.Scored?) has a different serialization "
                                 "layout when loading. (Read " +
                                 std::to_string(entry.m_ByteSize) + " bytes but expected " +
                                 std::to_string(entry.m_ByteSize + 4) + " bytes)";
    EXPECT_EQ(m_Console.Count(expected), 1) << m_Console.Text();
}
// A reference field holding a behaviour of another, loaded file is stored as
// that file and the behaviour's local identifier, and read back, with and
// without type trees, as the loaded behaviour's script object.
TEST_F(BehaviourFileTest, AReferenceToABehaviourOfAnotherLoadedFileReadsBackAsItsScriptObject)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& partner = AddScript<Scored>(MakeObject("Partner"));
    static_cast<Scored*>(partner.GetInstance())->score = 5;
    const std::string partnerPath = m_Folder + "/partner.assets";
    {
        // The partner's file is written once with the writer's default setting; the loop below
        // varies type trees for the referring file alone.
        SerializedFileWriter writer;
        writer.AddObject(1, *script);
        writer.AddObject(2, partner);
        ASSERT_TRUE(writer.WriteToFile(partnerPath.c_str()));
    }
    ASSERT_NE(Load<MoxtarScript>(partnerPath, 1), nullptr);
    auto* loadedPartner = Load<::MoxtarBehaviour>(partnerPath, 2);
    ASSERT_NE(loadedPartner, nullptr);
    ASSERT_NE(loadedPartner->GetInstance(), nullptr);

    ::MoxtarBehaviour& scored = AddScript<Scored>(MakeObject("Player"));
    // The field holds the script object of the loaded partner, not the behaviour itself, so
    // writing has to get from the script object to its behaviour and reading has to go back.
    static_cast<Scored*>(scored.GetInstance())->partner = static_cast<EngineObject*>(loadedPartner->GetInstance());
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        const std::string path = m_Folder + (typeTrees ? "/trees.assets" : "/plain.assets");
        {
            SerializedFileWriter writer;
            writer.SetTypeTreesEnabled(typeTrees);
            writer.AddObject(1, *script);
            // The partner is not added to this writer, so the reference cannot be stored as one
            // within the file.
            writer.AddObject(3, scored);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        }
        ASSERT_NE(Load<MoxtarScript>(path, 1), nullptr);
        auto* loaded = Load<::MoxtarBehaviour>(path, 3);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetInstance(), nullptr);
        // Compares pointers: the reference has to lead to the partner already loaded, not to a
        // second copy of it.
        EXPECT_EQ(static_cast<Scored*>(loaded->GetInstance())->partner, loadedPartner->GetInstance());
    }
}
// A reference to a behaviour stored later in the same file: the behaviour is
// made before it is read, and gets its script object from the script type
// that the file's object table names for it, so the reference reads as that
// script object, not as null.
TEST_F(BehaviourFileTest, AReferenceToABehaviourStoredLaterInTheFileReadsAsItsScriptObject)
{
    ScopedObject<MoxtarScript> script;
    script->Init("", "Scored", "BehaviourTests", "BehaviourTestGame.dll", false);
    script->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ::MoxtarBehaviour& scored = AddScript<Scored>(MakeObject("Player"));
    ::MoxtarBehaviour& partner = AddScript<Scored>(MakeObject("Partner"));
    static_cast<Scored*>(partner.GetInstance())->score = 5;
    static_cast<Scored*>(scored.GetInstance())->partner = static_cast<EngineObject*>(partner.GetInstance());
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        const std::string path = m_Folder + (typeTrees ? "/trees.assets" : "/plain.assets");
        {
            SerializedFileWriter writer;
            writer.SetTypeTreesEnabled(typeTrees);
            writer.AddObject(1, *script);
            // The referring behaviour gets the lower identifier and is added first, so its
            // reference points forward to object 4.
            writer.AddObject(3, scored);
            writer.AddObject(4, partner);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        }
        ASSERT_NE(Load<MoxtarScript>(path, 1), nullptr);
        // Object 3 is asked for before object 4, so its reference is resolved while the test has
        // not yet loaded the partner.
        auto* loaded = Load<::MoxtarBehaviour>(path, 3);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetInstance(), nullptr);
        auto* loadedPartner = Load<::MoxtarBehaviour>(path, 4);
        ASSERT_NE(loadedPartner, nullptr);
        ASSERT_NE(loadedPartner->GetInstance(), nullptr);
        // The pointers match if loading object 4 kept the script object made for the reference.
        // The score of 5 then shows that the stored fields were read into that same object.
        EXPECT_EQ(static_cast<Scored*>(loaded->GetInstance())->partner, loadedPartner->GetInstance());
        EXPECT_EQ(static_cast<Scored*>(loadedPartner->GetInstance())->score, 5);
    }
}
} // namespace
} // namespace MoxtarBehaviourFileTests
