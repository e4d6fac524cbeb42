/*
 * Prepares and clears the surroundings in which list rows and panels are tested, and reads back
 * what they did. Setup adds a clip for each sound path of the game's assets and makes the hub,
 * then empties the logs. Played clips come from the call log that the fake audio functions fill,
 * and box texts from the live message boxes. Taking either empties its source, so a second read
 * starts afresh.
 */
#include "Managed/Game/Tests/ControlTestSupport.h"

#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Controls/ControlStock.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"

namespace GameTests
{
namespace
{
const auto s_MeasuredText = Moxtar::ClassBuilder<MeasuredText>(Game::kGameAssemblyName, "GameTests", "MeasuredText")
                                .Parent<OrvexEngine::UI::Text>()
                                .Field("width", &MeasuredText::width);
} // namespace

void ControlTest::SetUp()
{
    GameUITest::SetUp();
    StartGameModel();
    for (System::String* path : *Game::GameAssets::get_SoundClips())
        AddClip(std::u16string(path->View()));
    m_Hub = NewGameObject(u"Hub")->AddComponent<Game::SceneMain>();
    // The logs are emptied after the steps above, so nothing those steps recorded counts towards
    // the test.
    Reports().clear();
    Natives().calls.clear();
    m_Console.Clear();
}

void ControlTest::TearDown()
{
    CollectObjectsOf<Game::TextMessageBox>();
    CollectObjectsOf<Game::ADVideoWindow>();
    CollectObjectsOf<Game::WndHandbillEvent>();
    CollectObjectsOf<Game::SoundPlayer2D>();
    GameUITest::TearDown();
    Reports().clear();
}

std::vector<std::string>& ControlTest::Reports()
{
    // One list serves the whole process, because the rows' callbacks are free functions without a
    // fixture to write to.
    static std::vector<std::string> reports;
    return reports;
}

OrvexEngine::GameObject* ControlTest::AddTradePanelPrefab()
{
    using Game::StockTradePanel;
    OrvexEngine::RectTransform* panel = MakeRect("TradePanel");
    for (const char16_t* name :
         {StockTradePanel::kNameText, StockTradePanel::kCurrentPriceText, StockTradePanel::kPreviousPriceText,
          StockTradePanel::kChangeText, StockTradePanel::kOwnedText, StockTradePanel::kProfitText,
          StockTradePanel::kBuyAmountText, StockTradePanel::kSellAmountText, StockTradePanel::kAffordableText,
          StockTradePanel::kCurrentCaption, StockTradePanel::kPreviousCaption})
        Child<OrvexEngine::UI::Text>(panel, name);
    Child<OrvexEngine::UI::Image>(panel, StockTradePanel::kRiseMarker);
    Child<OrvexEngine::UI::Image>(panel, StockTradePanel::kFallMarker);
    for (const char16_t* name : {StockTradePanel::kBuyMoreTarget, StockTradePanel::kBuyLessTarget,
                                 StockTradePanel::kSellMoreTarget, StockTradePanel::kSellLessTarget})
        Child<OrvexEngine::UI::Image>(panel, name);
    for (const char16_t* name :
         {StockTradePanel::kBuyButton, StockTradePanel::kSellButton, StockTradePanel::kCloseButton})
        Child<OrvexEngine::UI::Button>(panel, name);
    ListPrefab(StockTradePanel::kPrefabPath, panel->get_gameObject());
    return panel->get_gameObject();
}

std::vector<std::string> ControlTest::TakeSounds()
{
    std::vector<std::string> sounds;
    // The prefix "oneshot " is 8 characters long, so the rest is the clip's name. Clearing the log
    // also drops entries of other kinds, such as "play" and "stop".
    for (const std::string& call : Natives().calls)
        if (call.starts_with("oneshot "))
            sounds.push_back(call.substr(8));
    Natives().calls.clear();
    return sounds;
}

std::vector<std::string> ControlTest::TakeRowBoxTexts()
{
    // The marks are read first, because TakeBoxTexts destroys the boxes. Text i and mark i belong
    // together as long as both walks list the boxes in the same order.
    std::vector<std::string> marks;
    for (Game::TextMessageBox* box : LiveComponents<Game::TextMessageBox>())
        marks.push_back(box->centred && box->onClose == nullptr ? "" : "(plain)");
    std::vector<std::string> texts = TakeBoxTexts();
    for (size_t i = 0; i < texts.size() && i < marks.size(); ++i)
        texts[i] += marks[i];
    return texts;
}

std::string ControlTest::Clip(Game::GameAssets::SoundClip clip)
{
    // Comparable with TakeSounds, since AddClip names each clip by its path.
    return Moxtar::ToUTF8((*Game::GameAssets::get_SoundClips())[clip]);
}
} // namespace GameTests
