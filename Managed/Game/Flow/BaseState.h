#pragma once

// The bases of every game state, screen and window: a state is entered,
// updated once a frame while it is current and exited, and hosts one current
// sub-state of its own; a screen adds a root object shown through its canvas.

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
class BaseState : public OrvexEngine::MoxtarBehaviour
{
public:
    // Called once a frame by the host while this state is its current sub-state.
    virtual void OnUpdate() = 0;
    virtual void OnEnter() = 0;
    virtual void OnExit() = 0;
    // Exits the current sub-state and enters `next`, which remembers the old one.
    virtual void ChangeState(BaseState* next);

    BaseState* get_CurrentState() { return currentState; }
    BaseState* get_PreviousState() { return previousState; }
    void set_PreviousState(BaseState* value) { previousState = value; }
    System::Object* get_UserLink() { return userLink; }
    void set_UserLink(System::Object* value) { userLink = value; }
    bool CanGoBack();
    // Exits the current sub-state and re-enters its previous one.
    void GoBack();

    // A new child object of `parent`, named after T, carrying a new T.
    template<class T>
    static T* AddChildState(OrvexEngine::GameObject* parent)
    {
        OrvexEngine::GameObject* child =
            Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(Moxtar::TypeOf<T>()->GetName()));
        T* state = child->AddComponent<T>();
        child->get_transform()->set_parent(Moxtar::NotNull(parent)->get_transform());
        return state;
    }

    BaseState* currentState;
    BaseState* previousState;
    // Carried for whoever needs a link to the state; nothing here reads it.
    System::Object* userLink;
};

class SceneState : public BaseState
{
public:
    OrvexEngine::GameObject* get_Root() { return root; }
    // Setting the root does not show it.
    void set_Root(OrvexEngine::GameObject* value) { root = value; }
    // Activates the root and sets whether its canvas draws; never deactivates it.
    void Show(bool visible);
    // Moves the root under `parent`, keeping its world position.
    void AttachTo(OrvexEngine::GameObject* parent);
    // Destroys the root at the end of the frame.
    void DestroyRoot();
    // Redraws the screen from the player's data.
    virtual void Refresh() {}

    OrvexEngine::GameObject* root;
    // For the screens that rebind the first animator of their root when entered.
    OrvexEngine::Animator* rootAnimator;
    OrvexEngine::Canvas* canvas;
};
} // namespace Game
