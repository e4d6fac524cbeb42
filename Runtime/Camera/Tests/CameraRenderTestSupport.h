/*
 * Gives camera tests a recording device and one shared event log. Camera messages and script
 * events both end in Log, which appends a line and then calls onEvent, so a test can change
 * cameras in the middle of a render. Message handlers are plain static functions, so they find the
 * running fixture through a static pointer that SetUp sets and TearDown clears.
 */
#pragma once

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <functional>
#include <string>
#include <vector>

// A recording null device that also keeps the colour of each clear.
class ClearColorDevice final : public NullGfxDevice
{
public:
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // The four components are copied, as the array belongs to the caller. The base call then
        // records the clear as usual.
        clearColors.push_back(ColorRGBAf(color[0], color[1], color[2], color[3]));
        NullGfxDevice::Clear(clearFlags, color, depth, stencil);
    }

    std::vector<ColorRGBAf> clearColors;
};

// Cameras rendered on a recording device. Every camera message and script
// event is logged as "<event> <depth>", and a test may act on one through
// onEvent (for instance to disable the camera).
class CameraRenderTest : public CameraTest, private CameraScriptEvents
{
protected:
    // The pointer, device and script events are in place before the base SetUp runs, so whatever
    // that triggers already reaches this fixture.
    void SetUp() override
    {
        s_Current = this;
        m_SavedCaps = GetGraphicsCaps();
        m_Device.SetRecording(true);
        SetGfxDevice(&m_Device);
        m_SavedEvents = GetCameraScriptEvents();
        SetCameraScriptEvents(this);
        CameraTest::SetUp();
    }

    void TearDown() override
    {
        // The base goes first, while the device and the log can still take calls from cameras
        // being torn down.
        CameraTest::TearDown();
        SetCameraScriptEvents(m_SavedEvents);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        s_Current = nullptr;
    }

    void RegisterTestMessageHandlers() override
    {
        RegisterMessageHandler(Camera::kClassID, kOnPreCull, &OnMessage, 0);
        RegisterMessageHandler(Camera::kClassID, kOnPreRender, &OnMessage, 0);
        RegisterMessageHandler(Camera::kClassID, kOnPostRender, &OnMessage, 0);
    }

    // The events of this name, as "<event> <depth>".
    std::vector<std::string> EventsNamed(const std::string& name) const
    {
        std::vector<std::string> matching;
        for (const std::string& event : events)
        {
            // The added space keeps a name from matching a longer one that starts the same way.
            if (event.starts_with(name + " "))
                matching.push_back(event);
        }
        return matching;
    }

    // The clear flags the device received, in order.
    std::vector<int64_t> RecordedClears() const
    {
        std::vector<int64_t> clears;
        for (const NullGfxDevice::RecordedCall& call : m_Device.GetRecordedCalls())
        {
            if (std::string(call.operation) == "Clear")
                clears.push_back(call.value);
        }
        return clears;
    }

    // Renders one camera directly, without the manager's lists. The record filled by Cull is what
    // Render draws from, so the order is fixed.
    static void CullAndRender(Camera& camera, uint32_t flags = kRenderSetViewport)
    {
        CameraCullRecord results;
        camera.Cull(results);
        camera.Render(results, flags);
    }

    ClearColorDevice m_Device;
    std::vector<std::string> events;
    std::function<void(const std::string& event, Camera& camera)> onEvent;

private:
    void Fire(CameraScriptEvent event, Component& camera) override
    {
        // Indexed by the event's value, so the names must stay in the order of the enum.
        static const char* const kNames[] = {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"};
        Log(kNames[event], static_cast<Camera&>(camera));
    }

    static void OnMessage(Object* receiver, int messageIndex, MessageData&)
    {
        const char* name = GetMessageHandlerRegistry().GetMessageName(messageIndex);
        s_Current->Log(name, *static_cast<Camera*>(receiver));
    }

    void Log(const std::string& name, Camera& camera)
    {
        // The depth is cut to a whole number, so 1.5 logs as "1"; use whole depths to tell cameras
        // apart. The line is written before onEvent runs, since the action may destroy the camera.
        events.push_back(name + " " + std::to_string(int(camera.GetDepth())));
        if (onEvent)
            onEvent(name, camera);
    }

    static inline CameraRenderTest* s_Current = nullptr;
    GraphicsCaps m_SavedCaps;
    CameraScriptEvents* m_SavedEvents = nullptr;
};
