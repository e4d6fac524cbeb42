/*
 * Registers UIBehaviour with the script runtime as a subclass of MoxtarBehaviour, pairing its
 * hooks with the message names they are called by.
 */
#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"

namespace OrvexEngine::EventSystems
{
namespace
{
// The pointers name virtual methods, apart from IsDestroyed, so a call through one runs the most
// derived override, and a subclass need not list the hook again. The string has to match the
// message name exactly, since the hook is found by it; a new hook needs both its virtual method
// and an entry here.
const auto s_UIBehaviour = Moxtar::ClassBuilder<UIBehaviour>(UI::kUIAssemblyName, kEventSystemsNamespace, "UIBehaviour")
                               .Parent<MoxtarBehaviour>()
                               .Method<&UIBehaviour::Awake>("Awake")
                               .Method<&UIBehaviour::OnEnable>("OnEnable")
                               .Method<&UIBehaviour::Start>("Start")
                               .Method<&UIBehaviour::OnDisable>("OnDisable")
                               .Method<&UIBehaviour::OnDestroy>("OnDestroy")
                               .Method<&UIBehaviour::IsActive>("IsActive")
                               .Method<&UIBehaviour::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange")
                               .Method<&UIBehaviour::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged")
                               .Method<&UIBehaviour::OnTransformParentChanged>("OnTransformParentChanged")
                               .Method<&UIBehaviour::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties")
                               .Method<&UIBehaviour::OnCanvasGroupChanged>("OnCanvasGroupChanged")
                               .Method<&UIBehaviour::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged")
                               .Method<&UIBehaviour::IsDestroyed>("IsDestroyed");
} // namespace
} // namespace OrvexEngine::EventSystems
