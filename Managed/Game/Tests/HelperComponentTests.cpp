#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Tests/GameTestFixture.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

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
    EXPECT_EQ(GenericHelper::GetOrAddComponent<UILoader>(panel->get_transform()), added);

    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, false), added);
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Root"_s, false), nullptr);
    EXPECT_EQ(GenericHelper::FindInChildren<Transform>(root, u"Root"_s, false), root->get_transform());
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(nullptr, u"Panel"_s, false), nullptr);
    panel->SetActive(false);
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, false), nullptr);
    EXPECT_EQ(GenericHelper::FindInChildren<UILoader>(root, u"Panel"_s, true), added);
}

TEST_F(HelperComponents, MissingResourcesGiveNullAndCreateNothing)
{
    ScopedObject<ResourceManager> resources;
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources.object);
    EXPECT_EQ(UILoader::CreateUI(u"UI/Missing"_s), nullptr);
    EXPECT_TRUE(m_Console.Lines().empty());
    EXPECT_EQ(ResManager::Load<OrvexEngine::TextAsset>(u"Tables/Missing"_s), nullptr);
    ASSERT_EQ(m_Console.Lines().size(), 1u);
    EXPECT_NE(m_Console.Lines()[0].find("Resource not found: Tables/Missing"), std::string::npos);
    EXPECT_EQ(UILoader::LoadPrefab(nullptr), nullptr);
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
}
} // namespace
} // namespace GameTests
