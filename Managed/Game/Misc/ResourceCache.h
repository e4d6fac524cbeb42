#pragma once

#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Collections.h"

namespace Game
{
// The process-wide cache of prefabs and audio clips by resource path. A path
// that loads nothing is tried again at the next request.
class ResourceCache : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kMissingText = u"Resource missing: ";

    static OrvexEngine::GameObject* LoadPrefab(System::String* path);
    static OrvexEngine::AudioClip* Load(System::String* path);

private:
    static inline System::Collections::Generic::Dictionary<System::String*, OrvexEngine::GameObject*>* s_Prefabs =
        nullptr;
    static inline System::Collections::Generic::Dictionary<System::String*, OrvexEngine::AudioClip*>* s_Clips = nullptr;
};
} // namespace Game
