/*
 * Checks how a rectangle transform derives its rectangle and local position from anchors, pivot
 * and size delta, and which messages it sends on the way. The fixture builds rectangles on game
 * objects that carry a probe, and the probes write what they hear to a shared scene log. Tests
 * that read the log clear it after their set-up, so it holds just the calls under test. The last
 * two tests fill the script manager slot and set it back to null before they end.
 */
#include "TestSupport/SceneTestSupport.h"

#include "Runtime/Core/Objects/ManagerContext.h"
#include "TestSupport/FakeScriptingBridge.h"

namespace
{
using Strings = std::vector<std::string>;

void ExpectRect(const Rectf& rect, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(rect.x, expected.x);
    EXPECT_FLOAT_EQ(rect.y, expected.y);
    EXPECT_FLOAT_EQ(rect.width, expected.width);
    EXPECT_FLOAT_EQ(rect.height, expected.height);
}

class RectTransformTest : public SceneTest
{
protected:
    RectTransform& MakeRect(const char* name)
    {
        GameObject& gameObject = MakeObject(name, true);
        Add<ProbeComponent>(gameObject);
        RectTransform& rect = RectOf(gameObject);
        rect.AwakeAfterLoad(kDefaultAwakeFromLoad);
        return rect;
    }
    // A father whose rect is (-200, -100, 400, 200).
    RectTransform& MakeFather()
    {
        RectTransform& father = MakeRect("F");
        // With the default anchors and pivot of 0.5 the size delta is the size, and the corner
        // lies half of it before the pivot: -400 / 2 = -200 and -200 / 2 = -100.
        father.SetSizeDelta(Vector2f(400, 200));
        return father;
    }
    // Anchors on opposite corners of the father and no size delta give the rectangle the father's
    // size, so it follows each resize.
    static void Stretch(RectTransform& rect)
    {
        rect.SetAnchorMin(Vector2f(0, 0));
        rect.SetAnchorMax(Vector2f(1, 1));
        rect.SetSizeDelta(Vector2f(0, 0));
    }
};
} // namespace

TEST_F(RectTransformTest, DefaultsUnderAFatherWithoutRect)
{
    GameObject& plain = MakeObject("Plain");
    RectTransform& rect = MakeRect("R");
    // Moving z alone leaves the anchored position at zero; the last check shows that the rectangle
    // update keeps z.
    rect.SetLocalPosition(Vector3f(0, 0, 7));
    rect.SetParent(&TransformOf(plain), 0);
    ExpectRect(rect.GetRect(), Rectf(-50, -50, 100, 100));
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(0, 0, 7));
}

TEST_F(RectTransformTest, StretchedChildFillsTheFathersRect)
{
    RectTransform& father = MakeFather();
    ExpectRect(father.GetRect(), Rectf(-200, -100, 400, 200));
    RectTransform& child = MakeRect("C");
    child.SetParent(&father, 0);
    Stretch(child);
    ExpectRect(child.GetRect(), Rectf(-200, -100, 400, 200));
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(0, 0, 0));
}

TEST_F(RectTransformTest, MovingTheLocalPositionMovesTheAnchoredPosition)
{
    RectTransform& rect = MakeRect("R");
    SceneLog().clear();
    rect.SetLocalPosition(Vector3f(10, 20, 5));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(10, 20));
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(10, 20, 5));
    ExpectRect(rect.GetRect(), Rectf(-50, -50, 100, 100));
    // The move changes the place but not the size, so no dimensions message may appear.
    EXPECT_TRUE(SceneLogWith("dimensions").empty());
}

TEST_F(RectTransformTest, SettersIgnoreChangesWithinTolerance)
{
    RectTransform& rect = MakeRect("R");
    SceneLog().clear();
    // The difference of 0.00005 is within the setter's tolerance, so the old value stays and
    // nothing is logged.
    rect.SetSizeDelta(Vector2f(100.00005f, 100));
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(100, 100));
    EXPECT_TRUE(SceneLog().empty());
    rect.SetSizeDelta(Vector2f(120, 100));
    EXPECT_EQ(SceneLogWith("dimensions"), (Strings{"R:dimensions"}));
}

TEST_F(RectTransformTest, FatherResizeReachesOnlyChildrenWhoseRectChanges)
{
    RectTransform& father = MakeFather();
    RectTransform& stretched = MakeRect("S");
    RectTransform& fixed = MakeRect("X");
    stretched.SetParent(&father, 0);
    fixed.SetParent(&father, 0);
    Stretch(stretched);
    // With both anchors on the father's far corner the size no longer depends on the father. Only
    // the position follows: (600 / 2, 300 / 2) = (300, 150).
    fixed.SetAnchorMin(Vector2f(1, 1));
    fixed.SetAnchorMax(Vector2f(1, 1));
    SceneLog().clear();

    father.SetSizeDelta(Vector2f(600, 300));
    // The child reports before its father, and X is absent because its size stays 100 by 100.
    EXPECT_EQ(SceneLogWith("dimensions"), (Strings{"S:dimensions", "F:dimensions"}));
    ExpectRect(stretched.GetRect(), Rectf(-300, -150, 600, 300));
    EXPECT_EQ(fixed.GetLocalPosition(), Vector3f(300, 150, 0));
}

TEST_F(RectTransformTest, ReparentingWithWorldPositionKeptPreservesSizeAndPlace)
{
    RectTransform& father = MakeFather();
    RectTransform& other = MakeRect("O");
    other.SetLocalPosition(Vector3f(40, -30, 0));
    other.SetSizeDelta(Vector2f(50, 80));
    RectTransform& child = MakeRect("C");
    child.SetParent(&father, 0);
    // The child's 400 by 200 comes from its father alone. The same anchors and size delta under
    // the new father would give 50 by 80, so the move has to save and restore the size.
    Stretch(child);
    Vector3f position = child.GetPosition();

    ASSERT_TRUE(child.SetParent(&other, kWorldPositionStays));
    EXPECT_FLOAT_EQ(child.GetRect().width, 400);
    EXPECT_FLOAT_EQ(child.GetRect().height, 200);
    EXPECT_NEAR(child.GetPosition().x, position.x, 1e-4f);
    EXPECT_NEAR(child.GetPosition().y, position.y, 1e-4f);
}

TEST_F(RectTransformTest, DestroyingTheComponentTellsTheWholeSubtree)
{
    RectTransform& father = MakeRect("F");
    RectTransform& child = MakeRect("C");
    child.SetParent(&father, 0);
    SceneLog().clear();
    // An argument of 0 deactivates without removal, so the log must stay empty until the call with
    // 1.
    father.Deactivate(0);
    EXPECT_TRUE(SceneLogWith("removed").empty());
    father.Deactivate(1);
    EXPECT_EQ(SceneLogWith("removed"), (Strings{"F:removed", "C:removed"}));
}

TEST_F(RectTransformTest, LoadingAndDeactivatingAskTheScriptSideToReapplyDrivenProperties)
{
    RectTransform& rect = MakeRect("R");
    // The static script calls the bridge is asked for, as "assembly/namespace.class::method".
    Strings staticCalls;
    Object* staticCallArgument = nullptr;
    // Declared after the variables its callback captures by reference, so it is destroyed before
    // them.
    FakeScriptingBridge bridge;
    bridge.invokeStaticMethodWithObject = [&](const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName, Object* argument) {
        staticCalls.push_back(std::string(assemblyName) + "/" + nameSpace + "." + className + "::" + methodName);
        staticCallArgument = argument;
    };

    // No script manager: the script side is not there to ask.
    ASSERT_FALSE(ManagerContextSlotIsSet(ManagerContext::kMoxtarManager));
    rect.AwakeAfterLoad(kDefaultAwakeFromLoad);
    rect.Deactivate(0);
    EXPECT_TRUE(staticCalls.empty());

    GameObject& manager = MakeObject("ScriptManager");
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, &manager);
    rect.AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(staticCallArgument, &rect);
    rect.Deactivate(0);
    rect.Deactivate(1);
    // The slot would otherwise keep pointing at this test's game object.
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
    const std::string call = "OrvexEngine.dll/OrvexEngine.RectTransform::SendReapplyDrivenProperties";
    // One call comes from the awake and one from each deactivation, whatever its mode.
    EXPECT_EQ(staticCalls, (Strings{call, call, call}));
}

TEST_F(RectTransformTest, WithoutAScriptRuntimeNothingIsSent)
{
    GameObject& manager = MakeObject("ScriptManager");
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, &manager);
    RectTransform& rect = MakeRect("R");
    // The manager is present here, so the null bridge alone has to stop the call.
    ASSERT_EQ(&GetScriptingBridge(), &gNullScriptingBridge);
    rect.SendReapplyDrivenProperties();
    rect.Deactivate(1);
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
}
