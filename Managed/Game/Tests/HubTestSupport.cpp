/*
 * Builds a hub that can be driven frame by frame: an interface with the names the hub binds, a
 * sub-screen for each tab, an ad manager and recorded bridge calls. SetUp assembles these and then
 * binds the hub; HubFrames and Press drive it, and TakeSounds tells what was heard. The sounds
 * come from the native call log, which is shared and emptied on reading.
 */
#include "Managed/Game/Tests/HubTestSupport.h"

#include "Managed/Game/Screens/SceneCompany.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Screens/SceneTraining.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace GameTests
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
// These objects are never read: creating them registers each quiet screen as a script class whose
// parent is the real screen, which lets the hub hold it in the real screen's field.
const auto s_QuietCompany =
    Moxtar::ClassBuilder<QuietScreen<SceneCompany>>(kGameAssemblyName, "GameTests", "QuietCompany")
        .Parent<SceneCompany>();
const auto s_QuietDorm =
    Moxtar::ClassBuilder<QuietScreen<SceneDorm>>(kGameAssemblyName, "GameTests", "QuietDorm").Parent<SceneDorm>();
const auto s_QuietStock =
    Moxtar::ClassBuilder<QuietScreen<SceneStock>>(kGameAssemblyName, "GameTests", "QuietStock").Parent<SceneStock>();
const auto s_QuietTraining =
    Moxtar::ClassBuilder<QuietScreen<SceneTraining>>(kGameAssemblyName, "GameTests", "QuietTraining")
        .Parent<SceneTraining>();
const auto s_QuietWorks =
    Moxtar::ClassBuilder<QuietScreen<SceneWorks>>(kGameAssemblyName, "GameTests", "QuietWorks").Parent<SceneWorks>();
} // namespace

void HubTest::SetUp()
{
    StreetScreenTest::SetUp();
    m_Bridges.emplace();
    m_Ads = NewGameObject(u"Advertising")->AddComponent<AdManager>();
    m_Hub->set_Root(BuildHubInterface());
    m_Hub->companyScreen = AddScreen<QuietScreen<SceneCompany>>();
    m_Hub->dormScreen = AddScreen<QuietScreen<SceneDorm>>();
    m_Hub->placeholderScreenA = AddScreen<ScenePlaceholderA>();
    m_Hub->placeholderScreenB = AddScreen<ScenePlaceholderB>();
    m_Hub->stockScreen = AddScreen<QuietScreen<SceneStock>>();
    m_Hub->trainingScreen = AddScreen<QuietScreen<SceneTraining>>();
    m_Hub->worksScreen = AddScreen<QuietScreen<SceneWorks>>();
    // Binding looks parts up by name and so comes after the root and the screens are set.
    m_Hub->BindButtons();
    // Whatever the setup itself called or logged is dropped, so a test sees only its own effects.
    BridgeStandInScope::TakeCalls();
    Natives().calls.clear();
    m_Console.Clear();
}

void HubTest::TearDown()
{
    StreetScreenTest::TearDown();
    m_Bridges.reset();
}

void HubTest::HubFrames(int count, float seconds)
{
    for (int frame = 0; frame < count; ++frame)
    {
        // The frame runs before the hub's update, so the update reads the frame time just set.
        FrameOf(seconds);
        m_Hub->OnUpdate();
    }
}

void HubTest::Press(Button* button)
{
    // Invokes the event directly, so the button's own enabled state is not consulted.
    button->get_onClick()->Invoke();
}

RectTransform* HubTest::MakeCanvasRoot(const char* name)
{
    RectTransform* root = MakeRect(name);
    AddTo<OrvexEngine::Canvas>(root);
    return root;
}

std::vector<std::string> HubTest::TakeSounds()
{
    std::vector<std::string> sounds;
    // The exchange empties the whole log, including calls that are not sounds. The prefix is 8
    // characters long, so "oneshot Sounds/Click" yields "Sounds/Click".
    for (const std::string& call : std::exchange(Natives().calls, {}))
        if (call.starts_with("oneshot "))
            sounds.push_back(call.substr(8));
    return sounds;
}

// Each screen is a component on the hub's own object but gets a separate canvas root, so showing
// one leaves the others alone.
template<class S>
S* HubTest::AddScreen()
{
    S* screen = m_Hub->get_gameObject()->AddComponent<S>();
    screen->set_Root(MakeCanvasRoot("Screen")->get_gameObject());
    return screen;
}

GameObject* HubTest::BuildHubInterface()
{
    RectTransform* root = MakeCanvasRoot("Hub");
    for (const char16_t* name : {SceneMain::kStreetTabName, SceneMain::kDormTabName, SceneMain::kWorksTabName,
                                 SceneMain::kTrainingTabName, SceneMain::kStockTabName, SceneMain::kCompanyTabName,
                                 SceneMain::kGalleryButtonName, SceneMain::kSettingsButtonName})
        Child<Button>(root, name);
    // Markers start hidden while the locks below start shown, so a test can tell when the hub
    // changes either.
    for (const char16_t* name :
         {SceneMain::kStreetMarkerName, SceneMain::kDormMarkerName, SceneMain::kWorksMarkerName,
          SceneMain::kTrainingMarkerName, SceneMain::kStockMarkerName, SceneMain::kCompanyMarkerName})
        Child<Image>(root, name)->get_gameObject()->SetActive(false);
    for (const char16_t* name : {SceneMain::kWorksLockName, SceneMain::kTrainingLockName, SceneMain::kStockLockName,
                                 SceneMain::kCompanyLockName})
        Child<Image>(root, name);
    for (const char16_t* name : {SceneMain::kMoneyTextName, SceneMain::kSecondCounterTextName,
                                 SceneMain::kMonthTextName, SceneMain::kYearTextName, SceneMain::kTimeTextName})
        Child<Text>(root, name);
    Image* ticker = Child<Image>(root, SceneMain::kTickerAreaName);
    // The template lies under the ticker area, not directly under the root.
    Child<Text>(ticker->Graphic::get_rectTransform(), SceneMain::kTickerTemplateName);
    Child<GameObject>(root, SceneMain::kPhoneOffsetName);
    return root->get_gameObject();
}
} // namespace GameTests
