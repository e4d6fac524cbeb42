// The hub's list screens on the player application, headless in virtual
// time on a data folder built from the game's content with a test scene of
// its own (the camera, the hub and the run-time data with the game's
// tables): the screens are made from their prefabs and set up as the hub
// sets them up, then entered one after another, each frame asked for by the
// session's capture lines written as a PNG file by the player's screenshot
// writer. Read back, each shows its list panel with its first row, the
// effect window shows over the company screen, and the stock screen's
// detail panel sits directly below the selected row.
#include "Classes/FrameCaptureQueue.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/SceneCompany.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Screens/SceneTraining.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/Tests/Player/GamePlayerTestSupport.h"
#include "Managed/Game/Windows/WndEffect.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"
#include "Runtime/Player/Screenshot/Screenshot.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The other runs of the program share its batched build's file scope.
namespace ListScreenRun
{
using namespace Game;
using namespace GamePlayerTests;
namespace fs = std::filesystem;

constexpr char kListScene[] = R"(object Camera
  Transform
    m_LocalPosition 0 0 -10
  Camera
    m_ClearFlags 2
    m_BackGroundColor #000000
    orthographic true
object Hub
  SceneMain
object RuntimeData
  RuntimeData
    tablesText asset Tables/GameTables.json
    extraTablesText asset Tables/MessengerTables.json
)";

// The colours of Data/Prefabs/UI/ListScreen.prefab (its backdrop and list
// panel), of the rows (Data/Prefabs/Rows) and of the stock screen's detail
// panel (Data/Resources/UI/Stock.prefab).
const std::vector<uint8_t> kBackdrop = {0x24, 0x30, 0x3C};
const std::vector<uint8_t> kListPanel = {0x3A, 0x4A, 0x5A};
const std::vector<uint8_t> kRow = {0xF4, 0xEE, 0xDC};
const std::vector<uint8_t> kDetailPanel = {0x3C, 0x78, 0xB4};

// Refreshes of the run: the screens are made, then each is entered and its
// frame captured half a second later, once its panel has grown in.
constexpr long kBuildRefresh = 10;
constexpr long kFirstEnterRefresh = 20;
constexpr long kStepRefreshes = 40;
constexpr long kCaptureDelay = 30;
// What each step shows, in order; the effect window opens over the company screen.
const char* const kSteps[] = {"company", "effect", "dorm", "works", "training", "stock"};
constexpr long kStepCount = long(std::size(kSteps));

// Places in the 640 x 1136 reference of the screens' canvas scaler, from
// the middle, y up: a column across the list's cells, the
// panel's margin beside the viewport, and the viewport's top (the training
// screen's sits lower, under its item panel).
constexpr float kRowColumnX = -240.0f;
constexpr float kPanelMarginX = -305.0f;
constexpr float kViewportTop = 350.0f;
constexpr float kTrainingViewportTop = 150.0f;
constexpr float kViewportBottom = -430.0f;
constexpr float kCellHeight = 120.0f;

struct Screens
{
    SceneCompany* company = nullptr;
    SceneDorm* dorm = nullptr;
    SceneWorks* works = nullptr;
    SceneTraining* training = nullptr;
    SceneStock* stock = nullptr;
};

template<class S>
S* AddScreen(SceneMain* hub)
{
    S* screen = hub->get_gameObject()->AddComponent<S>();
    screen->set_Root(UILoader::CreateUI(Moxtar::NewString(S::kPrefabPath)));
    return screen;
}

// The screens and windows, as the hub makes them: each root from its
// prefab, set up (but the stock screen, which sets itself up when first
// entered) and hidden.
Screens BuildScreens(SceneMain* hub)
{
    Screens screens;
    screens.dorm = AddScreen<SceneDorm>(hub);
    screens.dorm->Init();
    screens.works = AddScreen<SceneWorks>(hub);
    screens.works->Init();
    screens.training = AddScreen<SceneTraining>(hub);
    screens.training->trickWindow = WndTrick::Create();
    screens.training->Init();
    screens.stock = AddScreen<SceneStock>(hub);
    screens.company = AddScreen<SceneCompany>(hub);
    screens.company->Init();
    for (SceneState* screen : std::initializer_list<SceneState*>{screens.dorm, screens.works, screens.training,
                                                                 screens.stock, screens.company})
        screen->Show(false);
    WndStockTrick::GetOrCreate()->Close();
    return screens;
}

void RunStep(SceneMain* hub, const Screens& screens, const std::string& step)
{
    if (step == "company")
        hub->ChangeState(screens.company);
    else if (step == "effect")
        WndEffect::ShowItem(Moxtar::NotNull((*screens.company->rows)[0])->record);
    else if (step == "dorm")
    {
        WndEffect::HideInstance();
        hub->ChangeState(screens.dorm);
    }
    else if (step == "works")
        hub->ChangeState(screens.works);
    else if (step == "training")
        hub->ChangeState(screens.training);
    else
    {
        hub->ChangeState(screens.stock);
        // The second stock's row, as a tap on it selects it.
        (*screens.stock->rows)[1]->rowButton->get_onClick()->Invoke();
    }
}

// Every child the screens and the effect window bind is in their prefabs.
void ExpectBound(const Screens& screens)
{
    WndEffect* effect = WndEffect::get_Instance();
    ASSERT_NE(effect, nullptr);
    std::vector<OrvexEngine::Object*> bound = {
        screens.company->itemGrid,     screens.company->hintLabel,   screens.company->summaryLabel,
        screens.dorm->itemGrid,        screens.dorm->countLabel,     screens.dorm->hintLabel,
        screens.works->listGrid,       screens.works->titleText,     screens.training->listGrid,
        screens.training->captionText, screens.training->firstPanel, screens.training->secondPanel,
        screens.stock->listGrid,       screens.stock->animatedPanel, screens.stock->detailPanel,
        screens.stock->listViewport,   screens.stock->tipButton,     effect->nameText,
        effect->descriptionText,       effect->closeButton};
    for (OrvexEngine::UI::Text* text : *screens.training->kindTexts)
        bound.push_back(text);
    for (OrvexEngine::UI::Text* line : *effect->requirementTexts)
        bound.push_back(line);
    for (OrvexEngine::UI::Image* icon : *effect->icons)
        bound.push_back(icon);
    for (size_t i = 0; i < bound.size(); ++i)
        EXPECT_NE(bound[i], nullptr) << i;
    EXPECT_EQ(screens.stock->rows->get_Count(), RuntimeData::get_Tables()->stocks->get_Count());
}

HostSession CaptureSession()
{
    HostSession session;
    for (long step = 0; step < kStepCount; ++step)
    {
        HostSessionEvent capture;
        capture.refresh = kFirstEnterRefresh + step * kStepRefreshes + kCaptureDelay;
        capture.kind = HostSessionEvent::kCapture;
        capture.text = kSteps[step];
        session.events.push_back(capture);
    }
    return session;
}

PresentedFrame ReadPng(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    PresentedFrame frame;
    PngDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    if (decoder.IsFailed())
        return frame;
    frame.width = decoder.GetWidth();
    frame.height = decoder.GetHeight();
    frame.rgba.resize(size_t(frame.width) * size_t(frame.height) * 4);
    // The file's first row is the image's top.
    decoder.Decode(frame.rgba.data(), frame.width * 4, false, kTexFormatRGBA32);
    return frame;
}

// Maps the screens' reference units to the frame's pixels as their canvas
// scaler does (they scale as the popups do).
struct CanvasScale
{
    explicit CanvasScale(const PresentedFrame& frame)
        : width(frame.width), height(frame.height), factor(PopupScale(frame))
    {
    }
    int X(float x) const { return int(std::lround(float(width) / 2.0f + x * factor)); }
    int Y(float y) const { return int(std::lround(float(height) / 2.0f - y * factor)); }

    int width;
    int height;
    float factor;
};

// The cells of a list down a column between two heights: what lies between
// the runs of the list panel's colour, a row or the detail panel by the
// colour most of it shows, and its height in pixels.
struct ListCell
{
    bool detail;
    int height;
};

std::vector<ListCell> CellsDown(const PresentedFrame& frame, const CanvasScale& scale, float x, float top, float bottom)
{
    std::vector<ListCell> cells;
    const int column = scale.X(x);
    int detailPixels = 0;
    bool inCell = false;
    for (int y = scale.Y(top); y <= scale.Y(bottom); ++y)
    {
        const std::vector<uint8_t> pixel = frame.Pixel(column, y);
        const bool gap = Near(pixel, kListPanel) || y == scale.Y(bottom);
        if (gap && inCell)
            cells.back().detail = detailPixels * 2 > cells.back().height;
        if (!gap && !inCell)
        {
            cells.push_back({false, 0});
            detailPixels = 0;
        }
        inCell = !gap;
        if (gap)
            continue;
        ++cells.back().height;
        detailPixels += Near(pixel, kDetailPanel) ? 1 : 0;
    }
    return cells;
}

TEST(ListScreensOnThePlayer, EachScreenEnteredOverATestSceneIsCapturedAndTheStockDetailSitsBelowItsRow)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildDataWithScene("lists", kListScene);
    const fs::path captures = fs::path(data).parent_path() / "Captures";
    fs::create_directories(captures);
    FrameCaptureQueue queue(captures.string());
    SceneMain* hub = nullptr;
    Screens screens;
    RunHeadlessPlayer(
        data, CaptureSession(),
        [&](const PlayerRefresh& refresh) {
            queue.Update();
            const long at = std::lround(refresh.time * 60.0);
            if (at == kBuildRefresh)
            {
                hub = SceneMain::get_Instance();
                EXPECT_NE(hub, nullptr);
                screens = BuildScreens(hub);
            }
            const long step = (at - kFirstEnterRefresh) / kStepRefreshes;
            if (at >= kFirstEnterRefresh && (at - kFirstEnterRefresh) % kStepRefreshes == 0 && step < kStepCount)
                RunStep(hub, screens, kSteps[step]);
            const bool done = at > kFirstEnterRefresh + kStepCount * kStepRefreshes && queue.GetUntakenCount() == 0;
            if (done)
                ExpectBound(screens);
            return done;
        },
        [&queue](const std::string& label) { queue.Request(label); });
    WaitForScreenshotWriter();

    for (long step = 0; step < kStepCount; ++step)
    {
        const std::string label = kSteps[step];
        SCOPED_TRACE(label);
        char name[16];
        std::snprintf(name, sizeof(name), "%03ld-", step + 1);
        const PresentedFrame frame = ReadPng(captures / (name + label + ".png"));
        ASSERT_FALSE(frame.IsEmpty());
        const CanvasScale scale(frame);
        if (label == "effect")
        {
            // The window's shade darkens the company screen.
            EXPECT_FALSE(Near(frame.Pixel(scale.X(kPanelMarginX), scale.Y(0.0f)), kListPanel));
            EXPECT_FALSE(Near(frame.Pixel(scale.X(kPanelMarginX), scale.Y(500.0f)), kBackdrop));
            continue;
        }
        // Above the list panel the backdrop, beside its viewport the panel.
        EXPECT_TRUE(Near(frame.Pixel(scale.X(kPanelMarginX), scale.Y(500.0f)), kBackdrop));
        EXPECT_TRUE(Near(frame.Pixel(scale.X(kPanelMarginX), scale.Y(0.0f)), kListPanel));
        const float top = label == "training" ? kTrainingViewportTop : kViewportTop;
        const std::vector<ListCell> cells = CellsDown(frame, scale, kRowColumnX, top, kViewportBottom);
        const float cellPixels = kCellHeight * scale.factor;
        ASSERT_GE(cells.size(), 4u);
        if (label != "stock")
        {
            // The list starts with a whole row at the viewport's top.
            EXPECT_NEAR(cells[0].height, cellPixels, 2.0f);
            for (const ListCell& cell : cells)
                EXPECT_FALSE(cell.detail);
            continue;
        }
        // The first row partly scrolled away as the list grew by the detail
        // panel's cell, the second row, selected, the detail panel right
        // below it, and the rows after it.
        EXPECT_FALSE(cells[0].detail);
        EXPECT_FALSE(cells[1].detail);
        EXPECT_NEAR(cells[1].height, cellPixels, 2.0f);
        EXPECT_TRUE(cells[2].detail);
        EXPECT_NEAR(cells[2].height, cellPixels, 2.0f);
        for (size_t i = 3; i < cells.size(); ++i)
            EXPECT_FALSE(cells[i].detail) << i;
    }
    fs::remove_all(fs::path(data).parent_path());
}
} // namespace ListScreenRun
} // namespace
