/*
 * Checks the gallery window: its grid of ten cells, its three pages, the detail view with a
 * character's model, and how opening and closing hold or release the hub. A cell's photo id is
 * page * 10 + index + 1, and whether it is locked comes from the player's data. Tests unlock
 * characters there, then redraw by changing page, refreshing or opening, or go straight to a
 * photo. Touch sends a click through a cell's own event trigger, so it also covers the wiring made
 * when the window is built.
 */
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Tests/WindowTestSupport.h"
#include "Managed/Game/Windows/WndGallery.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::Vector3;
using Strings = std::vector<std::string>;

// The gallery over the authored characters (ids 1 to 16), all locked at
// first; the models' layer is layer 8. The template cell stands at (-120, 200).
class GalleryWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: the tag manager, the event system and the window below
        // need its runtime.
        WindowTest::SetUp();
        m_Tags.emplace();
        (*m_Tags)->RegisterLayer(kModelLayer, "Gallery");
        SetManagerPtrInContext(ManagerContext::kTagManager, m_Tags->object);
        m_Events = NewGameObject(u"EventSystem")->AddComponent<OrvexEngine::EventSystems::EventSystem>();
        m_Window = WndGallery::GetOrCreate();
        // As the opening animation leaves it.
        m_Window->rootAnimator->get_transform()->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    }
    void TearDown() override
    {
        // The current event system is class-level state and would otherwise still name this test's
        // object in the next one.
        OrvexEngine::EventSystems::EventSystem::set_current(nullptr);
        WindowTest::TearDown();
        // The base TearDown destroys the game objects while the tag manager is still in place. The
        // context then lets go of it before reset destroys it, so it does not point at a dead
        // object.
        SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
        m_Tags.reset();
    }
    // Changes the player's data alone; cells already drawn keep their old text until the page is
    // redrawn. The id must exist in the data, since the result of FindById is used unchecked.
    static void Unlock(int32_t id) { FindById(RuntimeData::get_PlayerData()->characters, id)->unlocked = true; }
    Strings CellTexts()
    {
        Strings texts;
        for (ControlGallary* cell : *m_Window->cells)
            texts.push_back(TextOf(cell->GetComponentInChildren<OrvexEngine::UI::Text>()));
        return texts;
    }
    // The touch of a cell, as the event system delivers it: the cell is selected.
    void Touch(int32_t cell)
    {
        // Execute runs the trigger entries registered for PointerClick, and the data carries the
        // touched cell as its selected object.
        auto* data = OrvexEngine::EventSystems::BaseEventData::New(m_Events);
        data->set_selectedObject((*m_Window->cells)[cell]->get_gameObject());
        (*m_Window->cells)[cell]->GetComponent<OrvexEngine::EventSystems::EventTrigger>()->Execute(
            OrvexEngine::EventSystems::EventTriggerType::PointerClick, data);
    }

    static constexpr int kModelLayer = 8;
    std::optional<ScopedObject<TagManager>> m_Tags;
    OrvexEngine::EventSystems::EventSystem* m_Events = nullptr;
    WndGallery* m_Window = nullptr;
};

TEST_F(GalleryWindow, TenCellsStandInTwoColumnsBesideTheHiddenTemplate)
{
    ASSERT_EQ(m_Window->cells->get_Count(), WndGallery::kCellsPerPage);
    for (int32_t i = 0; i < WndGallery::kCellsPerPage; ++i)
    {
        ControlGallary* cell = (*m_Window->cells)[i];
        EXPECT_EQ(cell->index, i);
        const Vector3 position = cell->get_transform()->get_localPosition();
        // Cells fill row by row: cell 3 is in column 1 of row 1, at x = -120 + 253 = 133 and y =
        // 200 - 83 = 117.
        EXPECT_EQ(position.x, -120.0f + 253.0f * float(i % 2)) << i;
        EXPECT_EQ(position.y, 200.0f - 83.0f * float(i / 2)) << i;
        // Sharing the template's parent is what lets the local positions above be measured from
        // the template's place.
        EXPECT_EQ(cell->get_transform()->get_parent(), m_Window->cellTemplate->get_transform()->get_parent());
        auto* trigger = cell->GetComponent<OrvexEngine::EventSystems::EventTrigger>();
        ASSERT_NE(trigger, nullptr);
        // Exactly one entry, as a second one would answer the same touch twice.
        ASSERT_EQ(trigger->get_triggers()->get_Count(), 1);
        EXPECT_EQ((*trigger->get_triggers())[0]->eventID, OrvexEngine::EventSystems::EventTriggerType::PointerClick);
    }
    EXPECT_FALSE(m_Window->cellTemplate->get_activeSelf());
    EXPECT_FALSE(m_Window->detailPanel->get_activeSelf());
    EXPECT_FALSE(m_Window->detailOpen);
}

TEST_F(GalleryWindow, APageNamesItsUnlockedPhotosAndShowsTheLockedLabelElsewhere)
{
    Unlock(1);
    Unlock(12);
    m_Window->RefreshPage();
    const std::string locked = "???";
    Strings first(10, locked);
    first[0] = "Passer-by 1";
    EXPECT_EQ(CellTexts(), first);

    // This page covers ids 11 to 20, so id 12 is cell 1. Ids 17 to 20 have no character and read
    // as locked too.
    m_Window->ShowPage1();
    Strings second(10, locked);
    second[1] = "Passer-by 12";
    EXPECT_EQ(CellTexts(), second);

    // Ids 21 to 30: the tables define none of them.
    m_Window->ShowPage2();
    EXPECT_EQ(CellTexts(), Strings(10, locked));
    // Going back checks that names return after a page that was all locked.
    m_Window->ShowPage0();
    EXPECT_EQ(CellTexts(), first);
}

TEST_F(GalleryWindow, ATouchedUnlockedCellShowsItsModelAndALockedOneNothing)
{
    Unlock(1);
    // Cell 2 on page 0 is photo 0 * 10 + 2 + 1 = 3.
    Touch(2);
    EXPECT_FALSE(m_Window->detailOpen) << "photo 3 is locked";
    EXPECT_EQ(m_Window->preview, nullptr);

    // Nothing is redrawn between Unlock and this touch, so the lock is looked up when the cell is
    // touched and not when it was drawn.
    Touch(0);
    ASSERT_TRUE(m_Window->detailOpen);
    EXPECT_TRUE(m_Window->detailPanel->get_activeSelf());
    OrvexEngine::GameObject* model = m_Window->preview;
    ASSERT_NE(model, nullptr);
    // The model takes the hidden placeholder's place: same parent, but first among the siblings.
    EXPECT_EQ(model->get_transform()->get_parent(), m_Window->modelPlaceholder->get_transform()->get_parent());
    EXPECT_EQ(model->get_transform()->GetSiblingIndex(), 0);
    const Vector3 at = model->get_transform()->get_position();
    EXPECT_EQ(std::vector<float>({at.x, at.y, at.z}), std::vector<float>({100.0f, 50.0f, 5.0f}));
    EXPECT_EQ(model->get_transform()->get_localScale().x, 2.0f);
    EXPECT_EQ(model->GetComponent<OrvexEngine::Renderer>()->get_sortingOrder(), WndGallery::kModelSortingOrder);
    EXPECT_EQ(model->get_layer(), kModelLayer);
    EXPECT_FALSE(m_Window->modelPlaceholder->get_activeSelf());
    // The window's close button is hidden while a photo is open and comes back with CloseDetail.
    EXPECT_FALSE(m_Window->closeButton->get_gameObject()->get_activeSelf());
    EXPECT_EQ(TextOf(m_Window->captionText), "No. 1");
    EXPECT_EQ(TextOf(m_Window->nameText), "Passer-by 1");

    m_Window->CloseDetail();
    EXPECT_FALSE(m_Window->detailPanel->get_activeSelf());
    EXPECT_TRUE(m_Window->closeButton->get_gameObject()->get_activeSelf());

    // A cell stands for its index on the page shown.
    Unlock(12);
    m_Window->ShowPage1();
    Touch(1);
    EXPECT_TRUE(m_Window->detailOpen);
    EXPECT_EQ(TextOf(m_Window->captionText), "No. 12");
    EXPECT_EQ(TextOf(m_Window->nameText), "Passer-by 12");
}

TEST_F(GalleryWindow, ASecondPhotoReplacesTheFirstModelAndPhotosSevenAndTwoAreSmaller)
{
    Unlock(2);
    Unlock(7);
    m_Window->ShowPhoto(2);
    OrvexEngine::GameObject* first = m_Window->preview;
    // The usual model scale is 2.0; photo 2 is reduced to 1.8 and photo 7 to 1.2. The comparison
    // allows for rounding because 0.9 and 0.6 are not exact in a float.
    EXPECT_FLOAT_EQ(first->get_transform()->get_localScale().x, 2.0f * 0.9f);
    m_Window->ShowPhoto(7);
    // The replaced model is checked after a frame, which gives a destroy put off to the frame's
    // end time to take effect.
    Frame();
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(first));
    EXPECT_FLOAT_EQ(m_Window->preview->get_transform()->get_localScale().y, 2.0f * 0.6f);
    EXPECT_EQ(TextOf(m_Window->captionText), "No. 7");
}

TEST_F(GalleryWindow, TheHubsGalleryButtonOpensItOnItsPageRedrawnAndHoldsTheHub)
{
    m_Window->Close();
    EXPECT_FALSE(m_Window->canvas->get_enabled());
    // Unlocked while the window is closed, so the name can appear only if opening draws the page
    // again.
    Unlock(1);
    m_Hub->OnGallery();
    EXPECT_TRUE(m_Window->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    EXPECT_EQ(CellTexts()[0], "Passer-by 1");
}

TEST_F(GalleryWindow, CloseLeavesTheDetailFirstAndEveryCloseLetsTheHubRun)
{
    Unlock(1);
    // Closed and opened again so that the hub's pause comes from Open and not from the way SetUp
    // made the window.
    m_Window->Close();
    m_Window->Open();
    EXPECT_TRUE(m_Window->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    m_Window->ShowPhoto(1);
    // With a photo open, Close ends the detail view and leaves the canvas on, yet it already
    // releases the hub. The click that follows finds no detail open and hides the window.
    m_Window->Close();
    EXPECT_FALSE(m_Window->detailOpen);
    EXPECT_TRUE(m_Window->canvas->get_enabled()) << "the grid stays";
    EXPECT_FALSE(m_Hub->paused);
    Click(m_Window->closeButton);
    EXPECT_FALSE(m_Window->canvas->get_enabled());
}
} // namespace
} // namespace GameTests
