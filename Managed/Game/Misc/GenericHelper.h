#pragma once

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/ParticleSystem.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/LayerMask.h"
#include "Platform/Moxtar/Array.h"

namespace Game
{
// Helpers that the model and the screens share.
class GenericHelper : public System::Object
{
public:
    // The component of type T on the component's game object, added when there is none.
    template<class T>
    static T* GetOrAddComponent(OrvexEngine::Component* component)
    {
        OrvexEngine::GameObject* gameObject = Moxtar::NotNull(component)->get_gameObject();
        T* found = Moxtar::NotNull(gameObject)->GetComponent<T>();
        return found != nullptr ? found : gameObject->AddComponent<T>();
    }

    // The component of type T on the first of root and its descendants, in
    // the engine's order, whose object is named `name`; null when none is,
    // and when the root is none (a destroyed root counts as none).
    template<class T>
    static T* FindInChildren(OrvexEngine::GameObject* root, System::String* name, bool includeInactive)
    {
        if (OrvexEngine::Object::op_Equality(root, nullptr))
            return nullptr;
        auto* transforms = System::Collections::Generic::List<OrvexEngine::Transform*>::New();
        root->GetComponentsInChildren<OrvexEngine::Transform>(includeInactive, transforms);
        for (OrvexEngine::Transform* transform : *transforms)
        {
            if (!System::String::Equals(transform->get_name(), name))
                continue;
            if (T* component = transform->GetComponent<T>())
                return component;
        }
        return nullptr;
    }

    // The value at `level` of a levelled value: base × growth^(level − 1), the
    // power and product in double precision, the result rounded to single.
    static double GrowthValue(int32_t level, float base, float growth);
    // The first key of the map in its enumeration order (the order of the
    // JSON text) and its value; (0, 0) for an empty map.
    static Moxtar::Array<int32_t>* FirstPair(IntMap* map);
    // Ticks of 100 ns as whole seconds, truncated toward zero.
    static int64_t TicksToSeconds(int64_t ticks);
    // The local clock's time in whole seconds, the model's time.
    static int64_t NowInSeconds();

    static constexpr const char16_t* kHoursFormat = u"{0:D2}:{1:D2}:{2:D2}";
    static constexpr const char16_t* kMinutesFormat = u"{0:D2}:{1:D2}";
    // Device generations of tablets, the unknown tablet included.
    static constexpr int32_t kTabletGenerations[] = {7, 10, 12, 15, 16, 19, 20, 23, 24, 27, 28, 10002};

    // The first object named `name` among root and its descendants, in the
    // engine's depth-first order; null when there is none.
    static OrvexEngine::GameObject* FindChild(OrvexEngine::GameObject* root, System::String* name,
                                              bool includeInactive);
    // A copy of the prefab under `parent`, the prefab's position becoming
    // the offset from the parent; drawn first among its siblings when asked.
    static OrvexEngine::GameObject* InstantiateUnder(OrvexEngine::Transform* parent, OrvexEngine::GameObject* prefab,
                                                     bool firstSibling);
    static void SetParticlesPlaying(Moxtar::Array<OrvexEngine::ParticleSystem*>* systems, bool play);
    static OrvexEngine::LayerMask LayerMaskFromName(System::String* layerName);
    // Zero and negative durations show as zero hours, minutes and seconds.
    static System::String* FormatDuration(int64_t seconds, bool withHours);
    static int64_t SecondsToTicks(int64_t seconds);
    // The integer after the first `separator`, or the whole text without one.
    static int32_t ParseIntAfter(System::String* text, char16_t separator);
    // 2 on tablets, 1 on every other device.
    static int32_t DeviceClass();
};

// Keeps an object turned as its target, once a frame.
class LookAtCamera : public OrvexEngine::MoxtarBehaviour
{
public:
    static LookAtCamera* Attach(OrvexEngine::GameObject* gameObject, OrvexEngine::Transform* target);
    void Start();
    void LateUpdate();

    OrvexEngine::Transform* cachedTransform;
    OrvexEngine::Transform* target;
};

// Keeps its game object alive across scene loads.
class KeepAcrossScenes : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor() { keep = true; }
    void Awake();

    // Nothing reads it.
    bool keep;
};
} // namespace Game
