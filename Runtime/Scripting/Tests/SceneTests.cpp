/*
 * Runs two script behaviours for a hundred frames and checks the scene after each one. Spawner
 * moves itself and fills a pool below it with copies of a template, while a Drifter on each active
 * copy moves it sideways and counts its age. Spawner reads that age to decide when a copy is
 * destroyed, and its two lists let the test compare live and destroyed copies with the pool's
 * children.
 */
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Transform;
using OrvexEngine::Vector3;
using System::Collections::Generic::List;

// Moves one unit along its own x axis each frame.
class Drifter : public OrvexEngine::MoxtarBehaviour
{
public:
    // The step does not depend on elapsed time, so a copy's x position equals its age.
    void Update()
    {
        get_transform()->Translate(Vector3{1, 0, 0});
        ++age;
    }

    int32_t age;
};

// Moves one unit forward each frame; every tenth frame puts a copy of the
// template into its pool, and destroys the copies that drifted 25 frames.
class Spawner : public OrvexEngine::MoxtarBehaviour
{
public:
    // Creates the pool and the lists that Update uses without a check, so it has to run before the
    // first Update.
    void Start()
    {
        pool = Moxtar::New<GameObject>(u"Pool"_s);
        pool->get_transform()->SetParent(get_transform(), false);
        live = List<GameObject*>::New();
        gone = List<GameObject*>::New();
    }

    void Update()
    {
        ++frame;
        get_transform()->Translate(0, 0, 1);
        // True in frames 1, 11, 21 and so on up to 91, which makes ten copies in a hundred frames.
        if (frame % 10 == 1)
        {
            GameObject* copy = Moxtar::As<GameObject>(Object::Instantiate(bulletTemplate));
            copy->get_transform()->SetParent(pool->get_transform(), false);
            // The template is inactive and so is its copy; it starts to drift only from here, once
            // it sits in the pool.
            copy->SetActive(true);
            live->Add(copy);
            ++spawned;
        }
        // Runs from the back because RemoveAt moves later entries down; going forward would skip
        // the entry after a removed one.
        for (int32_t i = live->get_Count() - 1; i >= 0; --i)
        {
            GameObject* bullet = live->get_Item(i);
            if (bullet->GetComponent<Drifter>()->age < 25)
                continue;
            Object::Destroy(bullet);
            live->RemoveAt(i);
            // The destroyed copy stays referenced so that the test can check that it now compares
            // equal to null.
            gone->Add(bullet);
        }
    }

    GameObject* bulletTemplate;
    GameObject* pool;
    List<GameObject*>* live;
    List<GameObject*>* gone;
    int32_t frame;
    int32_t spawned;
};

const auto s_Drifter = Moxtar::ClassBuilder<Drifter>("ScriptingTests.dll", "ScriptingTests", "Drifter")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Method<&Drifter::Update>("Update");
const auto s_Spawner = Moxtar::ClassBuilder<Spawner>("ScriptingTests.dll", "ScriptingTests", "Spawner")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Method<&Spawner::Start>("Start")
                           .Method<&Spawner::Update>("Update");

using SceneTest = ScriptingTest;

TEST_F(SceneTest, ScriptsMoveParentInstantiateAndDestroyOverAHundredFrames)
{
    GameObject* bullet = NewGameObject(u"Bullet");
    bullet->AddComponent<Drifter>();
    // An inactive template gets no updates, so its age is still 0 at the end.
    bullet->SetActive(false);
    Spawner* spawner = NewGameObject(u"Spawner")->AddComponent<Spawner>();
    // Must be set before the first Frame(), as the very first Update already makes a copy.
    spawner->bulletTemplate = bullet;

    for (int32_t frame = 1; frame <= 100; ++frame)
    {
        Frame();
        SCOPED_TRACE(frame);
        ASSERT_EQ(spawner->frame, frame);
        EXPECT_EQ(spawner->get_transform()->get_position().z, float(frame));
        // Rounds up: frames 1 to 10 give 1, and frame 11 gives (11 + 9) / 10 = 2.
        EXPECT_EQ(spawner->spawned, (frame + 9) / 10);
        Transform* pool = spawner->pool->get_transform();
        EXPECT_EQ(pool->get_parent(), spawner->get_transform());
        // Copies destroyed during this frame must have left the pool by its end, or the counts
        // would differ.
        ASSERT_EQ(pool->get_childCount(), spawner->live->get_Count());
        EXPECT_EQ(spawner->live->get_Count() + spawner->gone->get_Count(), spawner->spawned);
        for (int32_t i = 0; i < spawner->live->get_Count(); ++i)
        {
            GameObject* live = spawner->live->get_Item(i);
            ASSERT_TRUE(Object::op_Implicit(live));
            EXPECT_EQ(Moxtar::ToUTF8(live->get_name()), "Bullet(Clone)");
            EXPECT_EQ(live->get_transform()->get_parent(), pool);
            const int32_t age = live->GetComponent<Drifter>()->age;
            // An age of exactly 25 is allowed, since a copy may reach it after Spawner has looked
            // and go in the next frame.
            EXPECT_LE(age, 25);
            const Vector3 position = live->get_transform()->get_position();
            EXPECT_EQ(position.x, float(age));
            // The copy never moves along z itself; it takes this from the spawner through the
            // pool.
            EXPECT_EQ(position.z, float(frame));
        }
        for (int32_t i = 0; i < spawner->gone->get_Count(); ++i)
            EXPECT_TRUE(Object::op_Equality(spawner->gone->get_Item(i), nullptr));
    }
    // Copies made in frames 1 to 71 are old enough to be gone by frame 100. The one from frame 81
    // has had at most 20 updates, so it and the one from frame 91 are still live.
    EXPECT_EQ(spawner->gone->get_Count(), 8);
    EXPECT_EQ(bullet->GetComponent<Drifter>()->age, 0);
}
} // namespace
} // namespace ScriptingTests
