// Move events from a selectable control to its neighbours: explicit targets
// and the automatic search, scored by alignment over distance.
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"

#include <vector>

namespace UITests
{
namespace
{
using OrvexEngine::UI::Navigation;
using OrvexEngine::UI::Selectable;
using NavigationMode = Navigation::Mode;

class Navigations : public ControlTest
{
protected:
    // A control without size at the offset, so its rect's edge is its centre.
    Selectable* At(const char* name, Vector2 offset)
    {
        // The control is placed under the canvas with a size of zero, so distances in the tests
        // are exactly the distances between the offsets.
        OrvexEngine::RectTransform* rect = MakeRect(name, m_Canvas);
        rect->set_sizeDelta(Vector2{0.0f, 0.0f});
        rect->set_anchoredPosition(offset);
        return rect->get_gameObject()->AddComponent<Selectable>();
    }
    static void SetMode(Selectable* control, NavigationMode mode)
    {
        // The navigation is changed in a local copy, so it has to be set on the control again to
        // take effect.
        Navigation navigation = control->get_navigation();
        navigation.set_mode(mode);
        control->set_navigation(navigation);
    }
};

TEST_F(Navigations, TheNearerAndBetterAlignedCandidateWinsAndNothingBehindOrAsideIsFound)
{
    // A candidate's score is its distance along the direction divided by its squared distance. At
    // 45 degrees and 100 away that is 70.71 / 10000 = 0.00707, which beats 150 / 22500 = 0.00667
    // straight ahead. A candidate behind scores below zero and one at a right angle scores zero,
    // and neither is taken.
    struct Case
    {
        const char* what;
        std::vector<Vector2> candidates;
        int expected; // index into candidates, -1 for none
    };
    // Scores: 100 ahead 0.01, 200 ahead 0.005; 100 at 45 degrees 0.00707,
    // 150 ahead 0.00667.
    const Case cases[] = {
        {"100 before 200", {{100, 0}, {200, 0}}, 0},
        {"200 listed first", {{200, 0}, {100, 0}}, 1},
        {"45 degrees at 100 over 150 ahead", {{70.7107f, 70.7107f}, {150, 0}}, 0},
        {"behind and at a right angle", {{-100, 0}, {0, 100}}, -1},
    };
    for (const Case& c : cases)
    {
        // Every case builds its own controls, with the searching one at the origin, so an offset
        // is also the vector the search scores.
        Selectable* from = At("From", {0, 0});
        std::vector<Selectable*> made;
        for (Vector2 offset : c.candidates)
            made.push_back(At("Candidate", offset));
        Selectable* found = from->FindSelectableOnRight();
        EXPECT_EQ(found, c.expected < 0 ? nullptr : made[size_t(c.expected)]) << c.what;
        // The controls are destroyed at once, not at the end of a frame, or they would still be
        // candidates in the next case.
        OrvexEngine::Object::DestroyImmediate(from->get_gameObject());
        for (Selectable* candidate : made)
            OrvexEngine::Object::DestroyImmediate(candidate->get_gameObject());
    }
}

TEST_F(Navigations, CandidatesWithoutNavigationOrInteractionAreOnlyExplicitTargets)
{
    // Each excluded control is the only one in its direction, so a null result can only mean that
    // the search passed it over.
    Selectable* from = At("From", {0, 0});
    Selectable* silent = At("Silent", {100, 0});
    SetMode(silent, NavigationMode::None);
    Selectable* locked = At("Locked", {0, 100});
    locked->set_interactable(false);
    EXPECT_EQ(from->FindSelectableOnRight(), nullptr);
    EXPECT_EQ(from->FindSelectableOnUp(), nullptr);

    // The second value is the target upwards and the last one the target to the right. Explicit
    // targets are returned as they are, although the search refuses both controls.
    Navigation explicitTargets{NavigationMode::Explicit, locked, nullptr, nullptr, silent};
    from->set_navigation(explicitTargets);
    EXPECT_EQ(from->FindSelectableOnRight(), silent);
    EXPECT_EQ(from->FindSelectableOnUp(), locked);
    EXPECT_EQ(from->FindSelectableOnLeft(), nullptr) << "an explicit side without target";
}

TEST_F(Navigations, AModeOfOneAxisSearchesOnlyAlongIt)
{
    Selectable* from = At("From", {0, 0});
    Selectable* right = At("Right", {100, 0});
    Selectable* down = At("Down", {0, -100});
    // The control on the right stays in place and could be chosen, so null comes from the mode
    // alone. The second half swaps the axes to show the same for the one below.
    SetMode(from, NavigationMode::Vertical);
    EXPECT_EQ(from->FindSelectableOnRight(), nullptr);
    EXPECT_EQ(from->FindSelectableOnDown(), down);
    SetMode(from, NavigationMode::Horizontal);
    EXPECT_EQ(from->FindSelectableOnRight(), right);
    EXPECT_EQ(from->FindSelectableOnDown(), nullptr);
}

TEST_F(Navigations, ARotatedControlSearchesInItsOwnFrame)
{
    // Before the turn a search to the left would find nothing: one control lies behind that
    // direction and the other at a right angle to it. Turned by 90 degrees, left (-1, 0) becomes
    // (0, -1), straight towards the lower control.
    Selectable* from = At("From", {0, 0});
    At("Right", {100, 0});
    Selectable* below = At("Below", {0, -100});
    // Turned a quarter anticlockwise: its left points down the screen.
    from->get_transform()->set_localRotation(OrvexEngine::Quaternion::Euler(0.0f, 0.0f, 90.0f));
    EXPECT_EQ(from->FindSelectableOnLeft(), below);
}

TEST_F(Navigations, TheEdgePointLiesOnTheRectInTheDirection)
{
    OrvexEngine::RectTransform* rect = MakeRect("Rect", m_Canvas);
    rect->set_sizeDelta(Vector2{100.0f, 40.0f});
    // The direction is scaled until its larger part is 1 and then multiplied by half the size: (2,
    // 1) becomes (1, 0.5), and with 50 and 20 that gives (50, 10). It follows the rect's
    // proportions; a straight line of that slope would leave through the top edge at (40, 20).
    const Vector3 corner = Selectable::GetPointOnRectEdge(rect, Vector2{2.0f, 1.0f});
    EXPECT_FLOAT_EQ(corner.x, 50.0f);
    EXPECT_FLOAT_EQ(corner.y, 10.0f);
    // A zero direction has no larger part to divide by and yields the centre. A null rect yields
    // the zero vector.
    const Vector3 centre = Selectable::GetPointOnRectEdge(rect, Vector2{0.0f, 0.0f});
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(Selectable::GetPointOnRectEdge(nullptr, Vector2{1.0f, 0.0f}).x, 0.0f);
}

TEST_F(Navigations, AMoveSelectsTheNeighbourAndNothingAheadKeepsTheSelection)
{
    auto* eventSystem = MakeEventSystem();
    Selectable* from = At("From", {0, 0});
    Selectable* right = At("Right", {100, 0});
    // The first control has to be selected before the move, as the last check expects it to fall
    // back to its normal state.
    from->Select();
    auto* move = OrvexEngine::EventSystems::AxisEventData::New(eventSystem);
    move->set_moveDir(OrvexEngine::EventSystems::MoveDirection::Right);
    from->OnMove(move);
    EXPECT_EQ(eventSystem->get_currentSelectedGameObject(), right->get_gameObject());
    // The same event is used again on the control at the far right. Its search finds nothing, so
    // the selection stays and is not cleared.
    right->OnMove(move);
    EXPECT_EQ(eventSystem->get_currentSelectedGameObject(), right->get_gameObject());
    EXPECT_EQ(right->get_currentSelectionState(), Selectable::SelectionState::Highlighted);
    EXPECT_EQ(from->get_currentSelectionState(), Selectable::SelectionState::Normal);
}
} // namespace
} // namespace UITests
