#pragma once

// The waiting popup shown while a rewarded video or a share is under way; at
// most one at a time.

#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
class WndMessage : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/WndMessage";
    // The popup's object when its prefab is missing: the popup then comes
    // and goes without being seen.
    static constexpr const char16_t* kObjectName = u"WndMessage";
    static constexpr const char16_t* kShownText = u"Waiting popup shown";

    // The live popup, made first when there is none.
    static WndMessage* Show();
    // Destroys the live popup, if any.
    static void Hide();
    static WndMessage* get_Instance() { return s_Instance; }

private:
    static inline WndMessage* s_Instance = nullptr;
};
} // namespace Game
