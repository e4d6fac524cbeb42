/*
 * Makes the rect-transform objects of the interface tests and empties the UI library's static
 * registries after each test. MakeRect records what a test builds, the base fixture's teardown
 * comes next, and ClearUIRebuildQueues runs last.
 */
#include "Managed/Game/Tests/GameUITestSupport.h"

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

namespace GameTests
{
void GameUITest::TearDown()
{
    FlowTest::TearDown();
    // Destroying elements fills the queues, so clearing them before the base teardown would leave
    // entries for the next test.
    ClearUIRebuildQueues();
}

void ClearUIRebuildQueues()
{
    using OrvexEngine::UI::CanvasUpdateRegistry;
    // The registries may not exist in a test that touched no interface, hence the null checks.
    if (CanvasUpdateRegistry::s_Instance != nullptr)
    {
        CanvasUpdateRegistry::s_Instance->m_LayoutRebuildQueue->Clear();
        CanvasUpdateRegistry::s_Instance->m_GraphicRebuildQueue->Clear();
    }
    if (OrvexEngine::UI::ClipperRegistry::s_Instance != nullptr)
        OrvexEngine::UI::ClipperRegistry::s_Instance->m_Clippers->Clear();
}

OrvexEngine::RectTransform* GameUITest::MakeRect(const char* name, OrvexEngine::RectTransform* parent)
{
    ::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
    // Only a root is recorded in m_Objects; a child is destroyed along with its parent.
    if (parent != nullptr)
        object->GetTransform()->SetParent(static_cast<::Transform*>(parent->GetCachedPtr()), 0);
    else
        m_Objects.push_back(object->GetInstanceID());
    return Moxtar::As<OrvexEngine::RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
}
} // namespace GameTests
