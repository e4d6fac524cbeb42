#pragma once

#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostViews.h"

#include <memory>
#include <vector>

// The phases of a touch, numbered as the system numbers them.
enum HostTouchPhase
{
    kHostTouchBegan = 0,
    kHostTouchMoved = 1,
    kHostTouchStationary = 2,
    kHostTouchEnded = 3,
    kHostTouchCancelled = 4
};

// One finger on the screen, from the event in which it touches down to the
// one in which it lifts. The system keeps the object and changes it with each
// event; whoever holds a reference sees the finger's latest state.
class HostTouch
{
public:
    int GetPhase() const { return m_Phase; }
    // The view the finger landed on; null once that view is gone.
    HostView* GetView() const { return m_View; }
    // Seconds of the backend's clock at the touch's last event.
    double GetTimestamp() const { return m_Timestamp; }
    int GetTapCount() const { return m_TapCount; }
    double GetForce() const { return m_Force; }
    double GetMaximumPossibleForce() const { return m_MaximumPossibleForce; }
    // The location, and the one before the last event, in the view's
    // coordinates; in the window's for a null view.
    HostPoint LocationInView(const HostView* view) const;
    HostPoint PreviousLocationInView(const HostView* view) const;

private:
    friend class HostTouchScreen;
    friend void HostForgetTouchView(const HostView* view);

    int m_Phase = kHostTouchBegan;
    HostView* m_View = nullptr;
    // Window coordinates.
    HostPoint m_Location;
    HostPoint m_PreviousLocation;
    double m_Timestamp = 0.0;
    int m_TapCount = 1;
    double m_Force = 0.0;
    double m_MaximumPossibleForce = 0.0;
};

// The event a touch handler receives: every finger on the screen, those that
// changed included.
struct HostTouchEvent
{
    HostTouchSet allTouches;
};

// The backend's side of the touch screen: fingers it reports, in the key
// window's coordinates, become touches delivered to the views they land on.
// One call is one event with one changed touch.
class HostTouchScreen
{
public:
    // `finger` is the backend's name for a finger. A finger that is down does
    // not begin again, and one that is not down neither moves nor ends. A
    // finger that lands outside every visible view of the key window, or on
    // a view that takes no further finger (its multiple and exclusive touch),
    // is not tracked. The maximum force is 0 on a screen without force measurement.
    void Touch(long finger, int phase, HostPoint location, double timestamp, int tapCount = 1, double force = 0.0,
               double maximumForce = 0.0);
    // Every finger that is down is cancelled.
    void CancelAll(double timestamp);
    size_t GetFingerCount() const { return m_Fingers.size(); }

private:
    bool TakesNewFinger(const HostView& view) const;

    struct Finger
    {
        long name;
        std::shared_ptr<HostTouch> touch;
    };
    std::vector<Finger> m_Fingers;
};

// A view that goes away leaves the touches that landed on it without a view.
void HostForgetTouchView(const HostView* view);
