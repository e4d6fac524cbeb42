/*
 * Creates, finds or destroys the dialog's game object to match the record's request flag. The
 * update can be called repeatedly: while a request is pending it reuses the object that the record
 * refers to.
 */
#include "Runtime/Core/GameObject/UserAuthorizationDialog.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"

namespace
{
// Keeps the dialog object out of hierarchy listings.
constexpr int kDialogHideFlags = 1;
} // namespace

UserAuthorizationDialog& GetUserAuthorizationDialog()
{
    static UserAuthorizationDialog dialog;
    return dialog;
}

Component* UpdateUserAuthorizationDialog(UserAuthorizationDialog& dialog)
{
    GameObject* go = dialog.m_GameObject;
    if (dialog.m_Requested == 0)
    {
        if (go != nullptr)
            ImmediateDestroyObject(go, kDestroySkipRemovalRule);
        return nullptr;
    }
    if (go == nullptr)
    {
        go = CreateGameObject(EngineString(), "Transform", "UserAuthorizationDialog", nullptr);
        if (go == nullptr)
            return nullptr;
        // Stored so that later calls, and the one that clears the request, can find the object
        // again.
        dialog.m_GameObject = go;
        go->SetHideFlags(kDialogHideFlags);
    }
    return go->FindComponentOfClass(ClassID::MoxtarBehaviour);
}
