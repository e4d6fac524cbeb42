// The game's row and panel prefabs on the player application, headless in
// virtual time on a data folder built for the test from the game's prefabs,
// sprites and tables: a job row half way through its run shows its progress
// bar filled up to the bar's middle column, and every row, the conversation
// and the trade panel hold the children their controls bind.
#include "Managed/Game/Controls/ControlChat.h"
#include "Managed/Game/Controls/ControlCompany.h"
#include "Managed/Game/Controls/ControlDorm.h"
#include "Managed/Game/Controls/ControlJob.h"
#include "Managed/Game/Controls/ControlStock.h"
#include "Managed/Game/Controls/ControlTraining.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/Player/GamePlayerTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The colours of Data/Prefabs/Rows/RowProgress.prefab: its bar and its track.
const std::vector<uint8_t> kBar = {0x3C, 0xC8, 0x50};
const std::vector<uint8_t> kTrack = {0x28, 0x30, 0x38};

// A scene of the camera, an unscaled overlay canvas holding a job row (and,
// out of sight, the other rows and the conversation), and the run-time data
// with the game's tables.
constexpr char kRowScene[] = R"(object Camera
  Transform
    m_LocalPosition 0 0 -10
  Camera
    m_ClearFlags 2
    m_BackGroundColor #000000
    orthographic true
object Canvas
  layer UI
  RectTransform
  Canvas
    m_RenderMode 0
  object JobRow
    copy Prefabs/Rows/JobRow.prefab
  object Others
    active false
    RectTransform
    object CompanyRow
      copy Prefabs/Rows/CompanyRow.prefab
    object DormRow
      copy Prefabs/Rows/DormRow.prefab
    object StockRow
      copy Prefabs/Rows/StockRow.prefab
    object TrainingRow
      copy Prefabs/Rows/TrainingRow.prefab
    object ChatContactRow
      copy Prefabs/Rows/ChatContactRow.prefab
    object Conversation
      copy Prefabs/Chat/ChatConversation.prefab
object RuntimeData
  RuntimeData
    tablesText asset Tables/GameTables.json
    extraTablesText asset Tables/MessengerTables.json
)";

// Compares only the first three channels, so a fourth one in the frame's pixel is ignored, and
// both vectors need at least three entries. Each channel may differ by one step for rounding:
// against the bar's red of 0x3C, 60, the values 59 to 61 pass and 62 fails.
bool ShowsColour(const std::vector<uint8_t>& pixel, const std::vector<uint8_t>& colour)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(int(pixel[i]) - int(colour[i])) > 1)
            return false;
    return true;
}

// The scene's game object at the path of names from a root.
OrvexEngine::GameObject* Find(const char* path)
{
    // Goes through the game objects by class because the rows under Others are inactive and must
    // be found as well.
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    for (Object* object : gameObjects)
    {
        auto* gameObject = static_cast<GameObject*>(object);
        // Persistent objects are passed over, so a match belongs to the running scene. The whole
        // path from the root has to be equal, and the first match wins.
        if (!gameObject->IsPersistent() && GetHierarchyPath(gameObject) == path)
            return static_cast<OrvexEngine::GameObject*>(GetOrCreateScriptObject(gameObject));
    }
    // An unknown path gives null, which CheckRowBindings hands straight on to the controls; a
    // renamed object in kRowScene needs its path changed there too.
    return nullptr;
}

// One widget's field name and its pointer. The pointer is held as const void* so that fields of
// different types fit in one list; it is only compared with null.
struct Bound
{
    const char* widget;
    const void* found;
};

// The expectation is not fatal, so one run names every missing widget of a control instead of
// stopping at the first.
void ExpectBound(const char* control, std::initializer_list<Bound> widgets)
{
    for (const Bound& widget : widgets)
        EXPECT_NE(widget.found, nullptr) << control << " has no " << widget.widget;
}

// Turns a field into its name and its value: BOUND(job, button) becomes Bound{"button",
// (job)->button}. It reads through the control, which therefore must not be null.
#define BOUND(control, field)                                                                                          \
    Bound                                                                                                              \
    {                                                                                                                  \
#field, (control)->field                                                                                       \
    }

// Makes each control on its prefab's copy and checks every widget it binds.
void CheckRowBindings()
{
    using namespace Game;
    ControlCompany* company = ControlCompany::Attach(Find("Canvas/Others/CompanyRow"), nullptr, nullptr, nullptr);
    ExpectBound("the company row",
                {BOUND(company, buyButton), BOUND(company, selectButton), BOUND(company, iconImage),
                 BOUND(company, levelText), BOUND(company, costText), BOUND(company, timerText),
                 BOUND(company, progressImage), BOUND(company, requirement1Icon), BOUND(company, requirement1Count),
                 BOUND(company, requirement2Icon), BOUND(company, requirement2Count)});
    ControlDorm* dorm = ControlDorm::Attach(Find("Canvas/Others/DormRow"), nullptr, nullptr);
    ExpectBound("the dorm row", {BOUND(dorm, nameText), BOUND(dorm, iconImage), BOUND(dorm, descriptionText),
                                 BOUND(dorm, levelText), BOUND(dorm, valueText), BOUND(dorm, statusText),
                                 BOUND(dorm, timeText), BOUND(dorm, progressImage), BOUND(dorm, button)});
    // Of the rows this is the only one in the active part of the scene, and unlike in StartHalfWay
    // its control is given no job through Setup. The control is destroyed again once its widgets
    // are checked.
    ControlJob* job = ControlJob::Create(Find("Canvas/JobRow"), nullptr, nullptr);
    ExpectBound("the job row",
                {BOUND(job, nameText), BOUND(job, iconImage), BOUND(job, button), BOUND(job, incomeText),
                 BOUND(job, levelText), BOUND(job, statusText), BOUND(job, timeText), BOUND(job, progressImage),
                 BOUND(job, requirementCaption), BOUND(job, requirement1Box), BOUND(job, requirement1Icon),
                 BOUND(job, requirement1Count), BOUND(job, requirement2Box), BOUND(job, requirement2Icon),
                 BOUND(job, requirement2Count)});
    OrvexEngine::Object::Destroy(job);
    // Takes the first stock of the game's tables, so the RuntimeData object must have loaded them
    // and the stock table must not be empty.
    ControlStock* stock =
        ControlStock::Create(Find("Canvas/Others/StockRow"), (*RuntimeData::get_Tables()->stocks)[0], nullptr);
    ExpectBound("the stock row",
                {BOUND(stock, nameText), BOUND(stock, priceText), BOUND(stock, changeText), BOUND(stock, ownedText),
                 BOUND(stock, profitText), BOUND(stock, downMarker), BOUND(stock, holdingMarker),
                 BOUND(stock, tipMarker), BOUND(stock, detail), BOUND(stock, rowButton), BOUND(stock, tradeButton)});
    // Create is given no object from the scene: kRowScene holds no trade panel.
    StockTradePanel* panel = StockTradePanel::Create();
    ExpectBound("the trade panel",
                {BOUND(panel, nameText),        BOUND(panel, currentPriceText), BOUND(panel, previousPriceText),
                 BOUND(panel, changeText),      BOUND(panel, ownedText),        BOUND(panel, profitText),
                 BOUND(panel, riseMarker),      BOUND(panel, fallMarker),       BOUND(panel, buyAmountText),
                 BOUND(panel, sellAmountText),  BOUND(panel, affordableText),   BOUND(panel, currentCaption),
                 BOUND(panel, previousCaption), BOUND(panel, buyMoreTarget),    BOUND(panel, buyLessTarget),
                 BOUND(panel, sellMoreTarget),  BOUND(panel, sellLessTarget),   BOUND(panel, buyButton),
                 BOUND(panel, sellButton),      BOUND(panel, closeButton)});
    ControlTraining* training = ControlTraining::Create(Find("Canvas/Others/TrainingRow"), nullptr, nullptr, nullptr);
    ExpectBound("the training row",
                {BOUND(training, nameText), BOUND(training, descriptionText), BOUND(training, iconImage),
                 BOUND(training, levelText), BOUND(training, costText), BOUND(training, itemText),
                 BOUND(training, perkText1), BOUND(training, perkText2), BOUND(training, perkText3),
                 BOUND(training, trainButton), BOUND(training, rowButton), BOUND(training, setupHiddenImage)});
    ControlChatContact* contact = ControlChatContact::Create(Find("Canvas/Others/ChatContactRow"), nullptr);
    ExpectBound("the contact row", {BOUND(contact, avatarImage), BOUND(contact, nameText), BOUND(contact, previewText),
                                    BOUND(contact, logText), BOUND(contact, badge), BOUND(contact, badgeCountText),
                                    BOUND(contact, rowButton)});
    // The conversation is opened for the contact made just above, so the contact row has to come
    // first.
    ControlChatView* view = ControlChatView::Create(Find("Canvas/Others/Conversation"), contact);
    ExpectBound("the conversation", {BOUND(view, contactBubble), BOUND(view, playerBubble), BOUND(view, content),
                                     BOUND(view, viewport), BOUND(view, nextButton)});
}

// Job 1, running for half of a long run, so that the clock's moves between
// the set-up and the frame change nothing a pixel shows.
#undef BOUND

void StartHalfWay(OrvexEngine::GameObject* rowObject)
{
    using namespace Game;
    // The long run is given to the job by its id, while Setup below takes the table's first entry;
    // the two mean the same job only as long as job 1 stands first. The base is raised before the
    // control is made, so all that follows works with the long run.
    for (JobRow* row : *RuntimeData::get_Tables()->jobs)
        if (row->id == 1)
            row->durationBase = 100000;
    ControlJob* row = ControlJob::Create(rowObject, nullptr, nullptr);
    row->Setup((*RuntimeData::get_Tables()->jobs)[0]);
    row->entry->ready = true;
    row->entry->state = 2;
    // Puts the start half a run into the past. With a duration of 100000 the job began 50000
    // seconds ago, and on a bar 400 pixels wide one more second moves the fill by only 0.004
    // pixels.
    row->entry->startTime = GenericHelper::NowInSeconds() - row->GetDuration() / 2;
    // The entry was written directly, so the row is refreshed last to show those values.
    row->Refresh();
}

// The callback waits for half a second of virtual time, starts the job once, and copies the frame
// a quarter of a second later. The measuring is done on that copy after the run has ended.
TEST(RowsOnThePlayer, AJobHalfWayThroughItsRunFillsItsBarToTheMiddleColumn)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = GamePlayerTests::BuildDataWithScene("rows", kRowScene);
    PresentedFrame frame;
    bool started = false;
    // The callback returns false to go on and true to end the run.
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        if (refresh.time < 0.5)
            return false;
        if (!started)
        {
            OrvexEngine::GameObject* row = Find("Canvas/JobRow");
            // A fatal assertion cannot be used in a lambda that returns a bool. A missing row
            // therefore ends the run by returning true, and the frame stays empty for the check
            // after it.
            EXPECT_NE(row, nullptr);
            if (row == nullptr)
                return true;
            StartHalfWay(row);
            started = true;
            return false;
        }
        // The wait leaves time for frames drawn after the row was set up, so the last one shows
        // the filled bar.
        if (refresh.time < 0.75)
            return false;
        frame = *refresh.lastFrame;
        return true;
    });
    // Removes the parent of the data folder, so nothing below may read the data any more.
    fs::remove_all(fs::path(data).parent_path());

    ASSERT_FALSE(frame.IsEmpty());
    // The middle line of the bar: the first and last lines the bar shows on.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width && bottom != y; ++x)
            if (ShowsColour(frame.Pixel(x, y), kBar))
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
    // Stops here when no bar was found, since the middle line would come out as -1.
    ASSERT_GE(top, 0) << "no bar on the frame";
    const int line = (top + bottom) / 2;
    int left = -1;
    int fillEnd = -1;
    int right = -1;
    for (int x = 0; x < frame.width; ++x)
    {
        const std::vector<uint8_t> pixel = frame.Pixel(x, line);
        if (ShowsColour(pixel, kBar))
        {
            // The left end is the first bar pixel, while fillEnd and right lie one past their last
            // pixel. For a track over columns 100 to 499 filled to the middle, left is 100,
            // fillEnd 300 and right 500, and the middle is 300.
            left = left < 0 ? x : left;
            fillEnd = x + 1;
        }
        // Bar pixels count towards the right end too, so a completely full bar gives right equal
        // to fillEnd and fails the middle check.
        if (ShowsColour(pixel, kBar) || ShowsColour(pixel, kTrack))
            right = x + 1;
    }
    ASSERT_GT(right, left);
    // The bar starts at the track's left end and ends at its middle column.
    EXPECT_NEAR(fillEnd, (left + right) / 2.0, 1.0) << "bar from " << left << " to " << fillEnd << " of " << right;
    // On a track a few pixels wide the tolerance of one pixel would accept almost any fill, so the
    // width is checked as well.
    EXPECT_GT(right - left, 200) << "the track's whole width";
}

TEST(RowsOnThePlayer, EachRowAndPanelPrefabHoldsTheChildrenItsControlBinds)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = GamePlayerTests::BuildDataWithScene("rows", kRowScene);
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        if (refresh.time < 0.5)
            return false;
        // Called while the player runs, because the scene's objects and the tables are needed;
        // returning true afterwards ends the run at once.
        CheckRowBindings();
        return true;
    });
    fs::remove_all(fs::path(data).parent_path());
}
} // namespace
