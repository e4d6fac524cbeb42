// One frame of ten fingers moving on the engine view: every finger's event
// recorded by the touch tracker, then the frame published (with the emulated
// mouse and the controllers it updates). Measured against a memcpy of the
// tracker's 128-entry published list.
#include "Benchmarks/BenchmarkRatios.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Engine/TouchTracking.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostTouch.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Times the way from touch events to a published frame by calling the tracker's entry points
// directly. Touches are first sent through the host's window once, where a collector view lying on
// the engine view picks up the touch objects; the timed loop then feeds those objects to the
// tracker again and again. The managers have to stand before the views are made and tracking
// starts, and they are taken down after the views are gone.
constexpr int kFingers = 10;

// Keeps the touch objects that land on it and hands them on to the engine view.
class Collector final : public HostView
{
public:
    using HostView::HostView;
    // Only the began callback is overridden, so a finger is stored once and its later moves add no
    // second entry.
    void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event) override
    {
        fingers.insert(fingers.end(), touches.begin(), touches.end());
        HostView::TouchesBegan(touches, event);
    }
    HostTouchSet fingers;
};

void TenMovingFingers(benchmark::State& state)
{
    ScopedObject<InputManager> input;
    input->Reset();
    SetManagerPtrInContext(ManagerContext::kInputManager, input.object);
    CreateScreenManager(new ScreenManagerIPhone());
    {
        OrvexView view({0.0, 0.0, 375.0, 667.0}, 2.0);
        // The view's 375 x 667 points at a scale of 2 make 750 x 1334 pixels.
        GetHostScreen()->UpdateSystemScreen(750, 1334, 1);
        HostWindow window({0.0, 0.0, 375.0, 667.0});
        window.AddSubview(&view);
        Collector collector({0.0, 0.0, 375.0, 667.0});
        view.AddSubview(&collector);
        window.MakeKeyAndVisible();
        StartTouchTracking();
        HostTouchScreen screen;
        for (int finger = 0; finger < kFingers; ++finger)
        {
            // The fingers land at x = 0, 30 and so on up to 270, all within the view's width of
            // 375, and each then moves down by 20.
            screen.Touch(finger, kHostTouchBegan, {30.0 * finger, 100.0}, 1.0);
            screen.Touch(finger, kHostTouchMoved, {30.0 * finger, 120.0}, 1.01);
        }
        UpdateTouchesForFrame();
        std::vector<HostTouchSet> changed;
        // A set of its own for each finger makes a frame ten separate calls, each with one changed
        // touch beside the full set of ten.
        for (const auto& touch : collector.fingers)
            changed.push_back({touch});
        for (auto _ : state)
        {
            for (const HostTouchSet& touch : changed)
                ProcessTouchEvents(touch, collector.fingers);
            UpdateTouchesForFrame();
            benchmark::DoNotOptimize(GetTouchCount());
        }
        // The touches end while the tracker and the views still exist. The key window is cleared
        // before the window itself leaves scope.
        screen.CancelAll(2.0);
        ShutdownTouchTracking();
        GetSharedApplication().SetKeyWindow(nullptr);
    }
    ReleaseScreenManager();
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}

void MemcpyPublishedList(benchmark::State& state)
{
    std::vector<unsigned char> from(sizeof(TouchSlot) * kTouchSlotCount, 1);
    std::vector<unsigned char> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterPlayerInput});
    benchmark::RegisterBenchmark("MemcpyPublishedList", MemcpyPublishedList);
    benchmark::RegisterBenchmark("TenMovingFingers", TenMovingFingers);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"TenMovingFingers", "MemcpyPublishedList"}});
}
