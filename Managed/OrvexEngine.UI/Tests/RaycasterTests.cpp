// The physics raycasters over faked physics casts, and the raycaster
// registry.
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject/GameObject.h"

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using Events::EventSystem;
using Events::PhysicsRaycaster;
using Events::RaycastResult;
using OrvexEngine::GameObject;

// The tag is set on the native object, and it is what makes the main camera lookup find that
// object's camera.
constexpr uint16_t kMainCameraTag = 5;

class RaycasterTest : public EventTest
{
protected:
    // Results after one listed entry, so indices start at 1.
    EventSystem::ResultList* Cast(Events::BaseRaycaster* raycaster)
    {
        // The empty entry stands for the result of an earlier raycaster, since a hit's index is
        // the length of the list when it is added. Removing the entry does not renumber the rest:
        // the first hit sits at position 0 with index 1.
        auto* results = EventSystem::ResultList::New();
        results->Add(RaycastResult{});
        auto* data = PointerEventData::New(m_EventSystem);
        data->position = {10.0f, 20.0f};
        raycaster->Raycast(data, results);
        results->RemoveAt(0);
        return results;
    }
};

TEST_F(RaycasterTest, PhysicsHitsComeNearestFirstOnTheLayersTheCameraDraws)
{
    GameObject* eye = MakeObject("Eye");
    // Adding the raycaster also brings a camera onto the object, which is why the event camera can
    // be used on the next line.
    auto* raycaster = Add<PhysicsRaycaster>(eye);
    auto* camera = static_cast<::Camera*>(raycaster->get_eventCamera()->GetCachedPtr());
    camera->SetCullingMask(~(1u << 8));
    GameObject* far = MakeObject("Far");
    GameObject* near = MakeObject("Near");
    GameObject* hidden = MakeObject("Hidden");
    hidden->set_layer(8);
    // The objects are placed at 7, 5 and 3, neither sorted nor nearest first, so the order of the
    // results has to come from the raycaster's own sorting.
    FakeCollisionWorld::Get()->Place(far, 7.0f);
    FakeCollisionWorld::Get()->Place(hidden, 5.0f);
    FakeCollisionWorld::Get()->Place(near, 3.0f);

    EventSystem::ResultList* results = Cast(raycaster);
    // The object at 5 lies on layer 8, which the camera's culling mask leaves out, so only the
    // hits at 3 and 7 remain.
    ASSERT_EQ(results->get_Count(), 2);
    EXPECT_EQ((*results)[0].m_GameObject, near);
    EXPECT_EQ((*results)[0].distance, 3.0f);
    EXPECT_EQ((*results)[0].index, 1.0f);
    EXPECT_EQ((*results)[0].module, raycaster);
    EXPECT_EQ((*results)[0].screenPosition.y, 20.0f);
    EXPECT_EQ((*results)[1].m_GameObject, far);
    EXPECT_EQ((*results)[1].index, 2.0f);
    // The raycaster's own mask cannot bring back what the camera leaves out.
    EXPECT_EQ(FakeCollisionWorld::Get()->lastMask, int32_t(~(1u << 8)));
    // The ray is as long as the depth the camera draws, from its near to its far plane.
    EXPECT_EQ(FakeCollisionWorld::Get()->lastDistance, camera->GetFar() - camera->GetNear());
}

TEST_F(RaycasterTest, WithoutAnyCameraThePhysicsRaycasterHasTheFarthestDepthAndHitsNothing)
{
    GameObject* eye = MakeObject("Eye");
    auto* raycaster = Add<PhysicsRaycaster>(eye);
    // The camera is destroyed before the raycaster is first asked for it, so no reference is
    // cached, and there is no main camera to fall back on.
    OrvexEngine::Object::DestroyImmediate(eye->GetComponent<OrvexEngine::Camera>());
    ASSERT_EQ(raycaster->get_eventCamera(), nullptr);
    EXPECT_EQ(raycaster->get_depth(), 16777215);
    EXPECT_EQ(raycaster->get_finalEventMask(), PhysicsRaycaster::kNoEventMaskSet);
    // Something is placed in the ray's way, so an empty result shows that no cast was made rather
    // than that nothing was there.
    FakeCollisionWorld::Get()->Place(MakeObject("Thing"), 1.0f);
    EXPECT_EQ(Cast(raycaster)->get_Count(), 0);
}

// The active objects' lists, where the main camera is looked for, while a
// test runs; the objects listed leave them first.
struct ActiveObjectLists
{
    // The lists exist exactly as long as this object, so they are cleaned up even when a failed
    // assertion leaves the test early.
    ActiveObjectLists() { ::GameObject::InitializeClass(); }
    ~ActiveObjectLists()
    {
        // Deactivating takes each object off the lists before the lists themselves go. A test
        // therefore has to add every object it makes to the vector.
        for (GameObject* object : objects)
            object->SetActive(false);
        ::GameObject::CleanupClass();
    }
    std::vector<GameObject*> objects;
};

// The cached camera is kept by reference: once destroyed it is still the
// event camera, and the raycaster casts nothing through the main camera.
TEST_F(RaycasterTest, ADestroyedCachedCameraStaysTheEventCameraAndHitsNothing)
{
    ActiveObjectLists lists;
    GameObject* main = lists.objects.emplace_back(MakeObject("Main"));
    static_cast<::GameObject*>(main->GetCachedPtr())->SetTag(kMainCameraTag);
    auto* mainCamera = Add<OrvexEngine::Camera>(main);
    ASSERT_EQ(OrvexEngine::Camera::get_main(), mainCamera);
    GameObject* eye = lists.objects.emplace_back(MakeObject("Eye"));
    auto* raycaster = Add<PhysicsRaycaster>(eye);
    // This call makes the raycaster cache its own camera. The next check rules out that it took
    // the main camera, which would make the rest of the test meaningless.
    OrvexEngine::Camera* own = raycaster->get_eventCamera();
    ASSERT_NE(own, mainCamera);
    FakeCollisionWorld::Get()->Place(lists.objects.emplace_back(MakeObject("Thing")), 1.0f);
    // One hit before the camera is destroyed proves that the scene works, so the zero at the end
    // is due to the destruction alone.
    ASSERT_EQ(Cast(raycaster)->get_Count(), 1);

    OrvexEngine::Object::DestroyImmediate(own);
    // The managed object outlives its native camera, so the pointers still compare equal. The
    // depth and the mask nevertheless fall back to their values for no camera.
    EXPECT_EQ(raycaster->get_eventCamera(), own);
    EXPECT_EQ(raycaster->get_depth(), 16777215);
    EXPECT_EQ(raycaster->get_finalEventMask(), PhysicsRaycaster::kNoEventMaskSet);
    EXPECT_EQ(Cast(raycaster)->get_Count(), 0);
}

TEST_F(RaycasterTest, TwoDimensionalHitsTakeTheSpriteOrderAndTheDistanceFromTheCamera)
{
    GameObject* eye = MakeObject("Eye");
    auto* raycaster = Add<Events::Physics2DRaycaster>(eye);
    GameObject* sprite = MakeObject("Sprite");
    // The camera is at the origin, so the sprite is sqrt(9 + 16) = 5 away. The result reports that
    // distance and not the 1 it is placed with in the faked world.
    sprite->get_transform()->set_position(OrvexEngine::Vector3::New(3.0f, 4.0f, 0.0f));
    Add<OrvexEngine::SpriteRenderer>(sprite)->set_sortingOrder(5);
    GameObject* plain = MakeObject("Plain");
    // The farther object is placed first and must stay first, which shows that these hits are not
    // sorted by distance. It has no sprite renderer, so its sorting order is 0.
    FakeCollisionWorld::Get()->Place(plain, 2.0f);
    FakeCollisionWorld::Get()->Place(sprite, 1.0f);

    // The hits keep the query's order.
    EventSystem::ResultList* results = Cast(raycaster);
    ASSERT_EQ(results->get_Count(), 2);
    EXPECT_EQ((*results)[0].m_GameObject, plain);
    EXPECT_EQ((*results)[0].sortingOrder, 0);
    EXPECT_EQ((*results)[1].m_GameObject, sprite);
    EXPECT_EQ((*results)[1].sortingOrder, 5);
    EXPECT_EQ((*results)[1].sortingLayer, 0);
    EXPECT_FLOAT_EQ((*results)[1].distance, 5.0f);
    EXPECT_EQ((*results)[1].worldPosition.z, 0.0f);
}

TEST_F(RaycasterTest, ARaycasterEnabledAgainMovesToTheEndOfTheRegistry)
{
    auto* other = Add<ListedRaycaster>(MakeObject("Other"));
    // The list is fetched once and read again after the changes, so the test relies on the
    // registry keeping the same list.
    auto* raycasters = Events::RaycasterManager::GetRaycasters();
    ASSERT_EQ(raycasters->get_Count(), 2);
    EXPECT_EQ((*raycasters)[0], m_Raycaster);
    m_Raycaster->set_enabled(false);
    m_Raycaster->set_enabled(true);
    // Adding a raycaster that is already listed changes nothing: the count stays at 2 and its
    // place at the end is kept.
    Events::RaycasterManager::AddRaycaster(m_Raycaster);
    ASSERT_EQ(raycasters->get_Count(), 2);
    EXPECT_EQ((*raycasters)[0], other);
    EXPECT_EQ((*raycasters)[1], m_Raycaster);
}
} // namespace
} // namespace UITests
