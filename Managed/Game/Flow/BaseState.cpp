/*
 * Switches a host from one sub-state to another with paired exit and enter calls, and handles the
 * root object of a screen. The host holds only the current sub-state; the way back is a chain
 * through each sub-state's previousState, which ChangeState extends and GoBack follows.
 */
#include "Managed/Game/Flow/BaseState.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
using OrvexEngine::Object;

void BaseState::ChangeState(BaseState* next)
{
    if (Object::op_Inequality(currentState, nullptr))
        currentState->OnExit();
    if (Object::op_Equality(next, nullptr))
    {
        currentState = nullptr;
        return;
    }
    // The link is overwritten at each entry, so a state entered twice remembers only its latest
    // predecessor.
    next->previousState = currentState;
    currentState = next;
    // The state is already current here, so a further change made inside its OnEnter starts from
    // it.
    next->OnEnter();
}

bool BaseState::CanGoBack()
{
    return Object::op_Inequality(currentState, nullptr) && Object::op_Inequality(currentState->previousState, nullptr);
}

void BaseState::GoBack()
{
    if (Object::op_Equality(currentState, nullptr))
        return;
    currentState->OnExit();
    // The older state keeps its own link, so repeated calls go further back, until a null link
    // leaves the host without a sub-state.
    currentState = currentState->previousState;
    if (Object::op_Inequality(currentState, nullptr))
        currentState->OnEnter();
}

void SceneState::Show(bool visible)
{
    if (!Moxtar::NotNull(root)->get_activeSelf())
        root->SetActive(true);
    // Looked up at the first call and kept for the later ones.
    if (Object::op_Equality(canvas, nullptr))
        canvas = root->GetComponent<OrvexEngine::Canvas>();
    Moxtar::NotNull(canvas)->set_enabled(visible);
}

void SceneState::AttachTo(OrvexEngine::GameObject* parent)
{
    if (Object::op_Inequality(root, nullptr))
        root->get_transform()->set_parent(Moxtar::NotNull(parent)->get_transform());
}

void SceneState::DestroyRoot()
{
    if (Object::op_Inequality(root, nullptr))
        Object::Destroy(root);
}

namespace
{
const auto s_BaseState = Moxtar::ClassBuilder<BaseState>(kGameAssemblyName, "", "BaseState")
                             .Parent<OrvexEngine::MoxtarBehaviour>()
                             .Field("currentState", &BaseState::currentState, Moxtar::kFieldPrivate)
                             .Field("previousState", &BaseState::previousState, Moxtar::kFieldPrivate)
                             .Field("userLink", &BaseState::userLink, Moxtar::kFieldPrivate);
const auto s_SceneState = Moxtar::ClassBuilder<SceneState>(kGameAssemblyName, "", "SceneState")
                              .Parent<BaseState>()
                              .Field("root", &SceneState::root, Moxtar::kFieldPrivate)
                              .Field("rootAnimator", &SceneState::rootAnimator, Moxtar::kFieldPrivate)
                              .Field("canvas", &SceneState::canvas, Moxtar::kFieldPrivate);
} // namespace
} // namespace Game
