// The script side of the GUI: passes, layout, styles and skins, run through
// the GUI frame where they need a GUI pass.
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUILayout.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"

#include <functional>
#include <string>
#include <utility>

namespace IMGUITests
{
namespace
{
namespace OE = OrvexEngine;

::GUIStyle& NativeStyle(OE::GUIStyle* style)
{
    // The cast yields the native record behind the script style, not a copy. Tests use it to set
    // fields directly and to check what a script setter really wrote.
    return *static_cast<::GUIStyle*>(style->m_NativePtr);
}

// Top and bottom margins keep their constructed values. GetMargin returns the same wrapper on both
// calls, so the two writes land in one margin.
OE::GUIStyle* StyleWithMargin(int left, int right)
{
    auto* style = Moxtar::New<OE::GUIStyle>();
    style->GetMargin()->set_left(left);
    style->GetMargin()->set_right(right);
    return style;
}

// Equal minimum and maximum leave the layout no choice of width. The height of 10 is part of the
// sums the stacking test expects, so changing it here changes those totals.
OE::GUILayoutItem* FixedItem(float width, OE::GUIStyle* style = nullptr)
{
    return Moxtar::New<OE::GUILayoutItem>(width, width, 10.0f, 10.0f, style);
}

// A new container stacks its items vertically, which the stacking test relies on, so a row has to
// clear the flag before it is sized.
OE::GUILayoutContainer* Row()
{
    auto* row = Moxtar::New<OE::GUILayoutContainer>();
    row->m_Vertical = false;
    return row;
}

// Values are boxed as floats, so this helper suits the kinds that unbox a float. A kind that
// expects another type raises an invalid cast when it is applied. The array keeps the order of the
// list, and that order decides the result.
Moxtar::Array<OE::GUILayoutConstraint*>* Constraints(std::initializer_list<std::pair<int, float>> list)
{
    auto* array = Moxtar::Array<OE::GUILayoutConstraint*>::New(int32_t(list.size()));
    int32_t i = 0;
    for (auto [kind, value] : list)
        (*array)[i++] = Moxtar::New<OE::GUILayoutConstraint>(int32_t(kind), Moxtar::Box(value));
    return array;
}

// Runs the call and answers the class name of the script exception it raised.
std::string RaisedClass(const std::function<void()>& call)
{
    // Only script exceptions are turned into a name; any other C++ exception passes through and
    // fails the test. The name comes without its namespace.
    try
    {
        call();
    }
    catch (const Moxtar::ManagedException& e)
    {
        return e.Get()->GetClass()->GetName();
    }
    // Stands for a call that returned normally, so a test can compare both outcomes as strings.
    return "none";
}

using GUIScriptTest = IMGUITest;

TEST_F(GUIScriptTest, BeginWithoutLayoutSelectsNoRecordAndEndSelectsThePassRecordAnyway)
{
    constexpr int32_t kPass = 4242;
    // Both flags start at the opposite of the expected value, so a panel that never runs fails the
    // test.
    bool beforeEnd = true;
    bool afterEnd = false;
    bool ran = false;
    AddPanel([&] {
        // One dispatch runs the panel for the layout event and again for the key. The second run
        // would find the record EndGUI selected in the first one, and beforeEnd would turn true,
        // so the body runs once.
        if (std::exchange(ran, true))
            return;
        OE::GUIUtility::BeginGUI(0, kPass, 0);
        beforeEnd = OE::GUILayoutUtility::GetLayoutRecords()->ContainsKey(kPass);
        OE::GUIUtility::EndGUI(0);
        afterEnd = OE::GUILayoutUtility::GetLayoutRecords()->ContainsKey(kPass);
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_FALSE(beforeEnd);
    EXPECT_TRUE(afterEnd);
}

// Whether EndGUI laid out the pass: a container whose style pads it is as
// wide as its padding only once it has been sized.
TEST_F(GUIScriptTest, EndGUILaysOutOnlyTheLayoutEventWithALayoutTypeItKnows)
{
    // minWidth is the root's width after EndGUI: 10 (4 + 6 of padding) when the pass was laid out,
    // 0 when the root was left unsized.
    struct Case
    {
        int eventType;
        int32_t layoutType;
        float minWidth;
    };
    // A record of its own for each case: a later event reuses the tree its
    // record's layout event built.
    int32_t pass = 4343;
    Case current{};
    float minWidth = -1.0f;
    std::string raised;
    AddPanel([&] {
        // The key's dispatch brings a layout event first. The filter picks the event the case is
        // about, so the last case sees the key alone and shows that layout type 1 does nothing
        // there.
        if (Current().m_Type != current.eventType)
            return;
        OE::GUIUtility::BeginGUI(0, pass, 1);
        auto* padded = Moxtar::New<OE::GUIStyle>();
        padded->GetPadding()->set_left(4);
        padded->GetPadding()->set_right(6);
        // BeginGUI has just selected the record for this pass, so the active record is the new
        // one. The root must get its padded style before EndGUI, which is where sizing happens.
        OE::GUILayoutContainer* root = OE::GUILayoutUtility::GetActiveRecord()->m_RootContainer;
        root->SetStyle(padded);
        OE::GUIUtility::EndGUI(current.layoutType);
        minWidth = root->m_MinWidth;

        // Every layout type reads the current event, also type 0.
        OE::Event* event = OE::Event::s_Current;
        // With no current event even layout type 0 raises. The event has to be put back before the
        // panel returns, because the dispatch around it is still handling that event.
        OE::Event::s_Current = nullptr;
        raised = RaisedClass([] { OE::GUIUtility::EndGUI(0); });
        OE::Event::s_Current = event;
    });
    for (const Case& c : {Case{kEventLayout, 1, 10.0f}, Case{kEventLayout, 2, 10.0f}, Case{kEventLayout, 3, 0.0f},
                          Case{kEventLayout, 0, 0.0f}, Case{kEventKeyDown, 1, 0.0f}})
    {
        current = c;
        ++pass;
        // No case expects -1, so a panel that skipped its event cannot pass on the value of the
        // case before.
        minWidth = -1.0f;
        raised.clear();
        DispatchInput(MakeEvent(kEventKeyDown));
        EXPECT_EQ(minWidth, c.minWidth) << c.eventType << " " << c.layoutType;
        EXPECT_EQ(raised, "NullReferenceException");
    }
}

TEST_F(GUIScriptTest, AnExitRequestEndsThePassSilentlyUpToOneLevelOfNesting)
{
    struct Case
    {
        int depth;
        bool reported;
    };
    int depth = 0;
    AddPanel([&] {
        // The exit request is the innermost exception and the loop wraps it depth times. At depth
        // 1 it is the direct inner exception and still counts as an exit; at depth 2 it sits one
        // level too deep and the outer exception is logged.
        System::Exception* exception = Moxtar::NewException(Moxtar::TypeOf<OE::GUIExitRequest>(), u"exit"_s);
        for (int i = 0; i < depth; ++i)
            exception =
                Moxtar::NewException(Moxtar::TypeOf<System::InvalidOperationException>(), u"wrapped"_s, exception);
        Moxtar::Throw(exception);
    });
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}})
    {
        m_Console.Clear();
        depth = c.depth;
        DispatchInput(MakeEvent(kEventKeyDown));
        // Either message in the console counts as a report, since it does not matter here which
        // level of the chain was printed.
        EXPECT_EQ(m_Console.Count("exit") > 0 || m_Console.Count("wrapped") > 0, c.reported) << c.depth;
        // The nesting count must come back to 0 even though the panel left by an exception. A
        // count left over would make the next dispatch start one level too deep.
        EXPECT_EQ(State().m_GUINesting, 0);
    }
    // Without an exception there is no exit request, so the answer is false and nothing is raised.
    EXPECT_FALSE(OE::GUIUtility::EndGUIFromException(nullptr));
}

TEST_F(GUIScriptTest, ALabelTakesAControlIDOnEveryEventAndReadsItsStyleOnlyOnRepaint)
{
    std::vector<std::pair<std::string, int32_t>> seen;
    AddPanel([&] {
        // Two probe controls bracket the label. Each takes one ID, so the difference is 2 when the
        // label took one in between and would be 1 if it had not. The label's null style shows
        // when the style is read, because reading it raises.
        const int32_t before = OE::GUIUtility::GetControlID(0, 2);
        const std::string raised = RaisedClass([] {
            OE::GUI::DrawLabel(OE::Rect{0, 0, 10, 10}, OE::GUIContent::s_None, nullptr);
        });
        seen.emplace_back(raised, OE::GUIUtility::GetControlID(0, 2) - before);
        // No content: one error and nothing drawn, nothing raised.
        OE::GUI::DrawLabel(OE::Rect{0, 0, 10, 10}, nullptr, Moxtar::New<OE::GUIStyle>());
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    // The panel has already drawn a label with null content for the layout and key events, and
    // neither logs anything. The single error counted at the end therefore comes from the repaint.
    EXPECT_EQ(m_Console.Text(), "");
    GetGUIDispatcher().Repaint();
    // Layout and key, then layout and repaint.
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], std::make_pair(std::string("none"), 2)) << i;
    EXPECT_EQ(seen[3], std::make_pair(std::string("NullReferenceException"), 2));
    EXPECT_EQ(m_Console.Count("GUIContent.none"), 1) << m_Console.Text();
}

TEST_F(GUIScriptTest, TextButtonWithoutTheSkinsButtonStyleRaisesAfterTakingTheText)
{
    std::string raised;
    AddPanel([&] {
        // The style is taken out for one call and put back at once, because the same skin serves
        // the rest of the frame and the panel runs again for the key.
        OE::GUISkin* skin = OE::GUI::GetSkin();
        OE::GUIStyle* button = skin->m_Button;
        skin->m_Button = nullptr;
        raised = RaisedClass([] { OE::GUI::TextButton(OE::Rect{0, 0, 10, 10}, u"press"_s); });
        skin->m_Button = button;
        // The shared temporary content already holds the text although the call raised, which
        // shows that the text is stored before the style is looked up.
        EXPECT_EQ(Moxtar::ToUTF8(OE::GUIContent::s_TempText->m_Text), "press");
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_EQ(raised, "NullReferenceException");
    // Outside a pass the depth check refuses before anything else.
    EXPECT_EQ(RaisedClass([] { OE::GUI::TextButton(OE::Rect{0, 0, 10, 10}, u"late"_s); }), "ArgumentException");
}

TEST_F(GUIScriptTest, ATextButtonInTheDefaultSkinClicksOnceOnADownAndUpInside)
{
    int clicks = 0;
    AddPanel([&] {
        if (OE::GUI::TextButton(OE::Rect{10, 10, 50, 20}, u"OK"_s))
            ++clicks;
    });
    // The panel runs for a layout event and an input event in each of the four dispatches, so the
    // button is called eight times and answers true once. The point (20, 15) lies inside the
    // rectangle from (10, 10) to (60, 30), and (100, 100) lies outside it.
    DispatchInput(MakeEvent(kEventMouseDown, 20.0f, 15.0f));
    DispatchInput(MakeEvent(kEventMouseUp, 20.0f, 15.0f));
    DispatchInput(MakeEvent(kEventMouseDown, 100.0f, 100.0f));
    DispatchInput(MakeEvent(kEventMouseUp, 100.0f, 100.0f));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(GUIScriptTest, AnEmptyContainerIsAsLargeAsItsPaddingWhateverItsFixedWidth)
{
    auto* style = Moxtar::New<OE::GUIStyle>();
    OE::RectOffset* padding = style->GetPadding();
    padding->set_left(4);
    padding->set_right(6);
    padding->set_top(1);
    padding->set_bottom(2);
    // A fixed width that would show up as 50 if the container used it; the expected 10 is the
    // padding alone, 4 + 6.
    NativeStyle(style).m_FixedWidth = 50.0f;
    auto* container = Moxtar::New<OE::GUILayoutContainer>();
    container->SetStyle(style);
    // The container has no items, so both passes must cope with an empty list and leave minimum
    // and maximum equal to the padding. The height comes to 1 + 2 = 3.
    container->ComputeWidth();
    container->ComputeHeight();
    EXPECT_EQ(container->m_MinWidth, 10.0f);
    EXPECT_EQ(container->m_MaxWidth, 10.0f);
    EXPECT_EQ(container->m_MinHeight, 3.0f);
    EXPECT_EQ(container->m_MaxHeight, 3.0f);
}

TEST_F(GUIScriptTest, ConstraintsApplyInOrder)
{
    using C = OE::GUILayoutConstraint;
    struct Case
    {
        std::initializer_list<std::pair<int, float>> constraints;
        float width;
    };
    // The later limit wins because it moves both ends of the range when they conflict. At least 80
    // and then at most 50 pulls both down to 50; the reverse order pushes both up to 80.
    for (const Case& c : {Case{{{C::kWidthAtLeast, 80.0f}, {C::kWidthAtMost, 50.0f}}, 50.0f},
                          Case{{{C::kWidthAtMost, 50.0f}, {C::kWidthAtLeast, 80.0f}}, 80.0f}})
    {
        OE::GUILayoutItem* item = FixedItem(0.0f);
        item->ApplyConstraints(Constraints(c.constraints));
        EXPECT_EQ(item->m_MinWidth, c.width);
        EXPECT_EQ(item->m_MaxWidth, c.width);
    }
    // A value boxed as the wrong type is an invalid cast.
    auto* wrong = Moxtar::Array<C*>::New(1);
    (*wrong)[0] = Moxtar::New<C>(int32_t(C::kWidthStretch), Moxtar::Box(1.5f));
    // The stretch kind unboxes an integer, so the boxed float 1.5 is refused rather than
    // converted.
    EXPECT_EQ(RaisedClass([&] { FixedItem(0.0f)->ApplyConstraints(wrong); }), "InvalidCastException");
}

TEST_F(GUIScriptTest, ItemsSideBySideKeepTheLargerOfTwoTouchingMargins)
{
    OE::GUILayoutContainer* row = Row();
    row->m_Items->Add(FixedItem(10.0f, StyleWithMargin(5, 3)));
    row->m_Items->Add(FixedItem(10.0f, StyleWithMargin(2, 8)));
    row->ComputeWidth();
    // Placing needs the limits that ComputeWidth has just filled in, so the order of the two calls
    // matters. Giving the row its own maximum width leaves nothing over to share out.
    row->PlaceHorizontally(0.0f, row->m_MaxWidth);
    const OE::Rect first = row->m_Items->get_Item(0)->m_Rect;
    const OE::Rect second = row->m_Items->get_Item(1)->m_Rect;
    // The first item's left margin of 5 does not shift it inside the row, so it starts at 0.
    EXPECT_EQ(first.x, 0.0f);
    // The touching margins are 3 and 2. The gap is the larger one, 3, and not their sum of 5.
    EXPECT_EQ(second.x - (first.x + first.width), 3.0f);
}

TEST_F(GUIScriptTest, StackedItemsTakeTheItemGapBetweenThemAndASpacerTakesNoMarginGap)
{
    auto* margined = Moxtar::New<OE::GUIStyle>();
    margined->GetMargin()->set_top(3);
    margined->GetMargin()->set_bottom(3);
    auto stacked = [](std::initializer_list<OE::GUIStyle*> styles) {
        auto* column = Moxtar::New<OE::GUILayoutContainer>();
        // The gap must be set before ComputeHeight, which adds it to the total.
        column->m_ItemGap = 4.0f;
        for (OE::GUIStyle* style : styles)
            column->m_Items->Add(FixedItem(10.0f, style));
        column->ComputeHeight();
        column->PlaceVertically(0.0f, column->m_MaxHeight);
        return column;
    };

    // Three plain items of height 10: two gaps of 4.
    OE::GUILayoutContainer* plain = stacked({nullptr, nullptr, nullptr});
    // 10 + 4 + 10 + 4 + 10 = 38. The third item starts after two items and two gaps, at 28.
    EXPECT_EQ(plain->m_ItemsMinHeight, 38.0f);
    EXPECT_EQ(plain->m_Items->get_Item(2)->m_Rect.y, 28.0f);

    // The spacer adds its height alone when sized, and the gap after it when
    // placed; the margins around it meet as if it were not there.
    OE::GUILayoutContainer* spaced = stacked({margined, OE::GUILayoutUtility::GetSpacerStyle(), margined});
    // The terms are the first item, the item gap, the spacer, the margin gap (the larger of 3 and
    // 3) and the last item, 37 in all.
    EXPECT_EQ(spaced->m_ItemsMinHeight, 10.0f + 4.0f + 10.0f + 3.0f + 10.0f);
    EXPECT_EQ(spaced->m_Items->get_Item(1)->m_Rect.y, 14.0f);
    // The spacer starts at 10 + 4 = 14 and ends at 24; the item gap of 4 and the margin gap of 3
    // then bring the last item to 31.
    EXPECT_EQ(spaced->m_Items->get_Item(2)->m_Rect.y, 31.0f);
}

TEST_F(GUIScriptTest, PlacedSizesRoundHalvesToEven)
{
    struct Case
    {
        float min, max, available, width;
    };
    // Half way between the limits in each case.
    for (const Case& c : {Case{10.0f, 21.0f, 15.5f, 16.0f}, Case{10.0f, 19.0f, 14.5f, 14.0f}})
    {
        OE::GUILayoutContainer* row = Row();
        OE::GUILayoutItem* item = Moxtar::New<OE::GUILayoutItem>(c.min, c.max, 0.0f, 0.0f, StyleWithMargin(0, 0));
        // The item would otherwise stretch. With stretching off and no margins, its width follows
        // from the limits and the available width alone.
        item->m_StretchWidth = 0;
        row->m_Items->Add(item);
        row->ComputeWidth();
        row->PlaceHorizontally(0.0f, c.available);
        // 15.5 rounds up to 16 and 14.5 rounds down to 14. Rounding halves upward would give 15 in
        // the second case, so both cases are needed to tell the rules apart.
        EXPECT_EQ(item->m_Rect.width, c.width) << c.available;
    }
}

TEST_F(GUIScriptTest, TheScreenLimitsThePassContainerInPointsAndRecordsAreKeptPerKindOfOwner)
{
    // 960 pixels at 2 pixels per point.
    State().m_PixelsPerPoint = 2.0f;
    OE::GUILayoutUtility::SelectLayoutRecord(1, false);
    OE::GUILayoutContainer* top = OE::GUILayoutUtility::GetActiveRecord()->m_RootContainer;
    top->m_Items->Add(FixedItem(2000.0f));
    OE::GUILayoutUtility::PerformLayout();
    // The item asks for 2000 points, but the screen holds 960 / 2 = 480, and that caps the root.
    EXPECT_EQ(top->m_Rect.width, 480.0f);

    OE::GUILayoutUtility::SelectLayoutRecord(2, false);
    top = OE::GUILayoutUtility::GetActiveRecord()->m_RootContainer;
    top->m_Items->Add(FixedItem(100.0f));
    OE::GUILayoutUtility::PerformLayout();
    // A root narrower than the screen keeps the width of its content in PerformLayout, while
    // PerformScreenLayout below stretches the same root to the full 480.
    EXPECT_EQ(top->m_Rect.width, 100.0f);
    OE::GUILayoutUtility::PerformScreenLayout();
    EXPECT_EQ(top->m_Rect.width, 480.0f);
    // The scale is part of the GUI state that later layouts read, so it goes back to 1.
    State().m_PixelsPerPoint = 1.0f;

    // The same ID names two records, one for each value of the flag, and selecting a pair again
    // returns the record made before.
    EXPECT_NE(OE::GUILayoutUtility::SelectLayoutRecord(7, false), OE::GUILayoutUtility::SelectLayoutRecord(7, true));
    EXPECT_EQ(OE::GUILayoutUtility::SelectLayoutRecord(7, true), OE::GUILayoutUtility::SelectLayoutRecord(7, true));
}

TEST_F(GUIScriptTest, AWindowForcedToASizeIsLaidOutAtItAndOneWithoutSizeAtNothing)
{
    struct Case
    {
        int32_t forceSize;
        float width, height;
        int32_t stretch;
        bool constrained;
    };
    // The callback is a lambda without captures, so what it saw has to travel through static
    // variables.
    static OE::GUISkin* skinInCallback;
    static int32_t calledWith;
    auto* callback = OE::GUIWindowCallback::New(nullptr, [](System::Object*, int32_t id) {
        calledWith = id;
        skinInCallback = OE::GUI::GetSkin();
    });
    const Case* current = nullptr;
    OE::GUISkin* windowSkin = nullptr;
    OE::GUISkin* passSkin = nullptr;
    OE::GUISkin* afterWindow = nullptr;
    // The window's top container as the window step leaves it, before the
    // pass's own end lays the active record out again.
    struct Seen
    {
        int32_t windowID = 0;
        OE::Rect rect{};
        int32_t stretch = -1;
        bool widthConstrained = false, heightConstrained = false;
    } top;
    AddPanel([&] {
        if (Current().m_Type != kEventLayout)
            return;
        passSkin = OE::GUI::GetSkin();
        // The call makes the window's skin current for the callback and must put the pass's skin
        // back afterwards; the skin is read before, inside and after to show both.
        OE::GUI::CallWindowDelegate(callback, 5, windowSkin, current->forceSize, 300.0f, 200.0f,
                                    Moxtar::New<OE::GUIStyle>());
        afterWindow = OE::GUI::GetSkin();
        OE::GUILayoutContainer* root = OE::GUILayoutUtility::GetWindowRecords()->get_Item(5)->m_RootContainer;
        // The values are copied out here because the root keeps changing after the panel returns.
        top = {root->m_WindowID, root->m_Rect, root->m_StretchWidth, root->m_WidthConstrained,
               root->m_HeightConstrained};
    });
    // Forced, the window gets exactly 300 by 200, does not stretch and has both sizes marked as
    // constrained. Unforced, its empty root is 0 by 0, may stretch and is unconstrained, although
    // the same 300 and 200 were passed.
    for (const Case& c : {Case{1, 300.0f, 200.0f, 0, true}, Case{0, 0.0f, 0.0f, 1, false}})
    {
        current = &c;
        // A fresh skin for each case, so the skin the callback saw in the first case cannot
        // satisfy the check in the second.
        windowSkin = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
        m_Objects.push_back(windowSkin->GetInstanceID());
        calledWith = 0;
        DispatchInput(MakeEvent(kEventKeyDown));

        EXPECT_EQ(calledWith, 5);
        EXPECT_EQ(skinInCallback, windowSkin);
        EXPECT_EQ(afterWindow, passSkin);
        EXPECT_EQ(top.windowID, 5);
        EXPECT_EQ(top.rect.width, c.width) << c.forceSize;
        EXPECT_EQ(top.rect.height, c.height) << c.forceSize;
        EXPECT_EQ(top.stretch, c.stretch) << c.forceSize;
        EXPECT_EQ(top.widthConstrained, c.constrained);
        EXPECT_EQ(top.heightConstrained, c.constrained);
    }
}

TEST_F(GUIScriptTest, TheDebugTextOfAContainerIndentsItsItemsAndPutsTheIndentBack)
{
    auto* container = Moxtar::New<OE::GUILayoutContainer>();
    auto* item = Moxtar::New<OE::GUILayoutItem>(10.0f, 20.0f, 5.0f, 5.0f, StyleWithMargin(0, 0));
    container->m_Items->Add(item);
    const std::string text = Moxtar::ToUTF8(container->ToString());
    EXPECT_EQ(text.rfind("[", 0), 0u) << text;
    EXPECT_NE(text.find("GUILayoutContainer"), std::string::npos) << text;
    // The item sits one level down, shown by four spaces, while the closing brace of the container
    // is back at the left edge.
    EXPECT_NE(text.find("\n    [", 0), std::string::npos) << text;
    EXPECT_NE(text.find("width 10 to 20 stretches; height 5 to 5\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n}") << text;
    // The indent is static and shared by every item's text, so a level left behind would shift
    // whatever is printed next.
    EXPECT_EQ(OE::GUILayoutItem::s_Indent, 0);
}

TEST_F(GUIScriptTest, StylePartsAreCachedBorrowedWrappersAndACopyOwnsItsNativeStyle)
{
    auto* style = Moxtar::New<OE::GUIStyle>();
    OE::RectOffset* margin = style->GetMargin();
    // The same wrapper comes back on every call, so script code may hold on to it, and writes
    // through it reach the native style directly.
    EXPECT_EQ(style->GetMargin(), margin);
    margin->set_left(7);
    EXPECT_EQ(NativeStyle(style).m_Margin.left, 7);
    // The wrapper refers back to its style, whose native memory it points into.
    EXPECT_EQ(margin->m_OwnerStyle, style);

    auto* copy = Moxtar::New<OE::GUIStyle>(style);
    EXPECT_NE(copy->m_NativePtr, style->m_NativePtr);
    EXPECT_EQ(NativeStyle(copy).m_Margin.left, 7);
    // Changing the copy must leave the original alone, which fails if the two share a native
    // style.
    copy->set_fontSize(31);
    EXPECT_NE(NativeStyle(style).m_FontSize, 31);
    EXPECT_EQ(NativeStyle(copy).m_FontSize, 31);
}

TEST_F(GUIScriptTest, AWrapperMadeOnItsOwnFreesItsNativePartAndOneOfAStyleFreesNothing)
{
    auto* owned = Moxtar::New<OE::RectOffset>();
    // A null owner marks a wrapper that holds its own native part. Finalize frees that part and
    // clears the pointer.
    EXPECT_EQ(owned->m_OwnerStyle, nullptr);
    EXPECT_EQ(std::vector<int32_t>({owned->get_left(), owned->get_right(), owned->get_top(), owned->get_bottom()}),
              std::vector<int32_t>({0, 0, 0, 0}));
    owned->Finalize();
    EXPECT_EQ(owned->m_NativePtr, nullptr);
    auto* ownedState = Moxtar::New<OE::GUIStyleState>();
    ownedState->Finalize();
    EXPECT_EQ(ownedState->m_NativePtr, nullptr);

    // The borrowed parts point into the style's native record, which lives on.
    auto* style = Moxtar::New<OE::GUIStyle>();
    OE::RectOffset* margin = style->GetMargin();
    margin->set_left(7);
    OE::GUIStyleState* normal = style->GetNormalState();
    margin->Finalize();
    normal->Finalize();
    // With an owner set, Finalize leaves the pointer as it was. Freeing it would release memory in
    // the middle of the style's native record.
    EXPECT_EQ(margin->m_NativePtr, &NativeStyle(style).m_Margin);
    EXPECT_EQ(normal->m_NativePtr, &NativeStyle(style).m_States[0]);
    EXPECT_EQ(margin->get_left(), 7);
}

TEST_F(GUIScriptTest, SkinsFindStylesByNameIgnoringCaseAndRefillEmptySlots)
{
    auto* skin = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    m_Objects.push_back(skin->GetInstanceID());
    skin->OnEnable();
    OE::GUIStyle* button = skin->GetSlot(1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(skin->LookupStyle(OE::GUISkin::GetSlotName(1)->ToUpperInvariant()), button);
    EXPECT_EQ(Moxtar::ToUTF8(button->get_name()), Moxtar::ToUTF8(OE::GUISkin::GetSlotName(1)));

    OE::GUIStyle* label = skin->GetSlot(3);
    // The next lookup by name notices the empty slot and fills it with a new style, so the old
    // pointer is not what comes back.
    skin->SetSlot(3, nullptr);
    OE::GUIStyle* refilled = skin->LookupStyle(OE::GUISkin::GetSlotName(3));
    ASSERT_NE(refilled, nullptr);
    EXPECT_NE(refilled, label);
    EXPECT_EQ(skin->GetSlot(3), refilled);

    // Custom styles go by their own names.
    auto* custom = Moxtar::New<OE::GUIStyle>();
    custom->set_name(u"Banner"_s);
    // The first element stays null on purpose: building the name table and enumerating the styles
    // both have to get past it.
    auto* customs = Moxtar::Array<OE::GUIStyle*>::New(2);
    (*customs)[1] = custom;
    skin->set_extraStyles(customs);
    EXPECT_EQ(skin->LookupStyle(u"banner"_s), custom);
    // The table keeps the name it was built with until the next refresh.
    custom->set_name(u"Ribbon"_s);
    EXPECT_EQ(skin->LookupStyle(u"banner"_s), custom);
    EXPECT_EQ(skin->LookupStyle(u"ribbon"_s), nullptr);

    int32_t enumerated = 0;
    bool sawCustom = false;
    System::Collections::IEnumerator* styles = skin->EnumerateStyles();
    // The walk yields the fixed slots and the one custom style. The null element is not counted,
    // hence kSlotCount + 1.
    while (styles->MoveNext())
    {
        ++enumerated;
        sawCustom = sawCustom || styles->get_Current() == custom;
    }
    EXPECT_EQ(enumerated, OE::GUISkin::kSlotCount + 1);
    EXPECT_TRUE(sawCustom);
}

TEST_F(GUIScriptTest, ASkinWithoutExtraStylesSaysSoAndADestroyedSkinFindsNothing)
{
    auto* skin = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    // Taken while the skin is alive, since the native object is looked up by this ID when it is
    // destroyed below.
    const InstanceID id = skin->GetInstanceID();
    auto* custom = Moxtar::New<OE::GUIStyle>();
    custom->set_name(u"Banner"_s);
    auto* customs = Moxtar::Array<OE::GUIStyle*>::New(1);
    (*customs)[0] = custom;
    skin->set_extraStyles(customs);
    EXPECT_EQ(m_Console.Text(), "");
    ASSERT_EQ(skin->LookupStyle(u"Banner"_s), custom);

    // Without the array the table holds the fixed slots alone.
    skin->set_extraStyles(nullptr);
    // A null array is logged but still takes effect: the table is rebuilt, and the custom style
    // can no longer be found.
    EXPECT_EQ(m_Console.Count("extra styles"), 1) << m_Console.Text();
    EXPECT_EQ(skin->LookupStyle(u"Banner"_s), nullptr);
    EXPECT_NE(skin->LookupStyle(OE::GUISkin::GetSlotName(0)), nullptr);

    m_Console.Clear();
    // This destroys the native object while the script object stays reachable. A lookup on it then
    // logs one message and returns null instead of raising.
    ImmediateDestroyObject(FindLiveObject(id), 0);
    EXPECT_EQ(skin->LookupStyle(OE::GUISkin::GetSlotName(0)), nullptr);
    EXPECT_EQ(m_Console.Count("destroyed"), 1) << m_Console.Text();
}

TEST_F(GUIScriptTest, FromNameGivesTheErrorStyleForAnUnknownNameOrWithoutASkin)
{
    OE::GUIStyle* found = nullptr;
    OE::GUIStyle* unknown = nullptr;
    AddPanel([&] {
        // The upper-case name finds the skin's button style, so the lookup by name ignores case
        // here as well.
        found = OE::GUIStyle::FromName(u"BUTTON"_s);
        unknown = OE::GUIStyle::FromName(u"nothing"_s);
    });
    DispatchInput(MakeEvent(kEventKeyDown));
    EXPECT_EQ(found, OE::GUISkin::s_ActiveSkin->get_button());
    EXPECT_EQ(unknown, OE::GUISkin::GetErrorStyle());
    // Once for the layout pass and once for the key.
    EXPECT_EQ(m_Console.Count("nothing"), 2) << m_Console.Text();
    EXPECT_EQ(m_Console.Count("KeyDown"), 1) << m_Console.Text();
    // The warning names the style, the skin and, last, the event's type.
    const std::vector<std::string> lines = m_Console.Lines();
    const auto warning = std::find_if(
        lines.begin(), lines.end(), [](const std::string& line) { return line.find("KeyDown") != std::string::npos; });
    // The iterator is dereferenced next, so a missing warning has to stop the test here.
    ASSERT_NE(warning, lines.end());
    // A console line may carry more text after the message, so it is cut at the first line break
    // before its end is compared. The 7 below is the length of "KeyDown".
    const std::string message = warning->substr(0, warning->find('\n'));
    EXPECT_EQ(message.substr(message.size() - 7), "KeyDown") << message;
    // The error style is red and stretches in height.
    EXPECT_TRUE(NativeStyle(unknown).m_StretchHeight);
    EXPECT_EQ(NativeStyle(unknown).m_States[::GUIStyle::kNormal].textColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));

    m_Console.Clear();
    // With no active skin there is nothing to search, so even a known name gives the error style,
    // with one message about the skin.
    OE::GUISkin::s_ActiveSkin = nullptr;
    EXPECT_EQ(OE::GUIStyle::FromName(u"button"_s), OE::GUISkin::GetErrorStyle());
    EXPECT_EQ(m_Console.Count("skin"), 1) << m_Console.Text();
}

TEST_F(GUIScriptTest, ASkinsFontBecomesTheDefaultFontWhenTheSkinIsOrBecomesActive)
{
    // The default font is kept as the instance of the font's native object,
    // which is all the call reads: any engine object's script twin serves
    // as the font here, without the text module.
    auto* fontObject = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    m_Objects.push_back(fontObject->GetInstanceID());
    // The cast only satisfies the parameter type; the object must not be used as a real font.
    auto* font = reinterpret_cast<OE::Font*>(fontObject);
    auto* native = static_cast<Object*>(fontObject->GetCachedPtr());
    const PPtr<Font> savedDefault = ::GUIStyle::s_DefaultFont;
    auto* active = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    m_Objects.push_back(active->GetInstanceID());
    auto* idle = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    m_Objects.push_back(idle->GetInstanceID());
    // Another skin has to be the active one first, so that setting the font on the idle skin is
    // seen to leave the default empty.
    active->Activate();
    ::GUIStyle::s_DefaultFont = PPtr<Font>();

    idle->set_font(font);
    EXPECT_EQ(::GUIStyle::s_DefaultFont.GetInstanceID(), 0);
    // Activation passes on the font the skin was given while idle. From here on idle is the active
    // skin, so the next set_font changes the default at once.
    idle->Activate();
    EXPECT_EQ(::GUIStyle::s_DefaultFont.GetInstanceID(), native->GetInstanceID());

    ::GUIStyle::s_DefaultFont = PPtr<Font>();
    idle->set_font(font);
    EXPECT_EQ(::GUIStyle::s_DefaultFont.GetInstanceID(), native->GetInstanceID());
    ::GUIStyle::s_DefaultFont = savedDefault;
}

TEST_F(GUIScriptTest, TheActivatedCallbackRunsOncePerActivation)
{
    // Static because the callback cannot capture, and reset on the next line so that a repeated
    // run in the same process starts from 0.
    static int activations;
    activations = 0;
    OE::GUISkin::s_ActivatedCallback = OE::GUISkinChangedCallback::New(nullptr, [](System::Object*) { ++activations; });
    auto* skin = OE::ScriptableObject::CreateInstance<OE::GUISkin>();
    m_Objects.push_back(skin->GetInstanceID());
    skin->Activate();
    // Activating the skin that is already active still runs the callback, so the count reaches 2.
    skin->Activate();
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(OE::GUISkin::s_ActiveSkin, skin);
}
} // namespace
} // namespace IMGUITests
