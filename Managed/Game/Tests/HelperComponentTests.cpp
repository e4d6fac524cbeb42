/*
 * Checks the helpers shared across the game's code: finding and adding components, loading prefabs
 * and assets, formatting durations, parsing integers, and telling device classes and layer masks.
 * The first group runs on the plain fixture and puts the runtime managers it needs into the
 * context itself, taking them out again at the end of the test. The second group runs on the flow
 * fixture, which can list prefabs by path.
 */
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Tests/FlowTestSupport.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <limits>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::Transform;

class HelperComponents : public GameTest
{
protected:
    // Records the object in m_Objects, so a test need not destroy what it makes here.
    GameObject* NewGameObject(const char16_t* name)
    {
        auto* gameObject = Moxtar::New<GameObject>(Moxtar::NewString(name));
        m_Objects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
};

TEST_F(HelperComponents, ComponentsAreFoundOrAddedOnce)
{
    GameObject* root = NewGameObject(u"Root");
    GameObject* panel = NewGameObject(u"Panel");
    panel->get_transform()->SetParent(root->get_transform());
    UILoader* added = GenericHelper::GetOrAddComponent<UILoader>(panel->get_transform());
    ASSERT_NE(added, nullptr);
    // The same pointer comes back, so the second call found the component instead of adding
    // another.
    EXPECT_EQ(GenericHelper::GetOrAddComponent<UILoader>(panel->get_transform()), added);

    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, false), added);
    // Name and component must match on the same object: "Root" exists but carries no UILoader. The
    // next check shows that the search includes the root itself.
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Root"_s, false), nullptr);
    EXPECT_EQ(GenericHelper::FindInChildren<Transform>(root, u"Root"_s, false), root->get_transform());
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(nullptr, u"Panel"_s, false), nullptr);
    // The last argument decides whether inactive objects are searched, so the hidden panel is
    // found only with true.
    panel->SetActive(false);
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, false), nullptr);
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, true), added);
}

TEST_F(HelperComponents, MissingResourcesGiveNullAndCreateNothing)
{
    // An empty resource manager makes every path a missing one.
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    EXPECT_EQ(UILoader::CreateUI(u"UI/Missing"_s), nullptr);
    // CreateUI stays silent about a missing prefab, whereas ResManager::Load below logs one line.
    EXPECT_TRUE(m_Console.Lines().empty());
    EXPECT_EQ(ResManager::Load<OrvexEngine::TextAsset>(u"Tables/Missing"_s), nullptr);
    ASSERT_EQ(m_Console.Lines().size(), 1u);
    EXPECT_NE(m_Console.Lines()[0].find("Resource not found: Tables/Missing"), std::string::npos);
    EXPECT_EQ(UILoader::LoadPrefab(nullptr), nullptr);
    // The manager dies with this scope, so the context must not keep its pointer for later tests.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
}
TEST_F(HelperComponents, DurationsShowHoursMinutesAndSecondsOrMinutesAndSeconds)
{
    struct Case
    {
        int64_t seconds;
        bool withHours;
        const char* text;
    };
    // 3725 s are 1 h, 2 min and 5 s; without hours the hour is dropped, not turned into minutes,
    // which gives "02:05". 90000 s stay "25:00:00", as hours do not wrap into days. Zero and
    // negative input give the long form even without hours.
    for (const Case& c : {Case{-5, false, "00:00:00"}, Case{0, false, "00:00:00"}, Case{59, false, "00:59"},
                          Case{3725, true, "01:02:05"}, Case{3725, false, "02:05"}, Case{90000, true, "25:00:00"}})
        EXPECT_EQ(Moxtar::ToUTF8(GenericHelper::FormatDuration(c.seconds, c.withHours)), c.text) << c.seconds;
}

// Tablets are the generations of the engine's tablet models and the unknown
// tablet; unknown phones and pods and unknown devices count as phones.
TEST_F(HelperComponents, DeviceClassesTellTabletsFromPhones)
{
    // The two lists interleave, so the class cannot be told by a single limit: 10002 is a tablet
    // while 10001 and 10003 are phones.
    for (int32_t generation : {7, 10, 12, 15, 16, 19, 20, 23, 24, 27, 28, 10002})
    {
        m_Device.m_Generation = generation;
        EXPECT_EQ(GenericHelper::DeviceClass(), 2) << generation;
    }
    for (int32_t generation : {0, 1, 8, 11, 29, 10001, 10003})
    {
        m_Device.m_Generation = generation;
        EXPECT_EQ(GenericHelper::DeviceClass(), 1) << generation;
    }
}

// Layer 8 gives 1 << 8 = 256. For the unknown name, -1 modulo 32 is 31, and 1 << 31 is the lowest
// 32-bit integer.
TEST_F(HelperComponents, LayerMasksHoldTheBitOfTheNamedLayer)
{
    ScopedObject<TagManager> tags;
    tags->RegisterLayer(8, "Gallery");
    SetManagerPtrInContext(ManagerContext::kTagManager, tags.object);
    EXPECT_EQ(GenericHelper::LayerMaskFromName(u"Gallery"_s).get_value(), 1 << 8);
    // An unknown name is layer -1, whose shift script arithmetic takes modulo 32.
    EXPECT_EQ(GenericHelper::LayerMaskFromName(u"No such layer"_s).get_value(), std::numeric_limits<int32_t>::min());
    SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
}

// Runs on FlowTest for its AddPrefab, which makes a path loadable in the middle of a test.
class ResourceHelpers : public FlowTest
{
};

TEST_F(ResourceHelpers, AMissingPrefabIsLoadedOnceByTheResourceManagerAndEachTimeByTheCache)
{
    EXPECT_EQ(ResManager::LoadPrefab(u"UI/Late"_s), nullptr);
    EXPECT_EQ(ResourceCache::LoadPrefab(u"UI/Late"_s), nullptr);
    GameObject* late = AddPrefab(u"UI/Late");
    EXPECT_EQ(ResManager::LoadPrefab(u"UI/Late"_s), nullptr) << "the failed load is remembered";
    EXPECT_EQ(ResourceCache::LoadPrefab(u"UI/Late"_s), late);
    size_t errors = 0;
    for (const std::string& line : m_Console.Lines())
        errors += line.find("UI/Late") != std::string::npos;
    // The three are the first request to each loader and the second to ResManager, which logs
    // again although it only recalls the failure.
    EXPECT_EQ(errors, 3u) << "each failed request logs";
    // Clearing the caches also forgets remembered failures, so the prefab added late is found now.
    ResManager::ClearCaches();
    EXPECT_EQ(ResManager::LoadPrefab(u"UI/Late"_s), late);

    // Unloaded behind the cache's back, as unused assets go after a scene
    // load: the next request loads it again.
    OrvexEngine::Object::DestroyImmediate(late);
    GameObject* again = AddPrefab(u"UI/Late");
    EXPECT_EQ(ResManager::LoadPrefab(u"UI/Late"_s), again);
}

TEST_F(ResourceHelpers, CopiesUnderAParentKeepThePrefabsPlaceAsTheirOffset)
{
    GameObject* parent = NewGameObject(u"Parent");
    // The sibling is there first, so finding the copy at index 0 below shows that it was put ahead
    // of the existing children.
    NewGameObject(u"Sibling")->get_transform()->SetParent(parent->get_transform());
    parent->get_transform()->set_position(OrvexEngine::Vector3{10.0f, 0.0f, 0.0f});
    GameObject* prefab = NewGameObject(u"Badge");
    prefab->get_transform()->set_position(OrvexEngine::Vector3{1.0f, 2.0f, 0.0f});
    GameObject* copy = GenericHelper::InstantiateUnder(parent->get_transform(), prefab, true);
    m_Objects.push_back(copy->GetInstanceID());
    // The prefab's place counts from the parent: 10 + 1 = 11 in the world, while the local y stays
    // 2.
    EXPECT_EQ(copy->get_transform()->get_position().x, 11.0f);
    EXPECT_EQ(copy->get_transform()->get_localPosition().y, 2.0f);
    EXPECT_EQ(parent->get_transform()->GetChild(0), copy->get_transform());
    EXPECT_EQ(GenericHelper::FindChild(parent, u"Parent"_s, false), parent);

    GameObject* gone = NewGameObject(u"Gone");
    // The pointer itself is not null after this; the helper has to notice that the object behind
    // it is destroyed.
    OrvexEngine::Object::DestroyImmediate(gone);
    EXPECT_EQ(GenericHelper::FindChild(gone, u"Gone"_s, true), nullptr) << "a destroyed root counts as none";
}

TEST_F(ResourceHelpers, IntegersAfterTheSeparatorParseAsThePlatformDoes)
{
    // Only the part after the separator is parsed. Without a separator the whole text is, and
    // spaces around the number are allowed.
    EXPECT_EQ(GenericHelper::ParseIntAfter(u"level:12"_s, u':'), 12);
    EXPECT_EQ(GenericHelper::ParseIntAfter(u" -7 "_s, u':'), -7);
    // Nothing after the separator, a trailing letter and a number beyond 32 bits each throw
    // instead of giving a default.
    for (System::String* text : {u"level:"_s, u"level:1x"_s, u"level:99999999999"_s})
        EXPECT_THROW(GenericHelper::ParseIntAfter(text, u':'), Moxtar::ManagedException);
}
} // namespace
} // namespace GameTests
