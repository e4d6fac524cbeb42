/*
 * Keeps the set of registered clippers and runs them when the canvas update calls Cull. The single
 * instance is created on first use, by whichever static call or Cull request comes first, and its
 * constructor supplies the set that the other methods use without a null test.
 */
#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_IClipper = Moxtar::ClassBuilder<IClipper>(kUIAssemblyName, kUINamespace, "IClipper")
                            .Method<&IClipper::PerformClipping>("PerformClipping");
const auto s_ClipperRegistry = Moxtar::ClassBuilder<ClipperRegistry>(kUIAssemblyName, kUINamespace, "ClipperRegistry")
                                   .StaticField("s_Instance", &ClipperRegistry::s_Instance, Moxtar::kFieldPrivate)
                                   .Field("m_Clippers", &ClipperRegistry::m_Clippers, Moxtar::kFieldPrivate)
                                   .Constructor<&ClipperRegistry::_ctor>();
} // namespace

ClipperRegistry* ClipperRegistry::s_Instance = nullptr;

void ClipperRegistry::_ctor()
{
    m_Clippers = IndexedSet<IClipper*>::New();
}

ClipperRegistry* ClipperRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = Moxtar::New<ClipperRegistry>();
    return s_Instance;
}

void ClipperRegistry::Cull()
{
    // The count is read again at each step, so a clipper added during the walk is reached in the
    // same pass.
    for (int32_t i = 0; i < m_Clippers->get_Count(); ++i)
        m_Clippers->get_Item(i)->PerformClipping();
}

void ClipperRegistry::Register(IClipper* c)
{
    if (c == nullptr)
        return;
    get_instance()->m_Clippers->Add(c);
}

void ClipperRegistry::Unregister(IClipper* c)
{
    // A clipper that was not registered leaves the set unchanged.
    get_instance()->m_Clippers->Remove(c);
}
} // namespace OrvexEngine::UI
