#pragma once

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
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
    // the engine's order, whose object is named `name`; null when none is.
    template<class T>
    static T* FindInChildren(OrvexEngine::GameObject* root, System::String* name, bool includeInactive)
    {
        if (root == nullptr)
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
};
} // namespace Game
