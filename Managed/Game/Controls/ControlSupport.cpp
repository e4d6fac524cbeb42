#include "Managed/Game/Controls/ControlSupport.h"

#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Sound/SoundPlayer.h"

namespace Game
{
void RefreshHub()
{
    if (SceneMain* hub = SceneMain::get_Instance(); OrvexEngine::Object::op_Implicit(hub))
        hub->Refresh();
}

void PlayGameSound(GameAssets::SoundClip clip)
{
    SoundPlayer2D::get_Instance()->PlaySound(ResourceCache::Load((*GameAssets::get_SoundClips())[clip]), 0.0f);
}
} // namespace Game
