/*
 * Registers the tests' script classes and has their callbacks write to the shared ScriptLog, where
 * a test reads which calls came and in what order. Registration happens through file-scope
 * constants, so it runs during static initialization. The layout classes only log and leave sizes
 * and positions alone. RecordingElement can do more: fields set by the test make its Rebuild throw
 * or call back into the registry in the middle of an update.
 */
#include "Managed/OrvexEngine.UI/Tests/UITestScripts.h"

#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/String.h"

#include <string>

namespace UITests
{
namespace
{
using OrvexEngine::MoxtarBehaviour;
using OrvexEngine::UI::CanvasUpdate;
using OrvexEngine::UI::CanvasUpdateRegistry;

// The element and the clipper name no parent, since they are plain script objects. The classes
// below that name MoxtarBehaviour as parent are components and go on a game object.
const auto s_RecordingElement = Moxtar::ClassBuilder<RecordingElement>(kTestImage, kTestNamespace, "RecordingElement")
                                    .Implements<OrvexEngine::UI::ICanvasElement>();
const auto s_RecordingClipper = Moxtar::ClassBuilder<RecordingClipper>(kTestImage, kTestNamespace, "RecordingClipper")
                                    .Implements<OrvexEngine::UI::IClipper>();
const auto s_SizedElement = Moxtar::ClassBuilder<SizedElement>(kTestImage, kTestNamespace, "SizedElement")
                                .Parent<MoxtarBehaviour>()
                                .Implements<OrvexEngine::UI::ILayoutElement>();
const auto s_RecordingGroup = Moxtar::ClassBuilder<RecordingGroup>(kTestImage, kTestNamespace, "RecordingGroup")
                                  .Parent<MoxtarBehaviour>()
                                  .Implements<OrvexEngine::UI::ILayoutGroup>();
const auto s_RecordingSelfController =
    Moxtar::ClassBuilder<RecordingSelfController>(kTestImage, kTestNamespace, "RecordingSelfController")
        .Parent<MoxtarBehaviour>()
        .Implements<OrvexEngine::UI::ILayoutSelfController>();
// Implements no interface; being a behaviour is enough for a runner to use it as its coroutine
// container.
const auto s_TweenHost =
    Moxtar::ClassBuilder<TweenHost>(kTestImage, kTestNamespace, "TweenHost").Parent<MoxtarBehaviour>();

void Record(System::String* name, const char* what)
{
    ScriptLog().push_back(Moxtar::ToUTF8(name) + " " + what);
}

// Behaviours carry no name of their own here, so the entry takes the game object's: "Box" with
// "sizes x" gives "Box sizes x".
void RecordOf(MoxtarBehaviour* behaviour, const char* what)
{
    Record(behaviour->get_gameObject()->get_name(), what);
}
} // namespace

RecordingElement* RecordingElement::New(const char* name, OrvexEngine::Transform* transform)
{
    auto* element = Moxtar::New<RecordingElement>();
    element->name = Moxtar::NewString(name);
    element->transform = transform;
    // Phases count from 0, so a zero here would make the PreLayout rebuild throw; -1 matches no
    // phase.
    element->throwInPhase = -1;
    return element;
}

void RecordingElement::Rebuild(CanvasUpdate executing)
{
    // Logged before anything can throw, so a failing phase still leaves its entry. An element "a"
    // rebuilt for Layout, phase 1, logs "a 1".
    Record(name, std::to_string(int(executing)).c_str());
    // The throw leaves Rebuild, so in that phase none of the registry calls below is made.
    if (int32_t(executing) == throwInPhase)
        Moxtar::ThrowInvalidOperation("the element cannot rebuild");
    if (executing == CanvasUpdate::PreLayout && unregistersItselfInLayout)
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (executing == CanvasUpdate::Layout && queueInLayout != nullptr)
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(queueInLayout);
    // The registry's answer becomes an entry of its own, without the element's name, right after
    // the entry for the phase.
    if (executing == CanvasUpdate::PreRender && dirtiesItselfInRender)
        ScriptLog().push_back(CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(this) ? "queued again"
                                                                                                    : "refused");
}

void RecordingElement::LayoutComplete()
{
    Record(name, "layout done");
}

void RecordingElement::GraphicUpdateComplete()
{
    Record(name, "graphic done");
}

void RecordingClipper::PerformClipping()
{
    // A clipper has no name field, so with several of them the log tells how many calls came but
    // not whose they were.
    ScriptLog().push_back("clip");
}

void SizedElement::CalculateLayoutInputHorizontal()
{
    // Computes nothing: the getters return whatever the test put in the fields, and the entry only
    // shows when the horizontal pass asked.
    RecordOf(this, "sizes x");
}

void SizedElement::CalculateLayoutInputVertical()
{
    RecordOf(this, "sizes y");
}

void SizedElement::SetAll(float value)
{
    // Sets the six sizes and leaves layoutPriority as it was.
    minWidth = preferredWidth = flexibleWidth = minHeight = preferredHeight = flexibleHeight = value;
}

void RecordingGroup::SetLayoutHorizontal()
{
    RecordOf(this, "group x");
}

void RecordingGroup::SetLayoutVertical()
{
    RecordOf(this, "group y");
}

void RecordingSelfController::SetLayoutHorizontal()
{
    // The word "self" keeps these entries apart from a RecordingGroup's on the same object: "Box
    // self x" against "Box group x".
    RecordOf(this, "self x");
}

void RecordingSelfController::SetLayoutVertical()
{
    RecordOf(this, "self y");
}
} // namespace UITests
