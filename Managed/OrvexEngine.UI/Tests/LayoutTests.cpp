// Layout rebuild: finding and queueing the layout root, the four passes of a
// rebuild, layout properties by priority, and the engine's reapply notices.
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Tests/UITestScripts.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transform/RectTransform.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::UI::CanvasUpdateRegistry;
using OrvexEngine::UI::LayoutRebuilder;
using OrvexEngine::UI::LayoutUtility;
using Log = std::vector<std::string>;

class Layout : public UITest
{
protected:
    template<class T>
    static T* Add(RectTransform* rect)
    {
        return rect->get_gameObject()->AddComponent<T>();
    }

    // The roots of the rebuilders queued for layout, by name.
    static Log QueuedRoots()
    {
        Log roots;
        auto* queue = CanvasUpdateRegistry::get_instance()->m_LayoutRebuildQueue;
        for (int32_t i = 0; i < queue->get_Count(); ++i)
            roots.push_back(Moxtar::ToUTF8(queue->get_Item(i)->get_transform()->get_name()));
        return roots;
    }
};

TEST_F(Layout, MarksUnderTwoLayoutGroupsQueueTheGrandparentOnce)
{
    RectTransform* top = MakeRect("Top");
    RectTransform* grandparent = MakeRect("Grandparent", top);
    RectTransform* parent = MakeRect("Parent", grandparent);
    RectTransform* child = MakeRect("Child", parent);
    RectTransform* sibling = MakeRect("Sibling", parent);
    Add<RecordingGroup>(grandparent);
    RecordingGroup* parentGroup = Add<RecordingGroup>(parent);

    LayoutRebuilder::MarkLayoutForRebuild(child);
    LayoutRebuilder::MarkLayoutForRebuild(sibling);
    LayoutRebuilder::MarkLayoutForRebuild(parent);
    EXPECT_EQ(QueuedRoots(), Log{"Grandparent"});

    // A disabled group ends the search below it; the child itself lays out
    // nothing, so nothing is queued for it.
    CanvasUpdateRegistry::get_instance()->m_LayoutRebuildQueue->Clear();
    parentGroup->set_enabled(false);
    LayoutRebuilder::MarkLayoutForRebuild(child);
    EXPECT_TRUE(QueuedRoots().empty());
    // A rect that lays itself out is its own root.
    Add<RecordingSelfController>(child);
    LayoutRebuilder::MarkLayoutForRebuild(child);
    EXPECT_EQ(QueuedRoots(), Log{"Child"});
    LayoutRebuilder::MarkLayoutForRebuild(nullptr);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Layout, ARebuildSizesChildrenFirstAndPlacesParentsFirst)
{
    RectTransform* root = MakeRect("Root");
    RectTransform* child = MakeRect("Child", root);
    RectTransform* bare = MakeRect("Bare", root);
    RectTransform* hidden = MakeRect("Hidden", bare);
    Add<SizedElement>(root);
    Add<RecordingGroup>(root);
    Add<SizedElement>(child);
    Add<RecordingGroup>(child);
    Add<RecordingSelfController>(child);
    // Below a rect without elements or controllers nothing is visited.
    Add<SizedElement>(hidden);
    Add<RecordingGroup>(hidden);

    LayoutRebuilder::MarkLayoutForRebuild(child);
    ASSERT_EQ(QueuedRoots(), Log{"Root"});
    OrvexEngine::Canvas::SendWillRenderCanvases();
    EXPECT_EQ(ScriptLog(), (Log{"Child sizes x", "Root sizes x", "Root group x", "Child self x", "Child group x",
                                "Child sizes y", "Root sizes y", "Root group y", "Child self y", "Child group y"}));
    EXPECT_TRUE(QueuedRoots().empty());

    // The immediate rebuild runs the same passes at once.
    ScriptLog().clear();
    LayoutRebuilder::ForceRebuildLayoutImmediate(child);
    EXPECT_EQ(ScriptLog(), (Log{"Child sizes x", "Child self x", "Child group x", "Child sizes y", "Child self y",
                                "Child group y"}));
}

TEST_F(Layout, LayoutPropertiesComeFromTheHighestPriorityWithAnOpinion)
{
    RectTransform* rect = MakeRect("Rect");
    SizedElement* high = Add<SizedElement>(rect);
    SizedElement* low = Add<SizedElement>(rect);
    high->SetAll(10);
    high->layoutPriority = 1;
    low->SetAll(40);
    EXPECT_EQ(LayoutUtility::GetMinWidth(rect), 10.0f) << "the higher priority wins though smaller";
    high->minHeight = -1;
    EXPECT_EQ(LayoutUtility::GetMinHeight(rect), 40.0f) << "no opinion at priority 1";
    high->set_enabled(false);
    EXPECT_EQ(LayoutUtility::GetFlexibleSize(rect, 0), 40.0f) << "a disabled element has no say";

    // Among equal priorities the largest; the preferred size is at least the minimum.
    high->set_enabled(true);
    high->layoutPriority = 0;
    high->minWidth = 50;
    high->preferredWidth = 30;
    low->preferredWidth = 20;
    low->minWidth = 5;
    EXPECT_EQ(LayoutUtility::GetPreferredWidth(rect), 50.0f);
    OrvexEngine::UI::ILayoutElement* source = nullptr;
    EXPECT_EQ(LayoutUtility::GetLayoutProperty(
                  rect, LayoutUtility::Selector::Create<[](auto* e) { return e->get_preferredWidth(); }>(), 0, source),
              30.0f);
    EXPECT_EQ(source, static_cast<OrvexEngine::UI::ILayoutElement*>(high));
    EXPECT_EQ(LayoutUtility::GetPreferredSize(nullptr, 1), 0.0f);
}

TEST_F(Layout, TheEnginesReapplyNoticeMarksTheRectForRebuild)
{
    // The class subscribes on its first use.
    LayoutRebuilder::MarkLayoutForRebuild(nullptr);
    RectTransform* panel = MakeRect("Panel");
    RectTransform* item = MakeRect("Item", panel);
    Add<RecordingGroup>(panel);
    // What the engine does after it has loaded a rect transform.
    static_cast<::RectTransform*>(item->GetCachedPtr())->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(QueuedRoots(), Log{"Panel"});
}
} // namespace
} // namespace UITests
