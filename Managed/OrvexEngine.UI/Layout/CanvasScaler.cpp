/*
 * Computes a root canvas's scale factor and reference pixels per unit from the settings and the
 * screen. OnEnable finds the canvas and applies the scaling once; Update repeats it, so a changed
 * setting or screen size is picked up at the next Update without the setters doing anything.
 * ApplyScaling picks one of the Apply methods, and these send their results through the two Write
 * methods, which compare them with the last values written. OnDisable uses the same path to put
 * the defaults back.
 */
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"

#include "Managed/OrvexEngine.UI/Layout/RequiredComponent.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine.UI/Utility/FieldRange.h"
#include "Managed/OrvexEngine.UI/Utility/FieldTooltip.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/Values/Screen.h"

namespace OrvexEngine::UI
{
namespace
{
using Scaler = CanvasScaler;

template<class E>
Moxtar::ClassBuilder<E> ScalerEnum(const char* name)
{
    return Moxtar::ClassBuilder<E>(kUIAssemblyName, kUINamespace, name).template DeclaredIn<Scaler>();
}

const auto s_ScaleMode = ScalerEnum<Scaler::ScaleMode>("ScaleMode");
const auto s_ScreenMatchMode = ScalerEnum<Scaler::ScreenMatchMode>("ScreenMatchMode");
const auto s_Unit = ScalerEnum<Scaler::Unit>("Unit");
// m_Canvas and the two m_Last fields carry no SerializeField because they are working state, set
// while the component runs, and not settings.
const auto s_CanvasScaler =
    Moxtar::ClassBuilder<Scaler>(kUIAssemblyName, kUINamespace, "CanvasScaler")
        .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Canvas Scaler">)
        .Attribute<RequiresComponentAttribute>(&RequireComponent<Canvas>)
        .Parent<EventSystems::UIBehaviour>()
        .Field("m_UiScaleMode", &Scaler::m_UiScaleMode, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"Determines how UI elements in the Canvas are scaled.">)
        .Field("m_ReferencePixelsPerUnit", &Scaler::m_ReferencePixelsPerUnit, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<"If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover "
                             "one unit in the UI.">)
        .Field("m_ScaleFactor", &Scaler::m_ScaleFactor, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"Scales all UI elements in the Canvas by this factor.">)
        .Field("m_ReferenceResolution", &Scaler::m_ReferenceResolution, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<"The resolution the UI layout is designed for. If the screen resolution is larger, the UI "
                             "will be scaled up, and if it's smaller, the UI will be scaled down. This is done in "
                             "accordance with the Screen Match Mode.">)
        .Field("m_ScreenMatchMode", &Scaler::m_ScreenMatchMode, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<"A mode used to scale the canvas area if the aspect ratio of the current resolution "
                             "doesn't fit the reference resolution.">)
        .Field("m_MatchWidthOrHeight", &Scaler::m_MatchWidthOrHeight, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 1>)
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<
                "Determines if the scaling is using the width or height as reference, or a mix in between.">)
        .Field("m_PhysicalUnit", &Scaler::m_PhysicalUnit, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"The physical unit to specify positions and sizes in.">)
        .Field("m_FallbackScreenDPI", &Scaler::m_FallbackScreenDPI, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(&NewFieldTooltip<"The DPI to assume if the screen DPI is not known.">)
        .Field("m_DefaultSpriteDPI", &Scaler::m_DefaultSpriteDPI, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<"The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that "
                             "matches the 'Reference Pixels Per Unit' setting.">)
        .Field("m_DynamicPixelsPerUnit", &Scaler::m_DynamicPixelsPerUnit, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldTooltipAttribute>(
            &NewFieldTooltip<
                "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.">)
        .Field("m_Canvas", &Scaler::m_Canvas, Moxtar::kFieldPrivate)
        .Field("m_LastScaleFactor", &Scaler::m_LastScaleFactor, Moxtar::kFieldPrivate)
        .Field("m_LastReferencePixelsPerUnit", &Scaler::m_LastReferencePixelsPerUnit, Moxtar::kFieldPrivate)
        .Constructor<&Scaler::_ctor>()
        .Method<&Scaler::Update>("Update");

// Log and Pow have to use the same base; which base it is does not change the resulting scale,
// because the two cancel out.
constexpr float kLogBase = 2.0f;
constexpr int32_t kWorldSpaceRenderMode = 2;
constexpr float kDefaultScaleFactor = 1.0f;
constexpr float kDefaultReferencePixelsPerUnit = 100.0f;

// Used as a divisor for the dots per inch, so no case may return 0. An unknown unit counts as
// inches.
float UnitsPerInch(Scaler::Unit unit)
{
    switch (unit)
    {
    case Scaler::Unit::Centimeters: return 2.54f;
    case Scaler::Unit::Millimeters: return 25.4f;
    case Scaler::Unit::Inches: return 1.0f;
    case Scaler::Unit::Points: return 72.0f;
    case Scaler::Unit::Picas: return 6.0f;
    default: return 1.0f;
    }
}
} // namespace

void CanvasScaler::_ctor()
{
    m_ReferencePixelsPerUnit = kDefaultReferencePixelsPerUnit;
    m_ScaleFactor = kDefaultScaleFactor;
    m_ReferenceResolution = Vector2{800.0f, 600.0f};
    m_PhysicalUnit = Unit::Points;
    m_FallbackScreenDPI = 96.0f;
    m_DefaultSpriteDPI = 96.0f;
    m_DynamicPixelsPerUnit = 1.0f;
    // The last values begin at the defaults, as if they had been written already. A first result
    // of 1 or 100 therefore does not touch the canvas.
    m_LastScaleFactor = kDefaultScaleFactor;
    m_LastReferencePixelsPerUnit = kDefaultReferencePixelsPerUnit;
}

void CanvasScaler::OnEnable()
{
    UIBehaviour::OnEnable();
    // Must come before ApplyScaling, which does nothing without a canvas.
    m_Canvas = GetComponent<Canvas>();
    ApplyScaling();
}

// Going through the Write methods also resets the last values, so enabling the component again
// sees a difference and writes its settings anew. If nothing but defaults was ever written, the
// canvas is not touched.
void CanvasScaler::OnDisable()
{
    WriteScaleFactor(kDefaultScaleFactor);
    WriteReferencePixelsPerUnit(kDefaultReferencePixelsPerUnit);
    UIBehaviour::OnDisable();
}

void CanvasScaler::ApplyScaling()
{
    // A nested canvas is left alone; only the root is scaled.
    if (!Object::op_Implicit(m_Canvas) || !m_Canvas->get_isRootCanvas())
        return;
    // Tested before the scale mode, which therefore has no effect on a world space canvas.
    if (m_Canvas->get_renderMode() == kWorldSpaceRenderMode)
    {
        ApplyWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
    case ScaleMode::ConstantPixelSize: ApplyConstantPixelSize(); break;
    case ScaleMode::ScaleWithScreenSize: ApplyScaleWithScreenSize(); break;
    case ScaleMode::ConstantPhysicalSize: ApplyConstantPhysicalSize(); break;
    default: break;
    }
}

void CanvasScaler::ApplyWorldCanvas()
{
    // The dynamic pixels per unit take the place of the scale factor here; m_ScaleFactor is not
    // used.
    WriteScaleFactor(m_DynamicPixelsPerUnit);
    WriteReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyConstantPixelSize()
{
    WriteScaleFactor(m_ScaleFactor);
    WriteReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

// A reference resolution with a zero side has no scale to give (every mode
// divides by it), so the scale factor stays as it was.
void CanvasScaler::ApplyScaleWithScreenSize()
{
    const Vector2 screenSize{float(Screen::get_width()), float(Screen::get_height())};
    if (m_ReferenceResolution.x != 0.0f && m_ReferenceResolution.y != 0.0f)
    {
        float scaleFactor = 0.0f;
        switch (m_ScreenMatchMode)
        {
        case ScreenMatchMode::MatchWidthOrHeight:
        {
            // In log space, so that the weighted mean of the two ratios is
            // geometric: 2x wide and 0.5x high at 0.5 gives 1.
            const float logWidth = Mathf::Log(screenSize.x / m_ReferenceResolution.x, kLogBase);
            const float logHeight = Mathf::Log(screenSize.y / m_ReferenceResolution.y, kLogBase);
            // A weight of 0 follows the width alone and 1 the height alone. For a 1600x600 screen
            // against 800x600 the logs are 1 and 0; a weight of 0.5 gives 0.5, and 2 to that power
            // is about 1.41.
            const float logWeighted = Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
            scaleFactor = Mathf::Pow(kLogBase, logWeighted);
            break;
        }
        case ScreenMatchMode::Expand:
            // The smaller ratio keeps the whole reference area on screen: 1600x600 against 800x600
            // has ratios 2 and 1, so the scale is 1 and the canvas becomes wider than the
            // reference.
            scaleFactor = Mathf::Min(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        case ScreenMatchMode::Shrink:
            // The larger ratio never lets the canvas exceed the reference on either side: with the
            // same ratios 2 and 1 the scale is 2, and the canvas measures 800x300 units.
            scaleFactor = Mathf::Max(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        default: break;
        }
        WriteScaleFactor(scaleFactor);
    }
    // Outside the zero check, because this value does not depend on the reference resolution.
    WriteReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyConstantPhysicalSize()
{
    const float screenDpi = Screen::get_dpi();
    // A reported 0 means that the screen's density is not known.
    const float dpi = screenDpi == 0.0f ? m_FallbackScreenDPI : screenDpi;
    const float unitsPerInch = UnitsPerInch(m_PhysicalUnit);
    // Gives the pixels that one unit covers: 96 dots per inch in points is 96 / 72, about 1.33.
    WriteScaleFactor(dpi / unitsPerInch);
    // The unit cancels out between the two results, so changing it leaves the size of sprites
    // alone. With the defaults this is 100 * 72 / 96 = 75, and 75 * 1.33 gives 100 again at 96
    // dots per inch.
    WriteReferencePixelsPerUnit(m_ReferencePixelsPerUnit * unitsPerInch / m_DefaultSpriteDPI);
}

void CanvasScaler::WriteScaleFactor(float scaleFactor)
{
    // Exact comparison is enough, since unchanged inputs give the same float on each Update. The
    // comparison is with this component's own last write, so a value set on the canvas by other
    // code goes unnoticed.
    if (scaleFactor == m_LastScaleFactor)
        return;
    // The canvas is required only when there is something to write. The last value is stored after
    // the canvas has taken it, so it stands for what was really written.
    Moxtar::NotNull(m_Canvas)->set_scaleFactor(scaleFactor);
    m_LastScaleFactor = scaleFactor;
}

void CanvasScaler::WriteReferencePixelsPerUnit(float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == m_LastReferencePixelsPerUnit)
        return;
    Moxtar::NotNull(m_Canvas)->set_referencePixelsPerUnit(referencePixelsPerUnit);
    m_LastReferencePixelsPerUnit = referencePixelsPerUnit;
}
} // namespace OrvexEngine::UI
