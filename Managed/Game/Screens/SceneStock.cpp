/*
 * Shows the stocks as a list of rows, keeps them in step with price changes and places one shared
 * detail panel among them. The first OnEnter goes through Init, which binds the children, builds
 * the rows and registers RefreshAllRows as the price callback; later enters reuse all of that.
 * OnUpdate drives the price steps, and a change of prices comes back through the callback to
 * redraw the rows. Rows report to OnRowSelected and OnRowTrade, which share selectedRow and
 * tradeOpen with the rest of the class.
 */
#include "Managed/Game/Screens/SceneStock.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/OrvexEngine/Debug.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

void SceneStock::BindChildren()
{
    ForEachChild(root, [this](GameObject* child) {
        BindChild(child, kListGridName, listGrid) || BindChild(child, kAnimatedPanelName, animatedPanel) ||
            BindChild(child, kDetailPanelName, detailPanel) || BindChild(child, kRowTemplateName, rowTemplate) ||
            BindChild(child, kListViewportName, listViewport) || BindChild(child, kTipButtonName, tipButton);
    });
}

void SceneStock::Init()
{
    if (initialised)
        return;
    // Set before the work starts, so a call that comes back in during set-up returns at once.
    initialised = true;
    BindChildren();
    // A second pass over the children, as the markers are only hidden and need no field.
    ForEachChild(root, [](GameObject* child) {
        const std::u16string_view name = child->get_name()->View();
        for (const char16_t* marker : kMarkerNames)
            if (name == marker)
                child->SetActive(false);
    });
    // Must follow BindChildren, which supplies the template, grid and viewport, and must precede
    // the price callback, since RefreshAllRows walks the rows made here.
    BuildList();
    tradePanel = StockTradePanel::Create();
    rootAnimator = Moxtar::NotNull(animatedPanel)->GetComponent<OrvexEngine::Animator>();
    // The screen is the only listener of the price steps.
    RuntimeData::set_PricesChanged(VoidCallback::Create<&SceneStock::RefreshAllRows>(this));
    GridListControl::BindButtonClickIfUnbound(tipButton, ButtonCallback::Create<&SceneStock::OpenStockTip>(this));
}

void SceneStock::BuildList()
{
    GameObject* rowObject = Moxtar::NotNull(rowTemplate)->get_gameObject();
    rowObject->SetActive(false);
    Moxtar::NotNull(detailPanel)->SetActive(false);
    rows = List<ControlStock*>::New();
    // Rows follow the order of the stock table. Each gets this screen as its owner, which is how
    // its events reach OnRowSelected and OnRowTrade.
    for (StockRow* stock : *Tables()->stocks)
        rows->Add(ControlStock::Create(AddListRow(rowObject, listGrid), stock, this));
    // The detail panel is hidden at this point, so the row count alone gives the number of cells.
    FitList(rows->get_Count());
    GridListControl::ScrollToItem(listGrid, 0, nullptr);
}

void SceneStock::FitList(int32_t cells)
{
    GridListControl::FitContentHeight(listGrid->get_gameObject(), cells,
                                      Moxtar::NotNull(listViewport)->get_gameObject());
}

void SceneStock::OnEnter()
{
    // Set on every enter and before Init, so code reached during set-up already finds the screen
    // through get_Instance.
    s_Instance = this;
    OrvexEngine::Debug::Log(Moxtar::NewString(kEnterLog));
    Init();
    Show(true);
    Moxtar::NotNull(rootAnimator)->Rebind();
    RefreshAllRows();
    StopTabBlink(&SceneMain::stockTabMarker);
}

void SceneStock::OnExit()
{
    // Only hides the screen. The rows, the selection and the price callback stay, because Init
    // will not build them again.
    Show(false);
}

void SceneStock::OnUpdate()
{
    // StockTick is held back while a trade is open, so the prices the player is trading at do not
    // move through this screen.
    if (!tradeOpen)
        RuntimeData::StockTick();
}

// Keeps the sibling order and the list height in step with the one detail panel. Selecting a row
// while another is expanded makes this method run inside itself: the inner call closes the old row
// and fits the list for the rows alone, then the outer call opens the new one and fits it for one
// cell more. With 8 rows the height is set for 8 cells and then for 9.
void SceneStock::OnRowSelected(ControlStock* row, bool selected)
{
    int32_t cells = rows->get_Count();
    if (selected)
    {
        // Closing the other row comes back here, deselected, and clears selectedRow.
        if (Object::op_Implicit(selectedRow) && selectedRow != row && selectedRow->expanded)
            selectedRow->ToggleDetail();
        // Has to come after the close above, since the inner call sets selectedRow to null.
        selectedRow = row;
        OrvexEngine::Transform* panel = detailPanel->get_transform();
        panel->SetSiblingIndex(row->get_transform()->GetSiblingIndex() + 1);
        detailPanel->SetActive(true);
        // Read again because moving the panel can change the row's own index.
        const int32_t at = row->get_transform()->GetSiblingIndex();
        for (ControlStock* other : *rows)
        {
            OrvexEngine::Transform* transform = other->get_transform();
            // The index is read afresh for each row, as an earlier step of the loop may have moved
            // it.
            if (transform->GetSiblingIndex() > at)
                transform->SetSiblingIndex(transform->GetSiblingIndex() + 1);
        }
        // The detail panel takes a grid cell of its own.
        ++cells;
    }
    else
    {
        // The loop below takes the rows under the closed one back over the panel's cell. With the
        // closed row at 0, the panel at 1 and rows at 2 and 3, those rows are set to 1 and 2.
        selectedRow = nullptr;
        detailPanel->SetActive(false);
        const int32_t at = row->get_transform()->GetSiblingIndex();
        for (ControlStock* other : *rows)
        {
            OrvexEngine::Transform* transform = other->get_transform();
            if (transform->GetSiblingIndex() > at)
                transform->SetSiblingIndex(transform->GetSiblingIndex() - 1);
        }
    }
    FitList(cells);
}

void SceneStock::OnRowTrade(ControlStock* row)
{
    // Stops the price steps in OnUpdate. No method here lowers the flag again; that is left to the
    // trade panel when it closes.
    tradeOpen = true;
    Moxtar::NotNull(tradePanel)->Open(row);
}

void SceneStock::OpenStockTip()
{
    Moxtar::NotNull(WndStockTrick::get_Instance())->Show();
}

void SceneStock::RefreshAllRows()
{
    for (ControlStock* row : *rows)
        row->Refresh();
}

namespace
{
// The registered names are plain strings, so renaming a C++ member does not change them. No
// constructor is listed, as BuildList makes the row list.
const auto s_SceneStock = Moxtar::ClassBuilder<SceneStock>(kGameAssemblyName, "", "SceneStock")
                              .Parent<SceneState>()
                              .Field("initialised", &SceneStock::initialised, Moxtar::kFieldPrivate)
                              .Field("listGrid", &SceneStock::listGrid, Moxtar::kFieldPrivate)
                              .Field("animatedPanel", &SceneStock::animatedPanel, Moxtar::kFieldPrivate)
                              .Field("detailPanel", &SceneStock::detailPanel, Moxtar::kFieldPrivate)
                              .Field("rowTemplate", &SceneStock::rowTemplate, Moxtar::kFieldPrivate)
                              .Field("listViewport", &SceneStock::listViewport, Moxtar::kFieldPrivate)
                              .Field("tipButton", &SceneStock::tipButton, Moxtar::kFieldPrivate)
                              .Field("rows", &SceneStock::rows, Moxtar::kFieldPrivate)
                              .Field("selectedRow", &SceneStock::selectedRow, Moxtar::kFieldPrivate)
                              .Field("tradePanel", &SceneStock::tradePanel, Moxtar::kFieldPrivate)
                              .Field("tradeOpen", &SceneStock::tradeOpen, Moxtar::kFieldPrivate)
                              .Method<&SceneStock::Init>("Init")
                              .Method<&SceneStock::OnRowSelected>("OnRowSelected")
                              .Method<&SceneStock::OnRowTrade>("OnRowTrade")
                              .Method<&SceneStock::OpenStockTip>("OpenStockTip")
                              .Method<&SceneStock::RefreshAllRows>("RefreshAllRows");
} // namespace
} // namespace Game
