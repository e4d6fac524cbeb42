/*
 * Describes the obsolete vertex-list interface and the effect base built on it to the runtime,
 * through builder objects at namespace scope.
 */
#include "Managed/OrvexEngine.UI/Graphics/VertexListEffect.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"

namespace OrvexEngine::UI
{
namespace
{
// The obsolete classes are described to the runtime like any other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const auto s_IVertexListModifier =
    Moxtar::ClassBuilder<IVertexListModifier>(kUIAssemblyName, kUINamespace, "IVertexListModifier")
        .Method<&IVertexListModifier::ModifyVertexList>("ModifyVertexList");
// ModifyVertexList stays pure in this class, so it is described on the interface alone and no
// constructor is given.
const auto s_VertexListEffect =
    Moxtar::ClassBuilder<VertexListEffect>(kUIAssemblyName, kUINamespace, "VertexListEffect")
        .Parent<EventSystems::UIBehaviour>()
        .Implements<IVertexListModifier>();
#pragma GCC diagnostic pop
} // namespace
} // namespace OrvexEngine::UI
