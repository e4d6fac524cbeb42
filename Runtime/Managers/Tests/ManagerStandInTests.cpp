#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Managers/Tests/ManagerTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"

#include <set>

// Of the managers, only these three keep their outgoing references from being traced.
TEST_F(ManagerLoadingTest, TagResourceAndNetworkManagersAloneAreExcludedFromReferenceTracing)
{
    std::vector<int> classIDs = AllGlobalManagerClassIDs();
    classIDs.insert(classIDs.end(), {RenderSettings::kClassID, LightmapSettings::kClassID});
    for (int classID : classIDs)
    {
        Object* manager = CreateManager(classID);
        ASSERT_NE(manager, nullptr) << classID;
        const bool excluded = classID == TagManager::kClassID || classID == ResourceManager::kClassID ||
                              classID == NetworkManager::kClassID;
        EXPECT_EQ(manager->ExcludeFromReferenceTracing(), excluded) << GetObjectClassName(*manager);
    }
}

// Of every class this program can make, exactly those of the list (textures,
// meshes, the tag, resource and network managers, script assets, asset
// bundles and preload data) keep their outgoing references from being traced.
TEST(ObjectClassesTest, OnlyTheListedClassesAreExcludedFromReferenceTracing)
{
    const std::set<int> excluded = {27, 28, 43, 78, 84, 89, 115, 117, 142, 147, 149, 150};
    std::set<int> made;
    for (const ClassTableEntry& entry : kClassTable)
    {
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record == nullptr || record->factory == nullptr)
            continue;
        Object* object = CreateObjectOfClass(entry.classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr) << entry.name;
        EXPECT_EQ(object->ExcludeFromReferenceTracing(), excluded.count(entry.classID) == 1) << entry.name;
        made.insert(entry.classID);
        DeleteObject(object);
    }
    // The textures and meshes have their code in libraries this program does not register.
    for (int classID : {ClassID::PreloadData, ClassID::AssetBundle, ClassID::MoxtarScript, ClassID::TagManager,
                        ClassID::ResourceManager, ClassID::NetworkManager})
        EXPECT_EQ(made.count(classID), 1u) << ClassIDToName(classID);
}
