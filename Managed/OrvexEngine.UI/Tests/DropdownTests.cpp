// The drop-down: its value and caption, the checks of its template, the
// open list with its items, canvas and blocker, choosing an item, closing
// by the blocker, and a list that opens upwards at the canvas's edge.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Controls/DefaultControls.h"
#include "Managed/OrvexEngine.UI/Controls/Dropdown.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

#include <string>
#include <vector>

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::DefaultControls;
using OrvexEngine::UI::Dropdown;
using OrvexEngine::UI::Toggle;

// A free function, since the listener is made from a function pointer given as a template
// argument.
void RecordValue(int32_t value)
{
    ScriptLog().push_back("value " + std::to_string(value));
}

// The factory's drop-down (three options, the first shown) on the canvas,
// its value changes recorded.
class DropdownTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_EventSystem = MakeEventSystem();
    }

    // The parent comes before the position, because anchoredPosition is measured from anchors
    // inside the parent. The listener is added last, so nothing that building the control does is
    // recorded.
    Dropdown* MakeDropdown(Vector2 position = {0.0f, 0.0f})
    {
        GameObject* root = DefaultControls::CreateDropdown(DefaultControls::Resources{});
        DefaultControls::SetParentAndAlign(root, m_Canvas->get_gameObject());
        Moxtar::As<RectTransform>(root->get_transform())->set_anchoredPosition(position);
        auto* dropdown = root->GetComponent<Dropdown>();
        dropdown->get_onValueChanged()->AddListener(
            OrvexEngine::Events::ListenerAction<int32_t>::Create<&RecordValue>());
        return dropdown;
    }
    static std::string Caption(Dropdown* dropdown) { return Moxtar::ToUTF8(dropdown->get_captionText()->get_text()); }
    // m_Items is indexed by option and leaves out the inactive item template. It is filled when
    // the list opens, so it is read only after a show.
    static Toggle* ItemToggle(Dropdown* dropdown, int32_t index) { return (*dropdown->m_Items)[index]->get_toggle(); }
    // A left click on the object, as the event system delivers it.
    void Click(OrvexEngine::EventSystems::IPointerClickHandler* target) { target->OnPointerClick(Pointer()); }
    // Past the list's fade-out and its destruction.
    void CloseFrames()
    {
        // Two frames of 0.1 seconds make 0.2, past the 0.16 after which the fade test finds the
        // list destroyed.
        Frame(0.1);
        Frame(0.1);
    }

    OrvexEngine::EventSystems::EventSystem* m_EventSystem = nullptr;
};

TEST_F(DropdownTest, TheValueStaysWithinTheOptionsAndAnEmptyListNeverChangesIt)
{
    Dropdown* dropdown = MakeDropdown();
    EXPECT_EQ(Caption(dropdown), "First option");
    dropdown->set_value(1);
    EXPECT_EQ(Caption(dropdown), "Second option");
    dropdown->set_value(2);
    // 7 is past the three options and is brought down to 2. The listener hears 2 again although
    // the value was already 2, while the plain 2 that follows sends nothing: four calls, three
    // records.
    dropdown->set_value(7);
    dropdown->set_value(2);
    EXPECT_EQ(ScriptLog(), (Log{"value 1", "value 2", "value 2"})) << "past the end sends the last index";

    ScriptLog().clear();
    // The options are emptied behind the control's back, so the value stays 2 with nothing to
    // point at. Neither setting 0 nor refreshing may change the value or the caption then.
    dropdown->get_options()->Clear();
    dropdown->set_value(0);
    dropdown->RefreshShownValue();
    EXPECT_EQ(dropdown->get_value(), 2);
    EXPECT_EQ(Caption(dropdown), "Third option") << "the caption is not touched";
    EXPECT_EQ(ScriptLog(), Log{});

    // An option without text shows an empty caption.
    dropdown->get_options()->Add(Moxtar::New<Dropdown::OptionData>());
    // The value is still 2 while the list holds one option, so the refresh also has to manage an
    // index past the end.
    dropdown->RefreshShownValue();
    EXPECT_EQ(Caption(dropdown), "");
}

// Each case spoils a fresh drop-down in one way, then expects the same outcome: an error, no list,
// no blocker and any template left switched off.
TEST_F(DropdownTest, ATemplateThatDoesNotFitLogsAnErrorAndTheListNeverOpens)
{
    struct Case
    {
        const char* name;
        void (*spoil)(Dropdown*);
        const char* error;
    };
    const Case cases[] = {
        {"no template", [](Dropdown* d) { d->set_template(nullptr); }, "no template"},
        {"the toggle on the template itself",
         [](Dropdown* d) {
             GameObject* go = d->get_template()->get_gameObject();
             OrvexEngine::Object::DestroyImmediate(go->GetComponentInChildren<Toggle>());
             go->SetActive(true);
             go->AddComponent<Toggle>();
         },
         "not on itself"},
        {"the item text outside the toggle", [](Dropdown* d) { d->set_itemText(d->get_captionText()); }, "item text"},
    };
    for (const Case& c : cases)
    {
        Dropdown* dropdown = MakeDropdown();
        c.spoil(dropdown);
        // The second attempt shows that a failed check is made anew and logs again, instead of the
        // list opening or failing silently.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            m_Console.Clear();
            dropdown->Show();
            EXPECT_NE(m_Console.Text().find(c.error), std::string::npos) << c.name << ": " << m_Console.Text();
            EXPECT_EQ(dropdown->m_DropdownList, nullptr) << c.name;
            EXPECT_EQ(dropdown->m_Blocker, nullptr) << c.name;
            if (OrvexEngine::Object::op_Inequality(dropdown->get_template(), nullptr))
            {
                // The toggle case switches its template on, so here the failed show itself must
                // have switched it off.
                EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf()) << c.name;
            }
        }
    }
    m_Console.Clear();
}

TEST_F(DropdownTest, ShowingOpensAListOfItemsAboveABlockerThatClosesItWithoutAChange)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->set_value(1);
    // Drops the record of setting 1, so the empty log at the end speaks for opening and closing
    // alone.
    ScriptLog().clear();
    Click(dropdown);
    GameObject* list = dropdown->m_DropdownList;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->get_activeSelf());
    EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf());
    EXPECT_EQ(list->get_transform()->get_parent(), dropdown->get_transform());

    // One item per option after the inactive item template, the current one on and selected.
    ASSERT_EQ(dropdown->m_Items->get_Count(), 3);
    EXPECT_EQ(Moxtar::ToUTF8((*dropdown->m_Items)[1]->get_gameObject()->get_name()), "Option 1: Second option");
    EXPECT_EQ(Moxtar::ToUTF8((*dropdown->m_Items)[1]->get_text()->get_text()), "Second option");
    EXPECT_FALSE(ItemToggle(dropdown, 0)->get_isOn());
    EXPECT_TRUE(ItemToggle(dropdown, 1)->get_isOn());
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), ItemToggle(dropdown, 1)->get_gameObject());
    // The item template keeps sibling index 0, so option 1 stands at 2.
    EXPECT_EQ(ItemToggle(dropdown, 1)->get_transform()->GetSiblingIndex(), 2);
    const OrvexEngine::UI::Navigation navigation = ItemToggle(dropdown, 1)->get_navigation();
    EXPECT_EQ(navigation.get_mode(), OrvexEngine::UI::Navigation::Mode::Explicit);
    EXPECT_EQ(navigation.get_selectOnUp(), ItemToggle(dropdown, 0));
    EXPECT_EQ(navigation.get_selectOnDown(), ItemToggle(dropdown, 2));

    // Items stacked from the top of the content, which is as tall as they are.
    const float firstY = (*dropdown->m_Items)[0]->get_rectTransform()->get_localPosition().y;
    const float secondY = (*dropdown->m_Items)[1]->get_rectTransform()->get_localPosition().y;
    // Y grows upwards, so the first item has the larger value; the step of 20 is the height the
    // factory gives an item.
    EXPECT_FLOAT_EQ(firstY - secondY, 20.0f);

    auto* listCanvas = list->GetComponent<OrvexEngine::Canvas>();
    // The list sorts one above the blocker's 29999: the blocker covers the rest of the canvas, yet
    // the items stay in reach.
    EXPECT_EQ(listCanvas->get_sortingOrder(), 30000);
    GameObject* blocker = dropdown->m_Blocker;
    ASSERT_NE(blocker, nullptr);
    // Under the canvas and not the drop-down, so that anchors reaching to 1, 1 extend to the
    // canvas's far corner.
    EXPECT_EQ(blocker->get_transform()->get_parent(), m_Canvas);
    EXPECT_EQ(blocker->GetComponent<OrvexEngine::Canvas>()->get_sortingOrder(), 29999);
    RectTransform* blockerRect = Moxtar::As<RectTransform>(blocker->get_transform());
    EXPECT_TRUE(Vector2::op_Equality(blockerRect->get_anchorMax(), Vector2{1.0f, 1.0f}));

    // A second show while open does nothing.
    dropdown->Show();
    EXPECT_EQ(dropdown->m_DropdownList, list);

    Click(blocker->GetComponent<OrvexEngine::UI::Button>());
    EXPECT_EQ(dropdown->m_Blocker, nullptr);
    EXPECT_EQ(dropdown->m_DropdownList, list) << "the list fades out first";
    dropdown->Show();
    EXPECT_EQ(dropdown->m_DropdownList, list) << "no second list while it closes";
    CloseFrames();
    EXPECT_EQ(dropdown->m_DropdownList, nullptr);
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(list));
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(blocker));
    EXPECT_EQ(dropdown->get_value(), 1);
    EXPECT_EQ(ScriptLog(), Log{});
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), dropdown->get_gameObject());
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(DropdownTest, ChoosingAnItemSetsTheValueButTheCurrentOneSendsNothing)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->Show();
    // Option 0 is already the value, so this click closes the list without a change to record.
    Click(ItemToggle(dropdown, 0));
    EXPECT_EQ(dropdown->m_Blocker, nullptr) << "the list closes";
    // The old list has to be gone first, as a show during the fade-out opens nothing.
    CloseFrames();
    EXPECT_EQ(ScriptLog(), Log{});

    dropdown->Show();
    ASSERT_NE(dropdown->m_DropdownList, nullptr);
    Click(ItemToggle(dropdown, 1));
    EXPECT_EQ(dropdown->get_value(), 1);
    EXPECT_EQ(Caption(dropdown), "Second option");
    EXPECT_EQ(ScriptLog(), Log{"value 1"});
    CloseFrames();
    EXPECT_EQ(dropdown->m_DropdownList, nullptr);

    // Cancel on an item closes the list too.
    dropdown->Show();
    (*dropdown->m_Items)[2]->OnCancel(nullptr);
    EXPECT_EQ(dropdown->m_Blocker, nullptr);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(DropdownTest, TheListFadesInAndOutOverItsFadeTime)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->Show();
    auto* group = dropdown->m_DropdownList->GetComponent<OrvexEngine::CanvasGroup>();
    // Read before a frame has passed: the list must start out nearly transparent, or it would
    // flash at full strength.
    EXPECT_LT(group->get_alpha(), 0.2f);
    Frame(0.06);
    EXPECT_GT(group->get_alpha(), 0.2f);
    EXPECT_LT(group->get_alpha(), 0.9f);
    Frame(0.1);
    EXPECT_FLOAT_EQ(group->get_alpha(), 1.0f);

    GameObject* list = dropdown->m_DropdownList;
    Frame(0.02);
    dropdown->Hide();
    // Stops 0.06 seconds into the fade-out, where the list must still exist; the further 0.1 makes
    // 0.16 and takes it past its end.
    Frame(0.06);
    EXPECT_GT(group->get_alpha(), 0.1f);
    EXPECT_LT(group->get_alpha(), 0.8f);
    EXPECT_TRUE(OrvexEngine::Object::op_Implicit(list)) << "destroyed after the fade";
    Frame(0.1);
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(list));
}

TEST_F(DropdownTest, ADropDownSwitchedOffWhileOpenClosesAtOnceAndOpensAgainLater)
{
    Dropdown* dropdown = MakeDropdown();
    dropdown->Show();
    GameObject* list = dropdown->m_DropdownList;
    GameObject* blocker = dropdown->m_Blocker;
    dropdown->get_gameObject()->SetActive(false);
    // The blocker hangs under the canvas, so it stays active when the drop-down is switched off.
    // No frame passes before the next check, so the list cannot wait for a fade.
    Click(blocker->GetComponent<OrvexEngine::UI::Button>());
    EXPECT_EQ(dropdown->m_DropdownList, nullptr);
    // The member is null already, but the object itself is only expected to be gone after a frame.
    Frame();
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(list));

    dropdown->get_gameObject()->SetActive(true);
    dropdown->Show();
    EXPECT_NE(dropdown->m_DropdownList, nullptr);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(DropdownTest, AListThatWouldLeaveTheCanvasOpensTheOtherWay)
{
    // At the bottom of the 1136-unit canvas: the list would hang below it.
    // With the list's pivot at its left edge, the flip shows on both axes.
    Dropdown* low = MakeDropdown(Vector2{0.0f, -550.0f});
    // The pivot moves from (0, 1) to (1, 0) when both axes flip. With the canvas centred on 0 its
    // bottom is at -568, so at -550 about 18 units remain below, less than the 60 that three items
    // need.
    low->get_template()->set_pivot(Vector2{0.0f, 1.0f});
    low->Show();
    RectTransform* lowList = Moxtar::As<RectTransform>(low->m_DropdownList->get_transform());
    EXPECT_FLOAT_EQ(lowList->get_pivot().x, 1.0f);
    EXPECT_FLOAT_EQ(lowList->get_pivot().y, 0.0f);
    EXPECT_FLOAT_EQ(lowList->get_anchorMin().y, 1.0f);

    Dropdown* centred = MakeDropdown();
    centred->Show();
    RectTransform* centredList = Moxtar::As<RectTransform>(centred->m_DropdownList->get_transform());
    // With room below, nothing flips: the list hangs from the drop-down's bottom edge by its own
    // top.
    EXPECT_FLOAT_EQ(centredList->get_pivot().y, 1.0f);
    EXPECT_FLOAT_EQ(centredList->get_anchorMin().y, 0.0f);
}
} // namespace
} // namespace UITests
