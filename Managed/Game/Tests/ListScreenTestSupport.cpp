/*
 * Builds the widget trees of the five list screens in code and the surroundings they need. SetUp
 * lists the effect window's prefab and puts blinking markers on the hub's tabs before a test asks
 * for a screen. Each Make method then goes from the outside in: a root with an animated panel, a
 * grid, a row template and the screen's labels, and last the screen component, which AddScreen
 * ties to the root. Rows are made by the screens from the template, so the widgets must stand
 * before a screen sets itself up. TearDown gathers windows and trade panels for the base fixture.
 */
#include "Managed/Game/Tests/ListScreenTestSupport.h"

#include "Managed/Game/UI/AttentionBlink.h"
#include "Managed/Game/Windows/WndEffect.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace GameTests
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::GridLayoutGroup;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

void ListScreenTest::SetUp()
{
    ControlTest::SetUp();
    AddWindowPrefabs();
    AddTradePanelPrefab();
    // The panel holds just the animator here: the texts, icons and close button hang directly
    // under the window's root.
    RectTransform* effect = MakeRect("EffectWindow");
    AddTo<OrvexEngine::Canvas>(effect);
    AddTo<OrvexEngine::Animator>(MakeRect("panel", effect));
    for (const char16_t* text : {WndEffect::kNameTextName, WndEffect::kDescriptionTextName})
        Child<Text>(effect, text);
    for (const char16_t* line : WndEffect::kRequirementTextNames)
        Child<Text>(effect, line);
    for (const char16_t* icon : WndEffect::kIconNames)
        Child<Image>(effect, icon);
    Child<Button>(effect, WndEffect::kCloseButtonName);
    ListPrefab(WndEffect::kPrefabPath, effect->get_gameObject());
    // Pointers to members let one body fill four fields of the hub. The dormitory has no marker in
    // this list, and the blink test relies on entering it changing none of these.
    for (Image* SceneMain::*marker : {&SceneMain::worksTabMarker, &SceneMain::trainingTabMarker,
                                      &SceneMain::stockTabMarker, &SceneMain::companyTabMarker})
    {
        m_Hub->*marker = AddTo<Image>(MakeRect("TabMarker"));
        AttentionBlink::Attach(m_Hub->*marker);
    }
    // Messages logged while the prefabs and markers were made are dropped, so a test that searches
    // the console starts from an empty one.
    m_Console.Clear();
}

// Gathers what came into being during the test besides the fixture's own rectangles. This has to
// come before the base TearDown, because ids added to m_Objects afterwards would be too late for
// it.
void ListScreenTest::TearDown()
{
    CollectObjectsOf<WndEffect>();
    CollectObjectsOf<WndTrick>();
    // The root's id is added separately from what CollectObjectsOf adds for the window component
    // itself.
    for (WndStockTrick* window : LiveComponents<WndStockTrick>())
        m_Objects.push_back(window->get_Root()->GetInstanceID());
    CollectObjectsOf<WndStockTrick>();
    // A stock screen that was made but not entered may have no trade panel yet, hence the null
    // check.
    for (SceneStock* screen : LiveComponents<SceneStock>())
        if (screen->tradePanel != nullptr)
            m_Objects.push_back(screen->tradePanel->root->GetInstanceID());
    ControlTest::TearDown();
}

// The last row's spacing counts as well: three rows give 3 * (120 + 8) = 384, not 376.
float ListScreenTest::ListHeight(GridLayoutGroup* grid)
{
    return grid->get_rectTransform()->get_sizeDelta().y;
}

// Tests for the component and not for the marker's colour; callers that expect the blink gone run
// a Frame first.
bool ListScreenTest::Blinks(Image* marker)
{
    return marker->GetComponent<AttentionBlink>() != nullptr;
}

// Returns the root and hands the panel back through the reference, because callers hang the grid
// under the panel but most labels under the root.
RectTransform* ListScreenTest::MakeScreenRoot(const char* name, RectTransform*& panel)
{
    RectTransform* root = MakeRect(name);
    AddTo<OrvexEngine::Canvas>(root);
    panel = RectChild(root, SceneStock::kAnimatedPanelName);
    AddTo<OrvexEngine::Animator>(panel);
    return root;
}

RectTransform* ListScreenTest::MakeGrid(RectTransform* parent, const char16_t* name)
{
    GridLayoutGroup* grid = Child<GridLayoutGroup>(parent, name);
    // The tests multiply row counts by kRowPitch, so cell height and spacing must come from the
    // same constants here.
    grid->set_cellSize(Vector2{600.0f, kCellHeight});
    grid->set_spacing(Vector2{0.0f, kCellSpacing});
    return grid->get_rectTransform();
}

// The row starts as an Image and gets its Button added to the same object, so the row itself can
// be tapped. All widgets become direct children of the row, with no nesting among them. The lists
// in `widgets` do not own their strings' array; they last for the call and must not be stored.
void ListScreenTest::MakeRowTemplate(RectTransform* grid, const char16_t* name, const RowWidgets& widgets)
{
    RectTransform* row = Child<Image>(grid, name)->get_rectTransform();
    AddTo<Button>(row);
    for (const char16_t* text : widgets.texts)
        Child<Text>(row, text);
    for (const char16_t* image : widgets.images)
        Child<Image>(row, image);
    for (const char16_t* button : widgets.buttons)
        Child<Button>(row, button);
    for (const char16_t* object : widgets.objects)
        Child<GameObject>(row, object);
}

template<class S>
S* ListScreenTest::AddScreen(RectTransform* root)
{
    S* screen = m_Hub->get_gameObject()->AddComponent<S>();
    // The component sits on the hub's object, away from its widgets, so the root has to be set
    // before Init can look for them.
    screen->set_Root(root->get_gameObject());
    return screen;
}

SceneCompany* ListScreenTest::MakeCompanyScreen()
{
    RectTransform* panel;
    RectTransform* root = MakeScreenRoot("Company", panel);
    MakeRowTemplate(MakeGrid(panel, SceneCompany::kItemGridName), SceneCompany::kItemTemplateName,
                    {{ControlCompany::kLevelText, ControlCompany::kCostText, ControlCompany::kTimerText,
                      ControlCompany::kRequirement1Count, ControlCompany::kRequirement2Count},
                     {ControlCompany::kIconImage, ControlCompany::kProgressImage, ControlCompany::kRequirement1Icon,
                      ControlCompany::kRequirement2Icon},
                     {ControlCompany::kBuyButton, ControlCompany::kSelectButton},
                     {}});
    Child<Text>(root, SceneCompany::kHintLabelName);
    Child<Text>(root, SceneCompany::kSummaryLabelName);
    SceneCompany* screen = AddScreen<SceneCompany>(root);
    // Init makes the rows from the tables as they are now, so a test that changes the company
    // table must do so before calling this method.
    screen->Init();
    return screen;
}

SceneDorm* ListScreenTest::MakeDormScreen()
{
    RectTransform* panel;
    RectTransform* root = MakeScreenRoot("Dorm", panel);
    MakeRowTemplate(MakeGrid(panel, SceneDorm::kItemGridName), SceneDorm::kRowTemplateName,
                    {{ControlDorm::kNameText, ControlDorm::kDescriptionText, ControlDorm::kLevelText,
                      ControlDorm::kValueText, ControlDorm::kStatusText, ControlDorm::kTimeText},
                     {ControlDorm::kIconImage, ControlDorm::kProgressImage},
                     {ControlDorm::kButton},
                     {}});
    Child<Text>(root, SceneDorm::kHintLabelName);
    Child<Text>(root, SceneDorm::kCountLabelName);
    SceneDorm* screen = AddScreen<SceneDorm>(root);
    // After this the rows exist and the count label is filled, and tests read both without
    // entering the screen.
    screen->Init();
    return screen;
}

SceneStock* ListScreenTest::MakeStockScreen()
{
    RectTransform* panel;
    RectTransform* root = MakeScreenRoot("Stock", panel);
    // The grid sits one level deeper than on the other screens, inside a viewport whose height is
    // the least the list may have.
    RectTransform* viewport = RectChild(panel, SceneStock::kListViewportName);
    viewport->set_sizeDelta(Vector2{600.0f, kViewportHeight});
    RectTransform* grid = MakeGrid(viewport, SceneStock::kListGridName);
    MakeRowTemplate(grid, SceneStock::kRowTemplateName,
                    {{ControlStock::kNameText, ControlStock::kPriceText, ControlStock::kChangeText,
                      ControlStock::kOwnedText, ControlStock::kProfitText},
                     {ControlStock::kDownMarker, ControlStock::kHoldingMarker, ControlStock::kTipMarker},
                     {ControlStock::kTradeButton},
                     {ControlStock::kDetail}});
    // Added after the row template, which makes it the grid's second child; the list test
    // therefore looks for stock rows from index 2.
    Child<Image>(grid, SceneStock::kDetailPanelName);
    Child<Button>(root, SceneStock::kTipButtonName);
    for (const char16_t* marker : SceneStock::kMarkerNames)
        Child<GameObject>(root, marker);
    // The window is created and closed up front, so it exists before the stock screen first comes
    // up.
    WndStockTrick::GetOrCreate()->Close();
    return AddScreen<SceneStock>(root);
}

SceneTraining* ListScreenTest::MakeTrainingScreen()
{
    RectTransform* panel;
    RectTransform* root = MakeScreenRoot("Training", panel);
    MakeRowTemplate(MakeGrid(panel, SceneTraining::kListGridName), SceneTraining::kRowTemplateName,
                    {{ControlTraining::kNameText, ControlTraining::kDescriptionText, ControlTraining::kLevelText,
                      ControlTraining::kCostText, ControlTraining::kItemText, ControlTraining::kPerkTexts[0],
                      ControlTraining::kPerkTexts[1], ControlTraining::kPerkTexts[2]},
                     {ControlTraining::kIconImage, ControlTraining::kSetupHiddenImage},
                     {ControlTraining::kTrainButton},
                     {}});
    // The kind counts live on a second animated panel, beside the list's panel under the root.
    RectTransform* items = RectChild(root, SceneTraining::kSecondPanelName);
    AddTo<OrvexEngine::Animator>(items);
    for (const char16_t* text : SceneTraining::kKindTextNames)
        Child<Text>(items, text);
    Child<Text>(root, SceneTraining::kCaptionTextName);
    SceneTraining* screen = AddScreen<SceneTraining>(root);
    // Set before Init, so the screen has its window by the time its rows exist and can be tapped.
    screen->trickWindow = WndTrick::Create();
    screen->Init();
    return screen;
}

SceneWorks* ListScreenTest::MakeWorksScreen()
{
    RectTransform* panel;
    RectTransform* root = MakeScreenRoot("Works", panel);
    MakeRowTemplate(MakeGrid(panel, SceneWorks::kListGridName), SceneWorks::kRowTemplateName,
                    {{ControlJob::kNameText, ControlJob::kIncomeText, ControlJob::kLevelText, ControlJob::kStatusText,
                      ControlJob::kTimeText, ControlJob::kRequirementCaption, ControlJob::kRequirement1Count,
                      ControlJob::kRequirement2Count},
                     {ControlJob::kIconImage, ControlJob::kProgressImage, ControlJob::kRequirement1Icon,
                      ControlJob::kRequirement2Icon},
                     {ControlJob::kButton},
                     {ControlJob::kRequirement1Box, ControlJob::kRequirement2Box}});
    Child<Text>(root, SceneWorks::kHiddenTextName);
    Child<Text>(root, SceneWorks::kTitleTextName);
    SceneWorks* screen = AddScreen<SceneWorks>(root);
    // Init turns the hidden text off and writes the title, which the works tests read straight
    // after this method.
    screen->Init();
    return screen;
}
} // namespace GameTests
