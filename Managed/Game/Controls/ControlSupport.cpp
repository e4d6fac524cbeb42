/*
 * Helpers that rows and panels call to redraw the hub, show a timed task, offer a reward, and
 * fetch icons or play sounds. They keep no state of their own and reach the game through its
 * singletons and tables.
 */
#include "Managed/Game/Controls/ControlSupport.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/TextMessageBox.h"

namespace Game
{
void RefreshHub()
{
    // Without a live hub the request is dropped, so callers need no check.
    if (SceneMain* hub = SceneMain::get_Instance(); OrvexEngine::Object::op_Implicit(hub))
        hub->Refresh();
}

bool ShowTaskProgress(int64_t startTime, int64_t duration, OrvexEngine::UI::Image* bar, OrvexEngine::UI::Text* timeText)
{
    constexpr double kTicksPerSecond = double(System::DateTime::kTicksPerSecond);
    const int64_t now = NowInTicks();
    // Start and duration are in seconds, the clock in ticks. A 200-second task begun 50 seconds
    // ago gives 0.25.
    const double progress = (double(now) - double(startTime) * kTicksPerSecond) / (double(duration) * kTicksPerSecond);
    if (progress > 1.0)
        return false;
    Moxtar::NotNull(bar)->set_fillAmount(float(progress));
    // The clock is cut to whole seconds before subtracting; that same task has 150 left.
    const int64_t left = duration + startTime - now / System::DateTime::kTicksPerSecond;
    Moxtar::NotNull(timeText)->set_text(GenericHelper::FormatDuration(left < 0 ? 0 : left, true));
    return true;
}

void OfferReward(int64_t offerTime, AdManager::RequestKind reward, ADVideoWindow::OfferType offer,
                 const char16_t* title, const char16_t* text)
{
    if (GenericHelper::NowInSeconds() < offerTime)
        TextMessageBox::Show(Moxtar::NewString(title), Moxtar::NewString(text), true, nullptr);
    else
        ADVideoWindow::get_Instance()->Show(reward, offer);
}

OrvexEngine::Sprite* ItemIcon(int32_t itemId)
{
    // The id has to exist in the items table, since the entry is dereferenced for its icon name.
    return ResManager::Load<OrvexEngine::Sprite>(Moxtar::NotNull(FindById(Tables()->items, itemId))->iconName);
}

void PlayGameSound(GameAssets::SoundClip clip)
{
    SoundPlayer2D::get_Instance()->PlaySound(ResourceCache::Load((*GameAssets::get_SoundClips())[clip]), 0.0f);
}
} // namespace Game
