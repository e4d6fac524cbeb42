#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The instance IDs of the stand-in assets in the order they became live
// through a load from a file.
inline std::vector<InstanceID> gLoadedAssets;

// Assets of classes that later layers build, with factories under their
// listed IDs and names, so that files can hold them and loads can be watched.
template<int ID>
class StandInAsset : public NamedObject
{
public:
    static constexpr int kClassID = ID;
    static constexpr int kBaseClassID = ListedClass(ID).baseClassID;
    static constexpr const char* kClassName = ListedClass(ID).name;
    static constexpr bool kIsAbstract = false;

    explicit StandInAsset(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int) override { gLoadedAssets.push_back(GetInstanceID()); }
};

typedef StandInAsset<ClassID::Texture2D> StandInTexture;
typedef StandInAsset<ClassID::Shader> StandInShader;
typedef StandInAsset<ClassID::Material> StandInMaterial;
typedef StandInAsset<ClassID::Mesh> StandInMesh;
typedef StandInAsset<ClassID::Font> StandInFont;
typedef StandInAsset<ClassID::MoxtarScript> StandInScript;

// For the test program's registration.
void RegisterResourcesTestClasses();

// A made-from-code object of the class with a run-time ID, named.
Object* CreateAsset(int classID, const char* name = "");

// Script objects and classes as a fake runtime gives them, while it lives:
// one script class per engine class, each deriving from kBaseClass only.
class FakeScriptTypes
{
public:
    FakeScriptTypes();
    static ScriptingClassPtr ClassOf(int classID);
    static inline ScriptingClassPtr const kBaseClass = reinterpret_cast<ScriptingClassPtr>(uintptr_t(8));

private:
    FakeScriptingBridge m_Bridge;
};

// Each test gets a fresh file system, persistent manager and temporary
// folder; every object still live afterwards is destroyed.
class ResourcesTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the objects under their local identifiers into a file of the
    // temporary folder and destroys them; answers the file's path.
    std::string WriteFile(const char* name, const std::vector<std::pair<int64_t, Object*>>& objects);
    // The ID the persistent manager gives the object of a file.
    InstanceID FileObject(const std::string& path, int64_t localIdentifier);

    std::string m_Folder;
};
