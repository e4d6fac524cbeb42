#include "Managed/Game/Tests/AdTestSupport.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Services/ScriptMessageQueue.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Transform/Transform.h"

#include <sstream>

namespace GameTests
{
using OrvexEngine::Object;

namespace
{
std::vector<std::string>& BridgeCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Ends the recursion of the template below and stores the finished line. It must stay declared
// before that template: the arguments' types belong to std or are built in, so a later declaration
// would not be found when the template is instantiated.
void Record(std::ostringstream& line)
{
    BridgeCalls().push_back(line.str());
}

// Writes one space before each argument. An entry without arguments logs its bare name, and an
// empty string shows as two spaces in a row, or as one at the end of the line.
template<class First, class... Rest>
void Record(std::ostringstream& line, First first, Rest... rest)
{
    line << ' ' << first;
    Record(line, rest...);
}

// A recording entry point of `name` taking arguments of the types given.
template<const char* Name, class... A>
void RecordingEntry(A... arguments)
{
    std::ostringstream line;
    line << Name;
    Record(line, arguments...);
}

// Fixed screen sizes, so that the banner's start-up line has the same numbers on every machine.
int32_t FakeScreenWidth()
{
    return 640;
}

int32_t FakeScreenHeight()
{
    return 1136;
}

using CString = const char*;
// The names are arrays with static storage because a string literal cannot be a template argument
// of type const char*.
constexpr char kBannerInitLib[] = "BannerAdBridgeInitLib";
constexpr char kShowBanner[] = "BannerAdBridgeShowBanner";
constexpr char kShowBannerTry[] = "BannerAdBridgeShowBannerTry";
constexpr char kInterstitialInitLib[] = "InterstitialAdBridgeInitLib";
constexpr char kInterstitialCheckAD[] = "InterstitialAdBridgeCheckAD";
constexpr char kInterstitialShowAD[] = "InterstitialAdBridgeShowAD";
constexpr char kVideoInitLib[] = "VideoAdBridgeInitLib";
constexpr char kVideoCheckAD[] = "VideoAdBridgeCheckAD";
constexpr char kVideoShowAD[] = "VideoAdBridgeShowAD";
constexpr char kShareInitLib[] = "ShareBridgeInitLib";
constexpr char kShare[] = "ShareBridgeShare";
constexpr char kAnalyticsStart[] = "AnalyticsBridgeStart";

// Stand-ins of every entry point, the same functions in every test: a
// wrapper keeps the native it resolved first.
struct BridgeStandIns
{
    // The types listed must match the arguments the game passes, as each call goes through a plain
    // function pointer. A further entry point needs its name above and a larger array.
    ScopedNative entries[14] = {
        {kBannerInitLib, &RecordingEntry<kBannerInitLib, CString, CString, int, int, int>},
        {kShowBanner, &RecordingEntry<kShowBanner>},
        {kShowBannerTry, &RecordingEntry<kShowBannerTry>},
        {kInterstitialInitLib, &RecordingEntry<kInterstitialInitLib, CString, CString>},
        {kInterstitialCheckAD, &RecordingEntry<kInterstitialCheckAD>},
        {kInterstitialShowAD, &RecordingEntry<kInterstitialShowAD>},
        {kVideoInitLib, &RecordingEntry<kVideoInitLib, CString, CString, CString, CString>},
        {kVideoCheckAD, &RecordingEntry<kVideoCheckAD>},
        {kVideoShowAD, &RecordingEntry<kVideoShowAD>},
        {kShareInitLib, &RecordingEntry<kShareInitLib, CString, CString, CString, CString>},
        {kShare, &RecordingEntry<kShare, CString, CString, CString, CString>},
        {kAnalyticsStart, &RecordingEntry<kAnalyticsStart, CString, CString>},
        {"OrvexEngine.Screen::get_width()", &FakeScreenWidth},
        {"OrvexEngine.Screen::get_height()", &FakeScreenHeight},
    };
};

// One set for the whole program: AdTest and BridgeStandInScope use the same one. They must not
// overlap, since a second emplace replaces the first set and the first reset removes it for both.
std::optional<BridgeStandIns>& StandIns()
{
    static std::optional<BridgeStandIns> standIns;
    return standIns;
}

} // namespace

BridgeStandInScope::BridgeStandInScope()
{
    StandIns().emplace();
}

BridgeStandInScope::~BridgeStandInScope()
{
    StandIns().reset();
    BridgeCalls().clear();
}

// Static, so that AdTest can use it without creating a scope object.
std::vector<std::string> BridgeStandInScope::TakeCalls()
{
    return std::exchange(BridgeCalls(), {});
}

void AdTest::SetUp()
{
    StandIns().emplace();
    // The queue finds its target among the active game objects.
    ::GameObject::InitializeClass();
    FlowTest::SetUp();
    SetDeviceFacts(&m_Network);
    StartGameModel();
    AddWindowPrefabs();
    // Makes the sound player now and lists its object with those that belong to the test.
    m_Objects.push_back(Game::SoundPlayer2D::get_Instance()->get_gameObject()->GetInstanceID());
    GetScriptMessageQueue().DeliverAll();
    BridgeCalls().clear();
    m_Console.Clear();
}

void AdTest::TearDown()
{
    GetScriptMessageQueue().DeliverAll();
    // The windows the test opened go with it, their own roots included.
    std::vector<::Object*> objects;
    FindObjectsOfClass(::GameObject::kClassID, objects, true);
    // Only objects without a parent are listed, since children go with their root.
    for (::Object* object : objects)
        if (static_cast<::GameObject*>(object)->GetTransform()->GetParent() == nullptr)
            m_Objects.push_back(object->GetInstanceID());
    // m_Network is a member of this fixture and dies with it, so the pointer to it is replaced
    // first.
    SetDeviceFacts(&m_Device);
    FlowTest::TearDown();
    ::GameObject::CleanupClass();
    StandIns().reset();
    BridgeCalls().clear();
}

// The object is inactive while the component is added and its settings are filled in, because
// activating it starts the manager, which passes those settings to the bridges.
Game::AdManager* AdTest::AddManager()
{
    OrvexEngine::GameObject* host = NewGameObject(u"Advertising");
    host->SetActive(false);
    Game::AdManager* manager = host->AddComponent<Game::AdManager>();
    // Pairs of member pointer and value. Every value is different, so a setting passed in the
    // wrong place shows in the recorded line.
    const std::pair<System::String * Game::AdManager::*, const char*> settings[] = {
        {&Game::AdManager::videoAppId, "video-app"},
        {&Game::AdManager::videoSecret, "video-secret"},
        {&Game::AdManager::videoChannel, "video-channel"},
        {&Game::AdManager::videoUserId, "video-user"},
        {&Game::AdManager::adAppKey, "ad-key"},
        {&Game::AdManager::bannerPlacementId, "banner-place"},
        {&Game::AdManager::interstitialPlacementId, "interstitial-place"},
        {&Game::AdManager::shareAppKey, "share-key"},
        {&Game::AdManager::chatAppId, "chat-app"},
        {&Game::AdManager::chatAppSecret, "chat-secret"},
        {&Game::AdManager::analyticsAppKey, "stats-key"},
        {&Game::AdManager::analyticsChannel, "stats-channel"},
    };
    for (const auto& [setting, value] : settings)
        manager->*setting = Moxtar::NewString(value);
    host->SetActive(true);
    return manager;
}

std::vector<std::string> AdTest::TakeBridgeCalls()
{
    return BridgeStandInScope::TakeCalls();
}

// The target is the name the manager gives its object at start-up, not the "Advertising" it was
// created with. Nothing happens until Deliver.
void AdTest::Answer(const char* method, const char* argument)
{
    PluginSendMessage("ADManager", method, argument);
}

void AdTest::Deliver()
{
    GetScriptMessageQueue().DeliverAll();
}
} // namespace GameTests
