// The location screen: its buttons in whole-name order, a tap that makes the
// tapped location the player's at once, the way back to the street, and the
// triggers and listeners each visit adds and takes away again.
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Tests/StreetTestSupport.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::EventSystems::EventSystem;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::EventSystems::ExecuteEvents;
using OrvexEngine::EventSystems::PointerEventData;
using OrvexEngine::UI::Button;

// Finds location buttons by name and taps them through the event system, as a location button's
// reaction hangs on an EventTrigger and not on its click listeners.
class LocationScreen : public StreetScreenTest
{
protected:
    // Needs EnterLocation first, which fills the button list. An unknown name gives null, which
    // must not be passed on to Tap.
    Button* LocationButton(const char* name)
    {
        for (Button* button : *m_Location->locationButtons)
            if (Moxtar::ToUTF8(button->get_name()) == name)
                return button;
        return nullptr;
    }

    // A tap on the button, which the event system has selected as its press does.
    void Tap(Button* button)
    {
        // Made at the first tap and kept for the later taps of the same test.
        if (m_EventSystem == nullptr)
            m_EventSystem = NewGameObject(u"EventSystem")->AddComponent<EventSystem>();
        m_EventSystem->SetSelectedGameObject(button->get_gameObject());
        ExecuteEvents::Execute(button->get_gameObject(), PointerEventData::New(m_EventSystem),
                               ExecuteEvents::get_pointerClickHandler());
    }

    OrvexEngine::Sprite* ShownPicture() { return m_Location->locationPicture->get_sprite(); }
    // The location must have a row in the table, since the result of the search is used unchecked;
    // location 10 has none.
    OrvexEngine::Sprite* PictureOf(int32_t location)
    {
        return ResManager::Load<OrvexEngine::Sprite>(
            FindById(RuntimeData::get_Tables()->locations, location)->imagePath);
    }

    EventSystem* m_EventSystem = nullptr;
};

TEST_F(LocationScreen, TheButtonsAreTheLocationChildrenInWholeNameOrder)
{
    EnterLocation();
    std::vector<std::string> names;
    for (Button* button : *m_Location->locationButtons)
        names.push_back(Moxtar::ToUTF8(button->get_name()));
    // Names are compared character by character, so Location_10 comes before Location_2, unlike in
    // number order.
    EXPECT_EQ(names, (std::vector<std::string>{"Location_1", "Location_10", "Location_2", "Location_4"}));
    EXPECT_EQ(TextOf(m_Location->captionLabel), "Locations");
    EXPECT_EQ(ShownPicture(), PictureOf(1));
}

TEST_F(LocationScreen, LeavingAndEnteringAgainLeavesOneTriggerPerButtonAndOneListenerPerBackButton)
{
    for (int visit = 0; visit < 3; ++visit)
    {
        SCOPED_TRACE(visit);
        EnterLocation();
        // The triggers are counted after a frame, so that those removed by the previous leave are
        // gone and a leftover would show as a second one.
        Frame();
        for (Button* button : *m_Location->locationButtons)
        {
            auto* triggers = List<EventTrigger*>::New();
            button->get_gameObject()->GetComponents<EventTrigger>(triggers);
            ASSERT_EQ(triggers->get_Count(), 1) << Moxtar::ToUTF8(button->get_name());
            EXPECT_EQ((*triggers)[0]->get_triggers()->get_Count(), 1);
        }
        for (Button* button : {m_Location->backButton, m_Location->closeButton})
            EXPECT_EQ(button->get_onClick()->m_CallList->m_AddedCalls->get_Count(), 1);
        m_Hub->ChangeState(nullptr);
        // Listeners are expected to be gone at once on leaving, without waiting for a frame.
        for (Button* button : {m_Location->backButton, m_Location->closeButton})
            EXPECT_EQ(button->get_onClick()->m_CallList->m_AddedCalls->get_Count(), 0);
        Frame();
    }
}

TEST_F(LocationScreen, ATapMakesTheTappedLocationThePlayersAtOnceAndShowsItsPicture)
{
    EnterLocation();
    // Location 10 comes between two taps on 2: it becomes the current location although it has no
    // row, and the picture stays that of 2. The last tap shows that the screen still works
    // afterwards.
    for (int32_t location : {2, 10, 2})
    {
        SCOPED_TRACE(location);
        Tap(LocationButton(("Location_" + std::to_string(location)).c_str()));
        EXPECT_EQ(Status()->currentLocation, location);
        if (location == 10)
            EXPECT_EQ(ShownPicture(), PictureOf(2)) << "a location without a row keeps the picture shown";
        else
            EXPECT_EQ(ShownPicture(), PictureOf(location));
    }
    // An exception in a tap's handler would turn up as console text and not as a failed call, so
    // the text is searched.
    EXPECT_EQ(m_Console.Text().find("Exception"), std::string::npos) << m_Console.Text();
}

TEST_F(LocationScreen, TheIdIsTheNumberAfterTheLastUnderscoreOfTheButtonsName)
{
    // Added before entering, because entering is what collects the buttons. With two underscores
    // in the name, just the part after the last one is a number.
    AddTo<Button>(MakeRect("Location_Old_4", m_Location->get_Root()->GetComponent<OrvexEngine::RectTransform>()));
    EnterLocation();
    Tap(LocationButton("Location_Old_4"));
    EXPECT_EQ(Status()->currentLocation, 4);
    EXPECT_EQ(ShownPicture(), PictureOf(4));
    EXPECT_EQ(m_Console.Text().find("Exception"), std::string::npos) << m_Console.Text();
}

TEST_F(LocationScreen, BothBackButtonsReturnToTheStreetWhichThenUsesTheNewLocation)
{
    // Runs the same round for each of the two buttons through a pointer to member.
    for (Button* Game::SceneLocation::*back : {&SceneLocation::backButton, &SceneLocation::closeButton})
    {
        EnterLocation();
        Tap(LocationButton("Location_4"));
        (m_Location->*back)->get_onClick()->Invoke();
        EXPECT_EQ(m_Hub->get_CurrentState(), m_Street);
        EXPECT_EQ(m_Street->currentLocationId, 4);
        EXPECT_EQ(m_Street->locationRow->spawnInterval, 2.0f);
        EXPECT_FALSE(m_Location->canvas->get_enabled());
        // Leaves the street and restores location 1, so the second round again has to change the
        // location from 1 to 4.
        m_Hub->ChangeState(nullptr);
        Status()->currentLocation = 1;
    }
}
} // namespace
} // namespace GameTests
