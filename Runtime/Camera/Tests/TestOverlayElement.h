/*
 * Stands in for a GUI element in layer tests: it reports whatever rectangle the test gave it and,
 * when drawn, keeps the camera rectangle and the device's sRGB write state for later checks.
 */
#pragma once

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include <vector>

// A GUI element with a settable screen rectangle that logs its draws.
class TestOverlayElement final : public OverlayElement
{
public:
    static constexpr int kClassID = 298;
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "TestOverlayElement";
    static constexpr bool kIsAbstract = false;

    explicit TestOverlayElement(MemoryLabel label) : OverlayElement(label) {}
    int GetClassID() const override { return kClassID; }

    void RenderElement(const Rectf& cameraRect) override
    {
        if (drawLog != nullptr)
            drawLog->push_back(this);
        drawnRect = cameraRect;
        sRGBWriteWhenDrawn = GetGfxDevice().GetSRGBWrite();
    }
    Rectf GetScreenRect(const Rectf&) override { return screenRect; }

    Rectf screenRect;
    // Optional and not owned. Elements that share one log leave their draw order in it.
    std::vector<TestOverlayElement*>* drawLog = nullptr;
    Rectf drawnRect;
    bool sRGBWriteWhenDrawn = true;
};
