/*
 * Checks how a behaviour joins and leaves the GUI, camera, audio and animation modules, with a
 * recording fake in place of each. A fake is created before the behaviours or the binding it
 * should see, and then lists what was registered with it. The tests enable, disable and destroy a
 * Rendered script, which has the methods these modules look for, and compare the fake's lists
 * after each step. The last test goes through the same calls with no module present.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"
#include "Runtime/Moxtar/Tests/FakeIMGUIModule.h"
#include "TestSupport/FakeAnimationModule.h"
#include "TestSupport/FakeAudioModule.h"
#include "TestSupport/FakeCameraScriptHooks.h"

#include <string>
#include <vector>

namespace BehaviourModuleTests
{
using namespace BehaviourScripts;

namespace
{
using Strings = std::vector<std::string>;
using BehaviourModuleTest = BehaviourTest;

// The behaviours of a module's list, in order.
std::vector<::MoxtarBehaviour*> Members(const ListHead& list)
{
    // The list is circular and its head holds no behaviour, so the walk ends on coming back to the
    // head. An empty list gives an empty vector.
    std::vector<::MoxtarBehaviour*> members;
    for (ListElement* node = list.First(); node != &list; node = node->m_Next)
        members.push_back(static_cast<ListNode<::MoxtarBehaviour>*>(node)->GetData());
    return members;
}

TEST_F(BehaviourModuleTest, AGUIBehaviourIsInTheModuleListWhileEnabledAndRunsOnGUIThroughTheModule)
{
    FakeIMGUIModule gui;
    ::MoxtarBehaviour& panel = AddScript<Rendered>(MakeObject("Panel"));
    // Recorder has no OnGUI, so it must stay out of the module's list.
    AddScript<Recorder>(MakeObject("Player"));
    EXPECT_EQ(Members(gui.behaviours), std::vector<::MoxtarBehaviour*>{&panel});
    TakeLog();

    gui.eventUsed = true;
    // The result passes on whether the module reports the event as used: 1 here, 0 for the second
    // call.
    EXPECT_EQ(panel.DoGUI(1, 0), 1);
    gui.eventUsed = false;
    EXPECT_EQ(panel.DoGUI(0, 2), 0);
    // Start runs before the first GUI call; the module runs OnGUI itself.
    EXPECT_EQ(TakeLog(), Strings{"Start"});
    ASSERT_EQ(gui.runs.size(), 2u);
    // The first argument of DoGUI arrives as the layout flag and the second as the skin mode, as
    // the calls (1, 0) and (0, 2) show.
    EXPECT_EQ(gui.runs[0].layoutFlag, 1);
    EXPECT_EQ(gui.runs[1].skinMode, 2);
    EXPECT_EQ(gui.runs[0].instanceID, panel.GetInstanceID());
    EXPECT_TRUE(gui.runs[0].onGUI);
    // One owner state per behaviour, kept between calls.
    EXPECT_EQ(gui.runs[0].owner, gui.runs[1].owner);

    panel.SetEnabled(false);
    EXPECT_TRUE(gui.behaviours.IsEmpty());
    panel.SetEnabled(true);
    EXPECT_EQ(Members(gui.behaviours), std::vector<::MoxtarBehaviour*>{&panel});
    // The behaviour is enabled again by now, so destroying it has to take it out of the list.
    ImmediateDestroyObject(&panel, 0);
    EXPECT_TRUE(gui.behaviours.IsEmpty());
}

TEST_F(BehaviourModuleTest, RenderObjectsAndImageFiltersFollowTheBehaviourOnItsCamera)
{
    FakeCameraScriptHooks hooks;
    GameObject& viewer = MakeObject("Viewer");
    EngineString error;
    ::Component* camera = AddComponentWithRequirements(viewer, ClassID::Camera, nullptr, &error);
    ASSERT_NE(camera, nullptr) << error;
    ::MoxtarBehaviour& effect = AddScript<Rendered>(viewer);
    ::MoxtarBehaviour& plain = AddScript<Rendered>(MakeObject("NoCamera"));
    // Both scripts have OnRenderObject and join this list whether or not they share an object with
    // a camera. The image filter needs the camera, so only one is registered.
    EXPECT_EQ(Members(hooks.renderObjects), (std::vector<::MoxtarBehaviour*>{&effect, &plain}));
    ASSERT_EQ(hooks.imageFilters.size(), 1u);
    EXPECT_EQ(hooks.imageFilters[0].camera, camera);
    EXPECT_EQ(hooks.imageFilters[0].behaviour, &effect);
    EXPECT_FALSE(hooks.imageFilters[0].afterOpaque);
    EXPECT_FALSE(hooks.imageFilters[0].transformsToLDR);
    TakeLog();

    // Calls the registered function as a camera would. It is the first call into this script, so
    // Start runs ahead of OnRenderImage.
    hooks.imageFilters[0].function(effect, nullptr, nullptr);
    effect.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), (Strings{"Start", "OnRenderImage", "OnRenderObject"}));

    effect.SetEnabled(false);
    EXPECT_EQ(Members(hooks.renderObjects), std::vector<::MoxtarBehaviour*>{&plain});
    EXPECT_TRUE(hooks.imageFilters.empty());
}

TEST_F(BehaviourModuleTest, AnAudioFilterIsMadeForOnAudioFilterReadBypassedWhileDisabledAndDestroyedWithTheBehaviour)
{
    FakeAudioModule audio;
    ::MoxtarBehaviour& filter = AddScript<Rendered>(MakeObject("Source"));
    ::MoxtarBehaviour& recorder = AddScript<Recorder>(MakeObject("Player"));
    // One filter for the two behaviours: Recorder has no OnAudioFilterRead and gets none.
    EXPECT_EQ(audio.log, (Strings{"Create", "Bypass off"}));
    EXPECT_NE(filter.GetExistingAudioCustomFilter(), nullptr);
    EXPECT_EQ(filter.GetAudioCustomFilter(), filter.GetExistingAudioCustomFilter());
    EXPECT_EQ(recorder.GetAudioCustomFilter(), nullptr);

    audio.log.clear();
    filter.SetEnabled(false);
    ASSERT_EQ(audio.filters.size(), 1u);
    EXPECT_TRUE(audio.filters[0]->bypass);
    filter.SetEnabled(true);
    ImmediateDestroyObject(&filter, 0);
    // The entries follow the steps: disabling bypasses the filter, enabling lifts that, and
    // destroying the behaviour first bypasses the filter again and then destroys it.
    EXPECT_EQ(audio.log, (Strings{"Bypass on", "Bypass off", "Bypass on", "Destroy"}));
    EXPECT_TRUE(audio.filters.empty());

    // An inactive game object gets no filter until it asks again while active.
    GameObject& sleeping = MakeObject("Sleeping");
    sleeping.SetActive(false);
    ::MoxtarBehaviour& asleep = AddScript<Rendered>(sleeping);
    // Asking creates a filter on demand, but not while the game object is inactive. The same call
    // succeeds below after SetActive(true).
    EXPECT_EQ(asleep.GetAudioCustomFilter(), nullptr);
    EXPECT_TRUE(audio.filters.empty());
    sleeping.SetActive(true);
    EXPECT_NE(asleep.GetAudioCustomFilter(), nullptr);
    EXPECT_EQ(audio.filters.size(), 1u);
}

TEST_F(BehaviourModuleTest, TheEnabledBindingIsRegisteredWithTheAnimationModule)
{
    FakeAnimationModule animation;
    InstallMoxtarBehaviourPropertyBinding();
    ASSERT_EQ(animation.registrations.size(), 1u);
    EXPECT_EQ(animation.registrations[0].classID, ::MoxtarBehaviour::kClassID);
    EXPECT_EQ(animation.registrations[0].customBindingType, 24);
    GenericBinding parsed;
    EXPECT_TRUE(animation.registrations[0].binding->ParseAttribute("m_Enabled", false, parsed));
    // A second class initialisation neither registers nor replaces the binding.
    InstallMoxtarBehaviourPropertyBinding();
    EXPECT_EQ(animation.registrations.size(), 1u);
    // An installed binding stays until it is removed, and a further install does nothing while it
    // is there, so leaving it would affect later tests.
    RemoveMoxtarBehaviourPropertyBinding();
}

TEST_F(BehaviourModuleTest, WithoutTheModulesABehaviourJoinsNothingAndStillStarts)
{
    // Installing and removing the binding must both work with no animation module to tell.
    InstallMoxtarBehaviourPropertyBinding();
    RemoveMoxtarBehaviourPropertyBinding();
    ::MoxtarBehaviour& behaviour = AddScript<Rendered>(MakeObject("Alone"));
    TakeLog();
    // With no GUI module there is nothing to run, so the result is 0, but Start has still been
    // called by then.
    EXPECT_EQ(behaviour.DoGUI(1, 0), 0);
    EXPECT_EQ(TakeLog(), Strings{"Start"});
    EXPECT_EQ(behaviour.GetAudioCustomFilter(), nullptr);
    EXPECT_EQ(behaviour.GetExistingAudioCustomFilter(), nullptr);
    // Goes through leaving and joining once more, now with no module on the other side.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);

    // A module that arrives later sees nothing registered before it.
    FakeAnimationModule animation;
    EXPECT_TRUE(animation.registrations.empty());
}
} // namespace
} // namespace BehaviourModuleTests
