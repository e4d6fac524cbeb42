// The canvas update registry over recording elements: the order of the
// phases and of the elements in them, registrations during an update, and
// elements that fail or are destroyed while queued.
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Tests/UITestScripts.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::UI::CanvasUpdateRegistry;
using OrvexEngine::UI::ClipperRegistry;
using Log = std::vector<std::string>;

class CanvasUpdates : public UITest
{
protected:
    // The update runs from the canvases' will-render event, as each frame.
    static void Update() { OrvexEngine::Canvas::SendWillRenderCanvases(); }
};

// A log entry is the element's name and the phase number: 0 to 2 are the layout phases, 3 and 4
// the graphic ones. Each phase visits the whole queue before the next begins, and the completions
// follow once all phases of that queue are over.
TEST_F(CanvasUpdates, LayoutRunsParentsFirstThenClippingThenGraphicsInQueueOrder)
{
    OrvexEngine::RectTransform* root = MakeRect("Root");
    OrvexEngine::RectTransform* child = MakeRect("Child", root);
    OrvexEngine::RectTransform* grandchild = MakeRect("Grandchild", child);
    RecordingElement* deep = RecordingElement::New("d2", grandchild);
    RecordingElement* top = RecordingElement::New("d0", root);
    RecordingElement* middle = RecordingElement::New("d1", child);
    // Registered deepest first, so the log shows a sort by depth and not the order of
    // registration. The Try form returns true only when the element was newly queued.
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(deep));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(deep));
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(top);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(middle);
    RecordingElement* second = RecordingElement::New("g2");
    RecordingElement* first = RecordingElement::New("g1");
    // g2 goes in before g1 so that queue order and name order differ; graphics are not sorted.
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(second);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(first);
    ClipperRegistry::Register(Moxtar::New<RecordingClipper>());

    Update();
    EXPECT_EQ(ScriptLog(), (Log{"d0 0", "d1 0", "d2 0", "d0 1", "d1 1", "d2 1", "d0 2", "d1 2", "d2 2",
                                "d0 layout done", "d1 layout done", "d2 layout done", "clip", "g2 3", "g1 3", "g2 4",
                                "g1 4", "g2 graphic done", "g1 graphic done"}));
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());

    // The queues are empty afterwards: the next update only clips.
    ScriptLog().clear();
    Update();
    EXPECT_EQ(ScriptLog(), Log{"clip"});
    EXPECT_EQ(m_Console.Text(), "");
}

// The late element has no phase 0 entry because that pass was over when it was queued. Phase 1
// reaches it in the same pass, so the pass follows a queue that grows under it, and it gets its
// completion like the other.
TEST_F(CanvasUpdates, AnElementQueuedDuringTheLayoutPhaseJoinsAtTheRunningPhase)
{
    RecordingElement* late = RecordingElement::New("late");
    RecordingElement* early = RecordingElement::New("early");
    early->queueInLayout = late;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(early);
    Update();
    EXPECT_EQ(ScriptLog(),
              (Log{"early 0", "early 1", "late 1", "early 2", "late 2", "early layout done", "late layout done"}));
}

// The element logs its phase before it throws, so "failing 0" still appears. The exception is
// caught around that one call: it costs one console line and neither the later phases nor the
// completion.
TEST_F(CanvasUpdates, AnElementThatThrowsIsLoggedAndStillTakesTheLaterPhases)
{
    RecordingElement* failing = RecordingElement::New("failing", MakeRect("Failing"));
    failing->throwInPhase = 0;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(failing);
    Update();
    EXPECT_EQ(ScriptLog(), (Log{"failing 0", "failing 1", "failing 2", "failing layout done"}));
    EXPECT_EQ(m_Console.Lines().size(), 1u) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("the element cannot rebuild")) << m_Console.Text();
}

TEST_F(CanvasUpdates, ADestroyedElementIsDroppedWithOneCompletionAndNoRebuild)
{
    RecordingElement* gone = RecordingElement::New("gone");
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(gone);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(gone);
    // Marked after both registrations, so it is the update that must notice. Each queue drops the
    // element with its own completion, and the normal completion step does not send a second one.
    gone->destroyed = true;
    Update();
    EXPECT_EQ(ScriptLog(), (Log{"gone layout done", "gone graphic done"}));

    // Unregistering one that was never queued still sends both completions.
    ScriptLog().clear();
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(RecordingElement::New("never"));
    EXPECT_EQ(ScriptLog(), (Log{"never layout done", "never graphic done"}));
    Update();
    // Still the two entries from the unregistering: the update found nothing left to do.
    EXPECT_EQ(ScriptLog().size(), 2u);
}

// The element tries to queue itself again in phase 3. The attempt is turned down with one console
// line, while the registration already being served runs on through phase 4 to its completion.
TEST_F(CanvasUpdates, GraphicRegistrationDuringTheRenderPassIsRefused)
{
    RecordingElement* graphic = RecordingElement::New("graphic");
    graphic->dirtiesItselfInRender = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(graphic);
    Update();
    EXPECT_EQ(ScriptLog(), (Log{"graphic 3", "refused", "graphic 4", "graphic graphic done"}));
    EXPECT_EQ(m_Console.Lines().size(), 1u);
    EXPECT_TRUE(m_Console.Contains("graphic cannot be queued for a graphic rebuild")) << m_Console.Text();

    // Nothing was queued for the next update.
    ScriptLog().clear();
    Update();
    EXPECT_TRUE(ScriptLog().empty());
}
// Each queue refuses to let go while its own pass runs: the layout queue
// keeps the element through its phases, the idle graphic queue lets it go.
TEST_F(CanvasUpdates, LeavingTheQueuesDuringTheLayoutPassLeavesOnlyTheGraphicQueue)
{
    RecordingElement* element = RecordingElement::New("element");
    element->unregistersItselfInLayout = true;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(element);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(element);
    // In phase 0 the element asks to leave both queues. The graphic queue sends its completion on
    // the spot, between "element 0" and "element 1", so phases 3 and 4 never come. The layout
    // queue logs its refusal and carries on to phase 2.
    Update();
    EXPECT_EQ(ScriptLog(), (Log{"element 0", "element graphic done", "element 1", "element 2", "element layout done"}));
    EXPECT_EQ(m_Console.Lines().size(), 1u) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("element cannot leave the layout rebuild queue")) << m_Console.Text();
}

// Marks the point in the log where the will-render event reaches the handlers behind the
// registry's.
void RecordWillRenderEnd()
{
    ScriptLog().push_back("will-render end");
}

// The other tests send the event themselves; here the whole player loop has to send it. That loop
// needs quality settings in the manager context and a canvas manager, so both are set up first and
// taken down again.
TEST_F(CanvasUpdates, APlayerFrameRunsTheUpdateInsideTheWillRenderStep)
{
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
    InitializeCanvasManager();
    RecordingElement* layout = RecordingElement::New("layout");
    RecordingElement* graphic = RecordingElement::New("graphic");
    // The registry has to be in use before the end marker subscribes, as handlers run in the order
    // they were added. The other way round, the marker could be logged ahead of the phases.
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(layout);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(graphic);
    ClipperRegistry::Register(Moxtar::New<RecordingClipper>());
    // A handler added after the registry's runs after it in the same event.
    auto* end = OrvexEngine::Canvas::WillRenderCanvasesHandler::Create<&RecordWillRenderEnd>();
    OrvexEngine::Canvas::AddWillRenderCanvasesHandler(end);

    PlayerLoop();
    // The event and the manager context outlast this test. The handler is taken off, and the
    // context pointer is cleared before the scoped settings object it names goes out of scope.
    OrvexEngine::Canvas::RemoveWillRenderCanvasesHandler(end);
    CleanupCanvasManager();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    EXPECT_EQ(ScriptLog(), (Log{"layout 0", "layout 1", "layout 2", "layout layout done", "clip", "graphic 3",
                                "graphic 4", "graphic graphic done", "will-render end"}));
}
} // namespace
} // namespace UITests
