/*
 * Collects the host's touch events in a fixed table of slots and publishes a snapshot of it once
 * per frame. ProcessTouchEvents writes events into slots stamped with the current touch frame;
 * UpdateTouchesForFrame then settles the phases, copies the occupied slots to the published list,
 * frees the finished ones and advances the frame. The touch queries read only the published list,
 * so an event becomes visible at the next update. StartTouchTracking has to run first. Only the
 * frame number is atomic; the slots and lists have no lock.
 */
#include "Classes/Engine/TouchTracking.h"

#include "Classes/Engine/MotionInput.h"
#include "Classes/Engine/MouseEmulation.h"
#include "Classes/HostInterface.h"
#include "Classes/Input/HostInput.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace
{
struct TouchTracker
{
    // An occupied slot shares ownership of its touch, so the address that FindSlot compares cannot
    // be reused by another touch meanwhile.
    TouchSlot slots[kTouchSlotCount];
    // Every occupied slot lies below it.
    uint32_t slotCount = 0;
    std::atomic<uint32_t> touchFrame{0};
    TouchSlot published[kTouchSlotCount];
    uint32_t publishedCount = 0;
    // Views are compared by address and not owned. ClearViewTouchMode has to be called before a
    // view goes away, or a later view at the same address would inherit its mode.
    std::vector<const HostView*> ignoredViews;
    std::vector<const HostView*> engineViewCoordinateViews;
    std::optional<bool> forceTouchAvailable;
};

TouchTracker gTracker;

// The tracker's errors carry no file name.
void ReportTouchError(const char* message)
{
    ReportMessage(message, 0, "", 0, kLogModeError);
}

bool IsFinished(int phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// A finished slot keeps its touch until it has been published, so a touch alone does not make it
// live.
bool IsLive(const TouchSlot& slot)
{
    return slot.touch != nullptr && !IsFinished(slot.record.phase);
}

bool Contains(const std::vector<const HostView*>& views, const HostView* view)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

// Screen pixels, origin at the bottom left, for a point of the view.
Vector2f ConvertViewPointToScreen(const HostView* view, HostPoint point)
{
    const HostRect bounds = view != nullptr ? view->GetBounds() : HostRect{};
    const ScreenManager* screen = GetScreenManager();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    // Scales by the view's bounds and flips y. In a 100 x 200 view on a 200 x 400 screen, the
    // point (25, 50) becomes (200 * 0.25, 400 * (1 - 0.25)) = (50, 300).
    return Vector2f(width * (float(point.x) / float(bounds.width)),
                    height * (1.0f - float(point.y) / float(bounds.height)));
}

// The first slot that holds the touch and may take another event this frame.
TouchSlot* FindSlot(const HostTouch* touch, uint32_t frame)
{
    for (uint32_t i = 0; i < gTracker.slotCount; ++i)
    {
        TouchSlot& slot = gTracker.slots[i];
        // A slot whose end is pending, or that finished in this frame, takes no more events. If
        // the host reuses the touch object for a new touch within the frame, that touch gets a
        // slot of its own.
        if (slot.touch.get() == touch && !IsFinished(slot.pendingEndPhase) &&
            (slot.frameStamp < frame || !IsFinished(slot.record.phase)))
            return &slot;
    }
    return nullptr;
}

// Takes the lowest free slot and raises slotCount only if needed: with slots 0 and 2 occupied, the
// touch goes into slot 1 and the count stays 3. Answers null when the table is full.
TouchSlot* TakeFreeSlot(const std::shared_ptr<HostTouch>& touch)
{
    for (uint32_t i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = gTracker.slots[i];
        if (slot.touch == nullptr)
        {
            slot.touch = touch;
            gTracker.slotCount = std::max(gTracker.slotCount, i + 1);
            return &slot;
        }
    }
    return nullptr;
}

// Clears what adds up over a frame. The finger id, position and time stamps are left alone.
void ResetSlotForFrame(TouchSlot& slot, int phase)
{
    TouchRecord& record = slot.record;
    record.deltaPosition = Vector2f(0.0f, 0.0f);
    record.deltaTime = 0.0f;
    record.tapCount = 0;
    record.phase = phase;
    slot.pendingEndPhase = 0;
    record.pressure = 1.0f;
    record.maximumPossiblePressure = 1.0f;
}

// The phase of a further event of the touch within the same frame.
void MergeEventPhase(TouchSlot& slot, int phase)
{
    int32_t& current = slot.record.phase;
    if (phase == kTouchMoved && current == kTouchStationary)
        current = kTouchMoved;
    else if (IsFinished(phase))
    {
        // A touch that begins and ends within one frame stays began, and its end waits in
        // pendingEndPhase until the next frame's update. Otherwise the queries would never see it
        // begin. A move after the begin changes nothing either.
        if (current == kTouchBegan)
            slot.pendingEndPhase = phase;
        else
            current = phase;
    }
}

// Worked out at the first call and cached; later calls do not look at the engine view again.
bool ForceTouchAvailable()
{
    if (!gTracker.forceTouchAvailable)
    {
        const HostView* engineView = HostGetEngineView();
        gTracker.forceTouchAvailable =
            IsSystemVersionAtLeast("9.0") && engineView != nullptr && engineView->GetForceTouchCapability() == 2;
    }
    return *gTracker.forceTouchAvailable;
}

void RecordTouch(const std::shared_ptr<HostTouch>& touch, uint32_t frame)
{
    const HostView* view = touch->GetView();
    // Checked before a slot is taken, so touches on ignored views use none up.
    if (Contains(gTracker.ignoredViews, view))
        return;
    TouchSlot* slot = FindSlot(touch.get(), frame);
    if (slot == nullptr)
    {
        slot = TakeFreeSlot(touch);
        if (slot == nullptr)
        {
            ReportTouchError("Out of free touches!");
            return;
        }
    }
    const int phase = touch->GetPhase();
    if (phase == kTouchBegan)
    {
        // Set before the elapsed time is computed below, so a new touch does not count the time
        // since the slot's previous touch.
        slot->lastTimestamp = float(touch->GetTimestamp());
        ResetSlotForFrame(*slot, phase);
    }
    else if (slot->frameStamp < frame)
        ResetSlotForFrame(*slot, phase);
    else
        MergeEventPhase(*slot, phase);

    const HostView* engineView = HostGetEngineView();
    // Without the engine-coordinates mode, a touch is measured in its own view, whose bounds are
    // then stretched over the whole screen. A touch without a view falls back to the engine view.
    const HostView* conversion =
        Contains(gTracker.engineViewCoordinateViews, view) || view == nullptr ? engineView : view;
    const HostPoint location = touch->LocationInView(conversion);
    const HostPoint previous = touch->PreviousLocationInView(conversion);
    TouchRecord& record = slot->record;
    record.position = ConvertViewPointToScreen(conversion, location);
    // In the view's points, neither scaled nor flipped.
    record.rawPosition = Vector2f(float(location.x), float(location.y));
    const Vector2f before = ConvertViewPointToScreen(conversion, previous);
    // Added up, because several events may arrive in one frame: x going from 10 to 14 and then to
    // 17 gives 4 + 3 = 7, while position keeps only the last value.
    record.deltaPosition.x += record.position.x - before.x;
    record.deltaPosition.y += record.position.y - before.y;
    record.tapCount = touch->GetTapCount();
    const float elapsed = float(touch->GetTimestamp() - double(slot->lastTimestamp));
    // The stored time is a float and the touch's a double, so rounding alone can make the
    // difference slightly negative.
    record.deltaTime += std::max(elapsed, 0.0f);
    slot->lastTimestamp = float(touch->GetTimestamp());
    slot->frameStamp = frame;
    if (ForceTouchAvailable())
    {
        record.pressure = float(touch->GetForce());
        record.maximumPossiblePressure = float(touch->GetMaximumPossibleForce());
    }
    else
        record.pressure = record.maximumPossiblePressure = 1.0f;
    record.deltaTime = std::max(record.deltaTime, 0.0f);
    slot->lastTimestamp = std::max(slot->lastTimestamp, 0.0f);
}

bool IsMemberOf(const HostTouch* touch, const HostTouchSet& touches)
{
    return std::any_of(touches.begin(), touches.end(), [touch](const auto& t) { return t.get() == touch; });
}

// The scripts' touch queries, answered from the published list.
class TrackedTouchSource final : public TouchSource
{
public:
    // The leading :: is needed; without it the member would call itself.
    int GetTouchCount() override { return int(::GetTouchCount()); }
    bool GetTouch(int index, TouchRecord& destination) override
    {
        return index >= 0 && GetTouchByIndex(uint32_t(index), destination);
    }
    bool IsMousePresent() override { return ::IsMousePresent(); }
};

TrackedTouchSource gTrackedTouchSource;
} // namespace

void ProcessTouchEvents(const HostTouchSet& changed, const HostTouchSet& allTouches)
{
    const uint32_t frame = gTracker.touchFrame.load(std::memory_order_relaxed);
    for (const std::shared_ptr<HostTouch>& touch : changed)
    {
        if (touch != nullptr)
            RecordTouch(touch, frame);
    }
    // Runs after the changed touches are recorded and cancels live slots that the host no longer
    // lists. A slot with a pending end is spared: its touch may already have left the set while
    // its phase still reads began.
    for (uint32_t i = 0; i < gTracker.slotCount; ++i)
    {
        TouchSlot& slot = gTracker.slots[i];
        if (IsLive(slot) && slot.pendingEndPhase == 0 && !IsMemberOf(slot.touch.get(), allTouches))
        {
            slot.record.phase = kTouchCanceled;
            ReportTouchError("Stale touch detected!");
        }
    }
}

void UpdateTouchesForFrame()
{
    const uint32_t frame = gTracker.touchFrame.load(std::memory_order_relaxed);
    if (gTracker.slotCount == 0)
        gTracker.publishedCount = 0;
    else
    {
        for (uint32_t i = 0; i < gTracker.slotCount; ++i)
        {
            TouchSlot& slot = gTracker.slots[i];
            // Slots that had an event this frame keep its phase, and finished ones keep theirs
            // until they are published below.
            if (slot.frameStamp >= frame || !IsLive(slot))
                continue;
            // The end held back by MergeEventPhase is due now, one frame after the begin was
            // published.
            if (IsFinished(slot.pendingEndPhase))
            {
                slot.record.phase = slot.pendingEndPhase;
                slot.pendingEndPhase = 0;
            }
            else
                slot.record.phase = kTouchStationary;
            slot.record.deltaPosition = Vector2f(0.0f, 0.0f);
            slot.frameStamp = frame;
        }
        // The list is packed, so an index into it is not a slot number: slots 0 and 2 become
        // entries 0 and 1, and fingerId still tells them apart.
        uint32_t published = 0;
        for (uint32_t i = 0; i < gTracker.slotCount; ++i)
        {
            if (gTracker.slots[i].touch != nullptr)
                gTracker.published[published++] = gTracker.slots[i];
        }
        gTracker.publishedCount = published;
        // Freed only after the copy above, so a finished touch is published exactly once.
        // slotCount then shrinks to the highest occupied slot plus one: of slots 0 to 2, freeing 2
        // gives 2, while freeing only 1 leaves 3.
        uint32_t highest = 0;
        for (uint32_t i = 0; i < gTracker.slotCount; ++i)
        {
            TouchSlot& slot = gTracker.slots[i];
            if (IsFinished(slot.record.phase))
                slot.touch = nullptr;
            if (slot.touch != nullptr)
                highest = i + 1;
        }
        gTracker.slotCount = highest;
    }
    // Advanced after publishing, so that events from here on count towards the next frame.
    gTracker.touchFrame.store(frame + 1, std::memory_order_relaxed);
    UpdateMouseFromTouches();
    HostUpdateJoysticks();
}

uint32_t GetTouchCount()
{
    return gTracker.publishedCount;
}

// Answers false past the end of the list and leaves record untouched.
bool GetTouchByIndex(uint32_t index, TouchRecord& record)
{
    if (index >= gTracker.publishedCount)
        return false;
    record = gTracker.published[index].record;
    return true;
}

// Can be lower than GetTouchCount, which also counts touches published as ended or canceled.
uint32_t GetActiveTouchCount()
{
    uint32_t active = 0;
    for (uint32_t i = 0; i < gTracker.publishedCount; ++i)
        active += IsLive(gTracker.published[i]) ? 1 : 0;
    return active;
}

uint32_t GetTouchFrame()
{
    return gTracker.touchFrame.load(std::memory_order_relaxed);
}

void SetViewTouchMode(const HostView* view, int mode)
{
    // Removing the view first keeps it in at most one list, and only once. A mode other than the
    // two below just clears it.
    ClearViewTouchMode(view);
    if (mode == kViewTouchIgnored)
        gTracker.ignoredViews.push_back(view);
    else if (mode == kViewTouchEngineCoordinates)
        gTracker.engineViewCoordinateViews.push_back(view);
}

void ClearViewTouchMode(const HostView* view)
{
    std::erase(gTracker.ignoredViews, view);
    std::erase(gTracker.engineViewCoordinateViews, view);
}

void StartTouchTracking()
{
    // Frame 1 is newer than the stamp 0 that the reset gives each slot, so the first event in a
    // slot starts it afresh even if it is not a begin.
    gTracker.touchFrame.store(1, std::memory_order_relaxed);
    ResetTouchTracking();
    ClearAccelerationEvents();
    ResetMouseEmulation();
    SetTouchSource(&gTrackedTouchSource);
}

// Leaves the frame number, the view lists and the cached force touch answer as they are.
void ResetTouchTracking()
{
    gTracker.slotCount = 0;
    gTracker.publishedCount = 0;
    for (uint32_t i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = gTracker.slots[i];
        // The finger id is the slot's number, so a later touch in the same slot has the same id.
        slot.record.fingerId = int32_t(i);
        slot.touch = nullptr;
        slot.frameStamp = 0;
        slot.record.phase = kTouchCanceled;
        slot.pendingEndPhase = 0;
    }
}

void ShutdownTouchTracking()
{
    // Unregistered before the state is cleared, the reverse of StartTouchTracking, which registers
    // the source last.
    SetTouchSource(nullptr);
    ResetTouchTracking();
    ClearAccelerationEvents();
    ResetMouseEmulation();
    HostApplication& application = GetSharedApplication();
    if (application.IsGeneratingDeviceOrientationNotifications())
        application.EndGeneratingDeviceOrientationNotifications();
}
