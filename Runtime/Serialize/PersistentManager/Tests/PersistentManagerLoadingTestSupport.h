#pragma once

#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/SceneTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// An asset with a value and a direct pointer to another object. It records
// its awake calls in SceneLog() as "asset <value>:awake <mode>" and where its
// loading-thread awake ran.
class LoadAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 291;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "LoadAsset";
    static constexpr bool kIsAbstract = false;

    explicit LoadAsset(MemoryLabel label) : EditorExtension(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void AwakeOnLoadingThread() override;
    void AwakeAfterLoad(int mode) override;

    // Called after every read of an asset's fields while set.
    static inline void (*s_ReadHook)(LoadAsset& asset) = nullptr;
    // Called from every loading-thread awake while set.
    static inline void (*s_LoadingThreadAwakeHook)(LoadAsset& asset) = nullptr;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        EditorExtension::Serialize(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.TransferObjectPointer(m_Link, "m_Link", 0x10001);
        if constexpr (TransferFunction::IsReading())
        {
            if (s_ReadHook != nullptr)
                s_ReadHook(*this);
        }
    }

    int32_t m_Value = 0;
    Object* m_Link = nullptr;
    std::atomic<int> m_LoadingThreadAwakes{0};
    std::thread::id m_LoadingThread;
};

// A script-backed behaviour and a script, as far as the class registry can tell.
class LoadBehaviour : public Component
{
public:
    static constexpr int kClassID = 292;
    static constexpr int kBaseClassID = 114;
    static constexpr const char* kClassName = "LoadBehaviour";
    static constexpr bool kIsAbstract = false;

    explicit LoadBehaviour(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
};

class LoadScript : public EditorExtension
{
public:
    static constexpr int kClassID = 293;
    static constexpr int kBaseClassID = 115;
    static constexpr const char* kClassName = "LoadScript";
    static constexpr bool kIsAbstract = false;

    explicit LoadScript(MemoryLabel label) : EditorExtension(label) {}
    int GetClassID() const override { return kClassID; }
};

// Registers the classes above; for the test program's registerProgram.
void RegisterLoadingTestClasses();

// Collects run-time objects under local identifiers and writes them as one
// serialized file; references between the collected objects are stored in
// file form by the writer (objects of other files as external references,
// other run-time objects as null).
class TestFileBuilder
{
public:
    int64_t Add(Object& object, int16_t scriptTypeIndex = -1);
    // Stored bytes under the next local identifier.
    int64_t AddRaw(int classID, std::vector<uint8_t> bytes);
    SerializedFileWriter& Writer() { return m_Writer; }
    bool Write(const std::string& path);

private:
    struct Entry
    {
        int64_t localID;
        Object* object;
        int16_t scriptTypeIndex;
    };

    SerializedFileWriter m_Writer;
    std::vector<Entry> m_Entries;
    int64_t m_LastLocalID = 0;
};

// A scene test with a path-name persistent manager, a file system and a
// temporary folder for the files it writes. Objects loaded through the manager
// and remembered with Remember are destroyed after each test, and so is
// whatever is still pending.
class PersistentManagerLoadingTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }
    LoadAsset& MakeAsset(int value, Object* link = nullptr);
    // count game objects "GO<first>" ... with a transform and a probe
    // component each; every tenth is a root, the others its children.
    std::vector<GameObject*> MakeScene(TestFileBuilder& builder, int first, int count);
    void Remember(const dynamic_array<InstanceID>& instanceIDs);
    void Remember(InstanceID instanceID) { m_Loaded.push_back(instanceID); }

    PersistentManager* m_Manager = nullptr;

private:
    void DestroyLoaded();

    std::string m_Folder;
    std::vector<Object*> m_Assets;
    std::vector<InstanceID> m_Loaded;
};
