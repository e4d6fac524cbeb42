/*
 * Describes the layout interfaces to the Moxtar runtime, tying each native virtual method to the
 * name it goes by in the UI assembly and namespace. The constants are built during static
 * initialization and nothing else here reads them. A method added to an interface needs its own
 * entry in the matching chain.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_ILayoutElement =
    Moxtar::ClassBuilder<ILayoutElement>(kUIAssemblyName, kUINamespace, "ILayoutElement")
        .Method<&ILayoutElement::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal")
        .Method<&ILayoutElement::CalculateLayoutInputVertical>("CalculateLayoutInputVertical")
        .Method<&ILayoutElement::get_minWidth>("get_minWidth")
        .Method<&ILayoutElement::get_preferredWidth>("get_preferredWidth")
        .Method<&ILayoutElement::get_flexibleWidth>("get_flexibleWidth")
        .Method<&ILayoutElement::get_minHeight>("get_minHeight")
        .Method<&ILayoutElement::get_preferredHeight>("get_preferredHeight")
        .Method<&ILayoutElement::get_flexibleHeight>("get_flexibleHeight")
        .Method<&ILayoutElement::get_layoutPriority>("get_layoutPriority");
// Holds the two placement methods for the group and self controller interfaces below, which
// therefore list no methods of their own.
const auto s_ILayoutController =
    Moxtar::ClassBuilder<ILayoutController>(kUIAssemblyName, kUINamespace, "ILayoutController")
        .Method<&ILayoutController::SetLayoutHorizontal>("SetLayoutHorizontal")
        .Method<&ILayoutController::SetLayoutVertical>("SetLayoutVertical");
const auto s_ILayoutGroup =
    Moxtar::ClassBuilder<ILayoutGroup>(kUIAssemblyName, kUINamespace, "ILayoutGroup").Implements<ILayoutController>();
// Adds no method but a distinct type, which the control pass tests for to run these controllers
// first.
const auto s_ILayoutSelfController =
    Moxtar::ClassBuilder<ILayoutSelfController>(kUIAssemblyName, kUINamespace, "ILayoutSelfController")
        .Implements<ILayoutController>();
const auto s_ILayoutIgnorer = Moxtar::ClassBuilder<ILayoutIgnorer>(kUIAssemblyName, kUINamespace, "ILayoutIgnorer")
                                  .Method<&ILayoutIgnorer::get_ignoreLayout>("get_ignoreLayout");
} // namespace
} // namespace OrvexEngine::UI
