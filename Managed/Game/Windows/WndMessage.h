#pragma once

// The waiting popup shown while a rewarded video or a share is under way; at
// most one at a time.

#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
// Stand-in: the popup's object and instance; its prefab and log line come
// with the shared game UI.
class WndMessage : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kObjectName = u"WndMessage";

    // The popup, made when there is no live one.
    static WndMessage* Show();
    // Destroys the live popup, if any.
    static void Hide();
    static WndMessage* get_Instance() { return s_Instance; }

private:
    static inline WndMessage* s_Instance = nullptr;
};
} // namespace Game
