/*
 * Records the stock screen's row events in its fields and registers the list screens' classes with
 * the runtime under their managed names.
 */
#include "Managed/Game/Screens/ListScreens.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Windows/WndTrick.h"

namespace Game
{
void SceneStock::OnRowSelected(ControlStock* row, bool selected)
{
    // A deselect clears the field whichever row sends it, so when the selection moves, the old
    // row's event has to come before the new row's.
    selectedRow = selected ? row : nullptr;
}

void SceneStock::OnRowTrade(ControlStock* row)
{
    // The flag and the row are set together, so tradedRow is the row of the latest trade request.
    tradeOpen = true;
    tradedRow = row;
}

namespace
{
const auto s_SceneCompany =
    Moxtar::ClassBuilder<SceneCompany>(kGameAssemblyName, "", "SceneCompany").Parent<SceneState>();
const auto s_SceneTraining = Moxtar::ClassBuilder<SceneTraining>(kGameAssemblyName, "", "SceneTraining")
                                 .Parent<SceneState>()
                                 .Field("trickWindow", &SceneTraining::trickWindow, Moxtar::kFieldPrivate);
const auto s_SceneDorm = Moxtar::ClassBuilder<SceneDorm>(kGameAssemblyName, "", "SceneDorm").Parent<SceneState>();
const auto s_SceneWorks = Moxtar::ClassBuilder<SceneWorks>(kGameAssemblyName, "", "SceneWorks").Parent<SceneState>();
const auto s_SceneStock = Moxtar::ClassBuilder<SceneStock>(kGameAssemblyName, "", "SceneStock")
                              .Parent<SceneState>()
                              .Field("tradeOpen", &SceneStock::tradeOpen, Moxtar::kFieldPrivate)
                              .Method<&SceneStock::Awake>("Awake");
} // namespace
} // namespace Game
