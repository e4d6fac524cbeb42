// The event system: the raycast ordering, the selection, the choice of the
// active module, and the event data that pointers carry.
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using Events::EventSystem;
using Events::RaycastResult;
using OrvexEngine::GameObject;

struct StoredSortingLayers
{
    std::vector<SortingLayerEntry> m_SortingLayers;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
};

class EventSystemTest : public EventTest
{
public:
    // A raycaster that appends the results listed for it.
    ListedRaycaster* MakeRaycaster(const char* name, float cameraDepth = -1.0f)
    {
        GameObject* object = MakeObject(name);
        auto* raycaster = Add<ListedRaycaster>(object);
        if (cameraDepth >= 0.0f)
        {
            raycaster->camera = Add<OrvexEngine::Camera>(object);
            static_cast<::Camera*>(raycaster->camera->GetCachedPtr())->SetDepth(cameraDepth);
        }
        return raycaster;
    }

protected:
    static void List(ListedRaycaster* raycaster, GameObject* object, float distance, int32_t sortingLayer = 0,
                     int32_t sortingOrder = 0)
    {
        RaycastResult result{};
        result.m_GameObject = object;
        result.distance = distance;
        result.sortingLayer = sortingLayer;
        result.sortingOrder = sortingOrder;
        raycaster->listed->Add(result);
    }
    // The names of the hit objects, best first.
    Log RaycastAll()
    {
        auto* data = PointerEventData::New(m_EventSystem);
        data->position = {-1.0f, 0.0f};
        auto* results = EventSystem::ResultList::New();
        m_EventSystem->RaycastAll(data, results);
        Log names;
        for (const RaycastResult& result : *results)
            names.push_back(Moxtar::ToUTF8(result.m_GameObject->get_name()));
        return names;
    }
};

TEST_F(EventSystemTest, RaycastOrderingPutsTheResultThePointerActsOnFirst)
{
    ScopedObject<TagManager> tags;
    tags->Reset();
    // Sorting layer 7 lies behind "Default", layer 3 in front of it.
    StoredSortingLayers stored{{{"Back", 7}, {"Default", 0}, {"Front", 3}}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *tags);
    SetManagerPtrInContext(ManagerContext::kTagManager, tags.object);
    GameObject* a = MakeObject("A");
    GameObject* b = MakeObject("B");

    struct Case
    {
        const char* what;
        void (*arrange)(EventSystemTest&, GameObject*, GameObject*);
        Log expected;
    };
    const Case cases[] = {
        {"one raycaster, distances 3 and 2",
         [](EventSystemTest& t, GameObject* a, GameObject* b) {
             ListedRaycaster* r = t.MakeRaycaster("R");
             List(r, a, 3.0f);
             List(r, b, 2.0f);
         },
         {"B", "A"}},
        {"cameras of depth 0 and 1 outrank distance and sorting order",
         [](EventSystemTest& t, GameObject* a, GameObject* b) {
             List(t.MakeRaycaster("Near", 0.0f), a, 1.0f, 0, 5);
             List(t.MakeRaycaster("Far", 1.0f), b, 9.0f, 0, 0);
         },
         {"B", "A"}},
        {"render-order priorities 0 and 1 without cameras",
         [](EventSystemTest& t, GameObject* a, GameObject* b) {
             List(t.MakeRaycaster("R0"), a, 1.0f);
             ListedRaycaster* r1 = t.MakeRaycaster("R1");
             r1->renderOrder = 1;
             List(r1, b, 2.0f);
         },
         {"B", "A"}},
        {"the later sorting layer, its ID the smaller",
         [](EventSystemTest& t, GameObject* a, GameObject* b) {
             ListedRaycaster* r = t.MakeRaycaster("R");
             List(r, a, 1.0f, 7);
             List(r, b, 2.0f, 3);
         },
         {"B", "A"}},
        {"equal in all, the one appended first",
         [](EventSystemTest& t, GameObject* a, GameObject* b) {
             ListedRaycaster* r = t.MakeRaycaster("R");
             List(r, a, 1.0f);
             List(r, b, 1.0f);
         },
         {"A", "B"}},
    };
    for (const Case& c : cases)
    {
        m_Raycaster->set_enabled(false);
        c.arrange(*this, a, b);
        EXPECT_EQ(RaycastAll(), c.expected) << c.what;
        // Only the case's raycasters leave the registry.
        auto* raycasters = Events::RaycasterManager::GetRaycasters();
        while (raycasters->get_Count() > 0)
            (*raycasters)[0]->set_enabled(false);
    }
    SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
}

TEST_F(EventSystemTest, SelectionSendsDeselectThenSelectAndRefusesAChangeFromInsideOne)
{
    GameObject* first = MakeObject("First");
    GameObject* second = MakeObject("Second");
    Add<SelectHandler>(first);
    auto* reselecting = Add<SelectHandler>(second);

    m_EventSystem->SetSelectedGameObject(first);
    m_EventSystem->SetSelectedGameObject(first);
    EXPECT_EQ(ScriptLog(), Log{"First select"});

    // The handler's own change is refused; the change it runs inside completes.
    ScriptLog().clear();
    reselecting->reselect = first;
    m_EventSystem->SetSelectedGameObject(second);
    EXPECT_EQ(ScriptLog(), (Log{"First deselect", "Second select"}));
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), second);
    EXPECT_EQ(m_Console.Count("while already selecting"), 1) << m_Console.Text();
    EXPECT_FALSE(m_EventSystem->get_alreadySelecting());
}

TEST_F(EventSystemTest, TheFrameTheModuleChangesInDeliversNothing)
{
    GameObject* system = m_EventSystem->get_gameObject();
    auto* wanting = Add<RecordingModule>(system);
    wanting->supported = true;
    wanting->wantsToActivate = true;
    Frame();
    EXPECT_EQ(ScriptLog(), Log{"EventSystem activate"});
    EXPECT_EQ(m_EventSystem->get_currentInputModule(), wanting);

    ScriptLog().clear();
    Frame();
    EXPECT_EQ(ScriptLog(), Log{"EventSystem process"});

    // A module that is supported but does not want to activate is the
    // fallback only while no module is current.
    ScriptLog().clear();
    wanting->wantsToActivate = false;
    m_Module->set_enabled(false);
    Frame();
    EXPECT_EQ(ScriptLog(), Log{"EventSystem process"});

    // Disabling the event system deactivates its module and leaves no
    // current event system.
    ScriptLog().clear();
    m_EventSystem->set_enabled(false);
    EXPECT_EQ(ScriptLog(), Log{"EventSystem deactivate"});
    EXPECT_EQ(EventSystem::get_current(), nullptr);
    EXPECT_EQ(m_EventSystem->get_currentInputModule(), nullptr);
}

TEST_F(EventSystemTest, PointerDataKeepsTheLastPressAndClearedResultsFaceUp)
{
    GameObject* x = MakeObject("X");
    auto* data = PointerEventData::New(m_EventSystem);
    data->set_pointerPress(x);
    data->set_pointerPress(x);
    EXPECT_EQ(data->lastPress, nullptr);
    data->set_pointerPress(nullptr);
    EXPECT_EQ(data->lastPress, x);
    EXPECT_EQ(data->get_pointerPress(), nullptr);
    // A destroyed pressed object equals null: setting null changes nothing.
    GameObject* y = MakeObject("Y", x);
    data->set_pointerPress(y);
    EXPECT_EQ(data->lastPress, nullptr);
    OrvexEngine::Object::DestroyImmediate(y);
    data->set_pointerPress(nullptr);
    EXPECT_EQ(data->lastPress, nullptr);
    EXPECT_EQ(data->get_pointerPress(), y);

    RaycastResult result{};
    EXPECT_FALSE(result.get_isValid());
    EXPECT_EQ(Moxtar::ToUTF8(result.ToString()), "");
    result.m_GameObject = x;
    result.module = m_Raycaster;
    result.distance = 4.0f;
    EXPECT_TRUE(result.get_isValid());
    EXPECT_NE(Moxtar::ToUTF8(result.ToString()).find("distance: 4"), std::string::npos);
    result.Clear();
    EXPECT_EQ(result.m_GameObject, nullptr);
    EXPECT_EQ(result.module, nullptr);
    EXPECT_EQ(result.distance, 0.0f);
    EXPECT_EQ(result.worldNormal.x, 0.0f);
    EXPECT_EQ(result.worldNormal.y, 1.0f);
    EXPECT_EQ(result.worldNormal.z, 0.0f);
}

// A raycaster whose event camera sits on another object than its own.
TEST_F(EventSystemTest, ResultsOfADestroyedRaycasterAreNotValidAndNameTheCameraOnTheModulesObject)
{
    GameObject* x = MakeObject("X");
    ListedRaycaster* raycaster = MakeRaycaster("Raycaster");
    raycaster->camera = Add<OrvexEngine::Camera>(MakeObject("Elsewhere"));
    ListedRaycaster* withCamera = MakeRaycaster("Owner", 0.0f);

    RaycastResult result{};
    result.m_GameObject = x;
    result.module = raycaster;
    auto* data = PointerEventData::New(m_EventSystem);
    data->pointerCurrentRaycast = result;
    data->pointerPressRaycast = result;
    EXPECT_EQ(data->get_enterEventCamera(), raycaster->camera);
    EXPECT_EQ(data->get_pressEventCamera(), raycaster->camera);
    const std::string text = Moxtar::ToUTF8(result.ToString());
    // The module's own text names its event camera; the result's line names
    // the camera on the module's object.
    EXPECT_NE(text.find("\neventCamera: \ndistance"), std::string::npos) << text;
    RaycastResult owned = result;
    owned.module = withCamera;
    EXPECT_NE(Moxtar::ToUTF8(owned.ToString()).find("\neventCamera: Owner (OrvexEngine.Camera)\ndistance"),
              std::string::npos);

    OrvexEngine::Object::DestroyImmediate(raycaster);
    EXPECT_FALSE(result.get_isValid());
    EXPECT_EQ(Moxtar::ToUTF8(result.ToString()), "");
    EXPECT_EQ(data->get_enterEventCamera(), nullptr);
    EXPECT_EQ(data->get_pressEventCamera(), nullptr);

    // Two raycasters that are gone are one module to the ordering: their
    // cameras no longer rank the results, the distance does.
    RaycastResult near{};
    near.module = MakeRaycaster("Near", 0.0f);
    near.distance = 1.0f;
    RaycastResult far{};
    far.module = MakeRaycaster("Far", 1.0f);
    far.distance = 2.0f;
    EXPECT_GT(EventSystem::RaycastComparer(near, far), 0);
    OrvexEngine::Object::DestroyImmediate(near.module);
    OrvexEngine::Object::DestroyImmediate(far.module);
    EXPECT_LT(EventSystem::RaycastComparer(near, far), 0);
}

// A current event system that is gone counts as none: the next one enabled
// takes over.
TEST_F(EventSystemTest, AnEventSystemEnabledAfterTheCurrentOneWasDestroyedBecomesCurrent)
{
    auto* second = Add<EventSystem>(MakeObject("Second"));
    EXPECT_EQ(EventSystem::get_current(), m_EventSystem);
    second->set_enabled(false);
    // A script makes a disabled event system current; it is destroyed while
    // disabled, so its disable never clears the class-wide field.
    EventSystem* gone = Add<EventSystem>(MakeObject("Gone"));
    gone->set_enabled(false);
    EventSystem::set_current(gone);
    OrvexEngine::Object::DestroyImmediate(gone);
    second->set_enabled(true);
    EXPECT_EQ(EventSystem::get_current(), second);
    EventSystem::set_current(m_EventSystem);
}
} // namespace
} // namespace UITests
