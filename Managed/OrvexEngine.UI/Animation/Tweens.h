#pragma once

// Small time-based interpolations: a colour tween and a float tween, each a
// value that knows its start, target, duration and callback event, and a
// runner that plays one tween at a time as a coroutine on a behaviour.
//
// The tween protocol (TweenValue, ValidTarget, GetIgnoreTimescale,
// GetDuration) is met by the tween types themselves, and the runner, generic
// in the tween type, calls it directly: a virtual base would make the value
// types interfaces to the runtime.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Platform/Moxtar/Coroutine.h"

#include <algorithm>

namespace OrvexEngine::UI
{
class ColorTweenCallback : public Events::ListenerEvent<Color>
{
};

class FloatTweenCallback : public Events::ListenerEvent<float>
{
};

struct ColorTween
{
    enum class ColorTweenMode : int32_t
    {
        All = 0,
        RGB = 1,
        Alpha = 2,
    };

    ColorTweenCallback* m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    ColorTweenMode m_TweenMode;
    float m_Duration;
    bool m_IgnoreTimeScale;

    Color get_startColor() const { return m_StartColor; }
    void set_startColor(Color value) { m_StartColor = value; }
    Color get_targetColor() const { return m_TargetColor; }
    void set_targetColor(Color value) { m_TargetColor = value; }
    ColorTweenMode get_tweenMode() const { return m_TweenMode; }
    void set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    // Nothing without a callback event; the percentage is clamped to 0..1.
    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::ListenerAction<Color>* callback);
    bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
    float GetDuration() const { return m_Duration; }
    bool ValidTarget() const { return m_Target != nullptr; }
};

struct FloatTween
{
    FloatTweenCallback* m_Target;
    float m_StartValue;
    float m_TargetValue;
    float m_Duration;
    bool m_IgnoreTimeScale;

    float get_startValue() const { return m_StartValue; }
    void set_startValue(float value) { m_StartValue = value; }
    float get_targetValue() const { return m_TargetValue; }
    void set_targetValue(float value) { m_TargetValue = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::ListenerAction<float>* callback);
    bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
    float GetDuration() const { return m_Duration; }
    bool ValidTarget() const { return m_Target != nullptr; }
};

// Plays one tween at a time on its container behaviour; a new tween stops
// the running one where it is.
template<class T>
class TweenRunner : public System::Object
{
public:
    static Moxtar::Class* BuildClass()
    {
        Moxtar::ClassBuilder<TweenRunner> builder(kUIAssemblyName, kUINamespace, "TweenRunner`1", false);
        builder.Flags(Moxtar::kClassGenericInstance)
            .template GenericArguments<T>()
            .Field("m_CoroutineContainer", &TweenRunner::m_CoroutineContainer, Moxtar::kFieldPrivate)
            .Field("m_Tween", &TweenRunner::m_Tween, Moxtar::kFieldPrivate)
            .template Constructor<&TweenRunner::_ctor>();
        return builder.Get();
    }
    void _ctor() {}

    // One step per frame until the duration has passed, then the end value.
    static System::Collections::IEnumerator* Start(T tweenInfo)
    {
        if (!tweenInfo.ValidTarget())
            co_return;
        float elapsedTime = 0.0f;
        while (elapsedTime < tweenInfo.GetDuration())
        {
            elapsedTime += tweenInfo.GetIgnoreTimescale() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
            const float percentage = std::clamp(elapsedTime / tweenInfo.GetDuration(), 0.0f, 1.0f);
            tweenInfo.TweenValue(percentage);
            co_yield nullptr;
        }
        tweenInfo.TweenValue(1.0f);
    }

    void Init(MoxtarBehaviour* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

    void StartTween(T info)
    {
        if (!OrvexEngine::Object::op_Implicit(m_CoroutineContainer))
        {
            Debug::LogWarning(Moxtar::NewString("A tween runner cannot start a tween without a coroutine container."));
            return;
        }
        if (m_Tween != nullptr)
        {
            m_CoroutineContainer->StopCoroutine(m_Tween);
            m_Tween = nullptr;
        }
        if (!Moxtar::NotNull(m_CoroutineContainer->get_gameObject())->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = Start(info);
        m_CoroutineContainer->StartCoroutine(m_Tween);
    }

    MoxtarBehaviour* m_CoroutineContainer;
    System::Collections::IEnumerator* m_Tween;
};
} // namespace OrvexEngine::UI
