#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Managers/Tests/ManagerTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"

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
