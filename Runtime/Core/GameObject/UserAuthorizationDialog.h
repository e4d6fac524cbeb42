#pragma once

#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Component;
class GameObject;

// While a user-authorization request is pending, a hidden game object carries
// the dialog's script behaviour, and the immediate-mode GUI sends its events
// to that behaviour alone.
struct UserAuthorizationDialog
{
    int32_t m_Requested = 0;
    PPtr<GameObject> m_GameObject;
};

UserAuthorizationDialog& GetUserAuthorizationDialog();

// With a request pending: makes sure the dialog's game object exists and
// answers its script behaviour (null when it has none). Without one: destroys
// the game object if it exists and answers null.
Component* UpdateUserAuthorizationDialog(UserAuthorizationDialog& dialog);
