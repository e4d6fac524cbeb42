#pragma once

// Sets the scale factor and reference pixels per unit of a root canvas every
// frame: a constant pixel scale, scaled with the screen against a reference
// resolution, or a constant physical size from the screen's dots per inch.

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine/Canvas.h"

namespace OrvexEngine::UI
{
class CanvasScaler : public EventSystems::UIBehaviour
{
public:
    enum class ScaleMode : int32_t
    {
        ConstantPixelSize = 0,
        ScaleWithScreenSize = 1,
        ConstantPhysicalSize = 2,
    };
    enum class ScreenMatchMode : int32_t
    {
        MatchWidthOrHeight = 0,
        Expand = 1,
        Shrink = 2,
    };
    enum class Unit : int32_t
    {
        Centimeters = 0,
        Millimeters = 1,
        Inches = 2,
        Points = 3,
        Picas = 4,
    };

    void _ctor();

    ScaleMode get_uiScaleMode() { return m_UiScaleMode; }
    void set_uiScaleMode(ScaleMode value) { m_UiScaleMode = value; }
    float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
    float get_scaleFactor() { return m_ScaleFactor; }
    void set_scaleFactor(float value) { m_ScaleFactor = value; }
    Vector2 get_referenceResolution() { return m_ReferenceResolution; }
    void set_referenceResolution(Vector2 value) { m_ReferenceResolution = value; }
    ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
    float get_matchWidthOrHeight() { return m_MatchWidthOrHeight; }
    void set_matchWidthOrHeight(float value) { m_MatchWidthOrHeight = value; }
    Unit get_physicalUnit() { return m_PhysicalUnit; }
    void set_physicalUnit(Unit value) { m_PhysicalUnit = value; }
    float get_fallbackScreenDPI() { return m_FallbackScreenDPI; }
    void set_fallbackScreenDPI(float value) { m_FallbackScreenDPI = value; }
    float get_defaultSpriteDPI() { return m_DefaultSpriteDPI; }
    void set_defaultSpriteDPI(float value) { m_DefaultSpriteDPI = value; }
    float get_dynamicPixelsPerUnit() { return m_DynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() { ApplyScaling(); }

    virtual void ApplyScaling();
    virtual void ApplyWorldCanvas();
    virtual void ApplyConstantPixelSize();
    virtual void ApplyScaleWithScreenSize();
    virtual void ApplyConstantPhysicalSize();
    // The canvas is written only when the value changed since the last write:
    // a new scale factor makes it lay out and rebuild its contents.
    void WriteScaleFactor(float scaleFactor);
    void WriteReferencePixelsPerUnit(float referencePixelsPerUnit);

    ScaleMode m_UiScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_ScaleFactor;
    Vector2 m_ReferenceResolution;
    ScreenMatchMode m_ScreenMatchMode;
    float m_MatchWidthOrHeight;
    Unit m_PhysicalUnit;
    float m_FallbackScreenDPI;
    float m_DefaultSpriteDPI;
    float m_DynamicPixelsPerUnit;
    Canvas* m_Canvas;
    float m_LastScaleFactor;
    float m_LastReferencePixelsPerUnit;
};
} // namespace OrvexEngine::UI
