#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

// An asset with a value and a reference; its awake calls go to SceneLog()
// as "asset <value>:awake <mode>". In C++ it is a texture, so that the
// registry's texture class below (TestTexture) really is one when texture
// code walks every texture; the registry sees it as a plain asset.
class TestAsset : public Texture
{
public:
    static constexpr int kClassID = 291;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "TestAsset";
    static constexpr bool kIsAbstract = false;

    explicit TestAsset(MemoryLabel label) : Texture(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    bool ExcludeFromReferenceTracing() const override { return false; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}

    // Called on the reading thread after every read while set.
    static inline void (*s_ReadHook)(TestAsset& asset) = nullptr;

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
};

// The same data as a texture, which a load hands over as soon as it is read.
// For the class registry it derives from Texture (27), not from TestAsset.
class TestTexture : public TestAsset
{
public:
    static constexpr int kClassID = 292;
    static constexpr int kBaseClassID = 27;
    static constexpr const char* kClassName = "TestTexture";

    explicit TestTexture(MemoryLabel label) : TestAsset(label) {}
    int GetClassID() const override { return kClassID; }
};

void RegisterLoadingTestClasses();

// The live objects of the class and its derived classes, by instance ID.
std::vector<Object*> LiveObjectsOfClass(int classID);

// A temporary data folder as the current directory, a fresh persistent
// manager and an empty manager context for each test; game objects record
// OnLevelWasLoaded in SceneLog() as "<name>:level <index>". Every object a
// test loads or makes is destroyed afterwards.
class LoadingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The message handlers of the classes a test program adds (cameras,
    // renderers), registered with the probe's before the registry is final.
    virtual void RegisterMessageHandlers() {}

    // An active game object with a transform and a probe component.
    static GameObject& MakeGameObject(const char* name, GameObject* parent = nullptr);
    static TestAsset& MakeAsset(int value, Object* link = nullptr, bool texture = false);
    // Writes the objects in order under local identifiers 1, 2, ... to the
    // named file of the data folder, then destroys them.
    void WriteFile(const char* name, const std::vector<Object*>& objects);
    // The build settings listing the scenes, in their context slot.
    static void InstallBuildSettings(const std::vector<const char*>& scenes);

    static TestAsset* FindAsset(int value);
    static GameObject* FindGameObject(const char* name);

    std::string m_Folder;
    LogCapture m_Console;
};
