#pragma once

// The touch tracker: the platform's touch events become a fixed table of
// touch slots, each a finger whose id is its slot's index, and once a frame a
// compact list of the current touches is published with one phase each. The
// scripts' touch queries and the mouse emulation read only the published list.
// Main thread only, except the touch frame number, which the accelerometer's
// queue reads.

#include "Platform/Host/HostTouch.h"
#include "Runtime/Scripting/Values/TouchSource.h"

#include <cstdint>
#include <memory>

// The system's phase numbering, stored as received.
enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4
};

// How touches that land on a view are treated.
enum ViewTouchMode
{
    // Never tracked.
    kViewTouchIgnored = 0,
    // Positioned in the engine view's coordinates.
    kViewTouchEngineCoordinates = 1
};

constexpr uint32_t kTouchSlotCount = 128;

// One tracked finger. Its first fields are the published record.
struct TouchSlot
{
    TouchRecord record;
    // The platform's touch; null while the slot is free.
    std::shared_ptr<HostTouch> touch;
    // The touch frame in which the slot was last updated.
    uint32_t frameStamp = 0;
    // The platform timestamp of the touch's last event, kept in single precision.
    float lastTimestamp = 0.0f;
    // kTouchEnded or kTouchCanceled when the touch finished in the frame it began.
    int32_t pendingEndPhase = 0;
};

// Engine entries of the main view's four touch handlers all come here: the
// changed touches of one event and every touch of it. Phases are read from
// the touches.
void ProcessTouchEvents(const HostTouchSet& changed, const HostTouchSet& allTouches);
// Once before each engine frame: ages the phases, publishes, frees finished
// slots, then updates the emulated mouse and the game controllers.
void UpdateTouchesForFrame();

uint32_t GetTouchCount();
// False, copying nothing, for an index not below the published count.
bool GetTouchByIndex(uint32_t index, TouchRecord& record);
// Published touches that hold a touch and have not finished.
uint32_t GetActiveTouchCount();
uint32_t GetTouchFrame();

// Mode kViewTouchIgnored or kViewTouchEngineCoordinates; any other mode
// takes the view out of both.
void SetViewTouchMode(const HostView* view, int mode);
void ClearViewTouchMode(const HostView* view);

// The graphics start-up begins tracking (the scripts' touch queries then read
// the tracker); the player's clean-up ends it (they read no touches again,
// and the device stops generating orientation notifications).
void StartTouchTracking();
void ResetTouchTracking();
void ShutdownTouchTracking();
