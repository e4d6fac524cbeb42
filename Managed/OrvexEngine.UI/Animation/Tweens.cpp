/*
 * Computes the in-between value of a colour or float tween and passes it to the listeners of the
 * tween's callback event. The runner template calls TweenValue on every step with the share of the
 * duration that has passed, then once more with 1. The event is created when the first listener is
 * added, so a tween without listeners has a null target, fails ValidTarget and does nothing.
 */
#include "Managed/OrvexEngine.UI/Animation/Tweens.h"

namespace OrvexEngine::UI
{
namespace
{
// Linear and unclamped, so both callers clamp the percentage first. From 10 to 20 at 0.25 it gives
// 10 + 10 * 0.25 = 12.5.
float Interpolate(float start, float target, float percentage)
{
    return start + (target - start) * percentage;
}

const auto s_ColorTweenMode =
    Moxtar::ClassBuilder<ColorTween::ColorTweenMode>(kUIAssemblyName, kUINamespace, "ColorTweenMode")
        .DeclaredIn<ColorTween>();
const auto s_ColorTweenCallback =
    Moxtar::ClassBuilder<ColorTweenCallback>(kUIAssemblyName, kUINamespace, "ColorTweenCallback")
        .Parent<Events::ListenerEvent<Color>>()
        .DeclaredIn<ColorTween>();
const auto s_ColorTween = Moxtar::ClassBuilder<ColorTween>(kUIAssemblyName, kUINamespace, "ColorTween")
                              .Field("m_Target", &ColorTween::m_Target, Moxtar::kFieldPrivate)
                              .Field("m_StartColor", &ColorTween::m_StartColor, Moxtar::kFieldPrivate)
                              .Field("m_TargetColor", &ColorTween::m_TargetColor, Moxtar::kFieldPrivate)
                              .Field("m_TweenMode", &ColorTween::m_TweenMode, Moxtar::kFieldPrivate)
                              .Field("m_Duration", &ColorTween::m_Duration, Moxtar::kFieldPrivate)
                              .Field("m_IgnoreTimeScale", &ColorTween::m_IgnoreTimeScale, Moxtar::kFieldPrivate);
const auto s_FloatTweenCallback =
    Moxtar::ClassBuilder<FloatTweenCallback>(kUIAssemblyName, kUINamespace, "FloatTweenCallback")
        .Parent<Events::ListenerEvent<float>>()
        .DeclaredIn<FloatTween>();
const auto s_FloatTween = Moxtar::ClassBuilder<FloatTween>(kUIAssemblyName, kUINamespace, "FloatTween")
                              .Field("m_Target", &FloatTween::m_Target, Moxtar::kFieldPrivate)
                              .Field("m_StartValue", &FloatTween::m_StartValue, Moxtar::kFieldPrivate)
                              .Field("m_TargetValue", &FloatTween::m_TargetValue, Moxtar::kFieldPrivate)
                              .Field("m_Duration", &FloatTween::m_Duration, Moxtar::kFieldPrivate)
                              .Field("m_IgnoreTimeScale", &FloatTween::m_IgnoreTimeScale, Moxtar::kFieldPrivate);
} // namespace

void ColorTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    const float p = std::clamp(floatPercentage, 0.0f, 1.0f);
    Color color{Interpolate(m_StartColor.r, m_TargetColor.r, p), Interpolate(m_StartColor.g, m_TargetColor.g, p),
                Interpolate(m_StartColor.b, m_TargetColor.b, p), Interpolate(m_StartColor.a, m_TargetColor.a, p)};
    // All four channels are interpolated by now; the mode puts the start value back into those it
    // must leave alone. An RGB tween from alpha 1 to a target alpha of 0 therefore reports alpha 1
    // to the end, while All passes both tests unchanged.
    if (m_TweenMode == ColorTweenMode::RGB)
        color.a = m_StartColor.a;
    else if (m_TweenMode == ColorTweenMode::Alpha)
    {
        color.r = m_StartColor.r;
        color.g = m_StartColor.g;
        color.b = m_StartColor.b;
    }
    m_Target->Invoke(color);
}

// Add a listener before handing the tween to a runner: the runner takes the struct by value, and a
// copy made while the target is null stays without a callback. Copies made later share the one
// event through the pointer.
void ColorTween::AddOnChangedCallback(Events::ListenerAction<Color>* callback)
{
    if (m_Target == nullptr)
        m_Target = Moxtar::New<ColorTweenCallback>();
    m_Target->AddListener(callback);
}

void FloatTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    m_Target->Invoke(Interpolate(m_StartValue, m_TargetValue, std::clamp(floatPercentage, 0.0f, 1.0f)));
}

void FloatTween::AddOnChangedCallback(Events::ListenerAction<float>* callback)
{
    if (m_Target == nullptr)
        m_Target = Moxtar::New<FloatTweenCallback>();
    m_Target->AddListener(callback);
}
} // namespace OrvexEngine::UI
