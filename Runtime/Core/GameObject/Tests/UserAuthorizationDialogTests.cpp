/*
 * Checks the life cycle of the dialog's game object by driving UpdateUserAuthorizationDialog
 * through its request flag. Each test sets m_Requested on the fixture's own record, calls the
 * update, and then looks at the returned component, the record's reference and the number of live
 * objects. The count taken at the start is the baseline that creation raises and destruction must
 * restore.
 */
#include "Runtime/Core/GameObject/UserAuthorizationDialog.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

namespace
{
size_t LiveObjectCount()
{
    return gInstanceIDToObject->Size();
}

struct UserAuthorizationDialogTest : SceneTest
{
    void TearDown() override
    {
        // Clearing the request makes the update destroy any object a test left behind, and this
        // has to come before the scene itself is torn down.
        dialog.m_Requested = 0;
        UpdateUserAuthorizationDialog(dialog);
        SceneTest::TearDown();
    }
    UserAuthorizationDialog dialog;
};
} // namespace

TEST_F(UserAuthorizationDialogTest, NoRequestCreatesNothing)
{
    size_t before = LiveObjectCount();
    EXPECT_EQ(UpdateUserAuthorizationDialog(dialog), nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
    EXPECT_TRUE(dialog.m_GameObject.IsNull());
}

TEST_F(UserAuthorizationDialogTest, RequestCreatesOneHiddenObjectAndClearingDestroysIt)
{
    size_t before = LiveObjectCount();
    dialog.m_Requested = 1;
    {
        // No script class of the dialog exists here, so its behaviour is missing.
        LogCapture console;
        EXPECT_EQ(UpdateUserAuthorizationDialog(dialog), nullptr);
        // The second call must find the object made by the first; a duplicate would show in the
        // count below.
        EXPECT_EQ(UpdateUserAuthorizationDialog(dialog), nullptr);
        EXPECT_TRUE(console.Contains("Can't add component because class 'UserAuthorizationDialog' doesn't exist!"));
    }
    GameObject* go = dialog.m_GameObject;
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "");
    EXPECT_EQ(go->GetHideFlags(), 1);
    EXPECT_NE(go->GetTransform(), nullptr);
    EXPECT_EQ(LiveObjectCount(), before + 2); // the game object and its transform

    // The id is read while the object is alive, since go dangles after the next update.
    InstanceID id = go->GetInstanceID();
    dialog.m_Requested = 0;
    EXPECT_EQ(UpdateUserAuthorizationDialog(dialog), nullptr);
    EXPECT_EQ(FindLiveObject(id), nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(UserAuthorizationDialogTest, GlobalRecordStartsWithoutRequest)
{
    EXPECT_EQ(GetUserAuthorizationDialog().m_Requested, 0);
    EXPECT_TRUE(GetUserAuthorizationDialog().m_GameObject.IsNull());
}
