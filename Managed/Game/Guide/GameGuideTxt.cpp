/*
 * Runs the first-play tutorial as a small state machine whose position is the stage and step of
 * the player's guide record. StartTutorial prepares the interface, then UpdateTutorial is called
 * once a frame and answers whether the tutorial or a tip owns that frame. Within the introduction,
 * IntroStep moves on by timers, while closing the lesson box moves it through a callback.
 * OnNarrativeFinished and OnFinalMessageClosed carry the later stages, and the last one saves. The
 * timer, line index and sound flag live on the component, not in the record.
 */
#include "Managed/Game/Guide/GameGuideTxt.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
using OrvexEngine::GameObject;

namespace
{
// Sounds of the resource manager's sound folder.
constexpr const char16_t* kLessonSound = u"GuideC";
constexpr const char16_t* kMessageSound = u"GuideD";

SceneHandbill* Street()
{
    return Moxtar::NotNull(SceneHandbill::get_Instance());
}

SceneMain* Hub()
{
    return Moxtar::NotNull(SceneMain::get_Instance());
}

// Fetched afresh on each call instead of being kept, so a replaced player object is not written
// through an old pointer.
GuideProgress* Progress()
{
    return Moxtar::NotNull(CurrentPlayer()->guide);
}

OrvexEngine::AudioClip* CachedClip(int32_t clip)
{
    return ResourceCache::Load((*GameAssets::get_SoundClips())[clip]);
}

void PlayNamedSound(const char16_t* name)
{
    SoundPlayer2D::get_Instance()->PlaySound(ResManager::LoadSound(Moxtar::NewString(name)), 0.0f);
}

// The texts of the introduction's lines, in table order.
List<GuideText*>* IntroductionLines()
{
    // Table order matters, because ShowLines uses lineIndex as a position in this list. The list
    // is rebuilt on each call, which ShowLines limits to the frames where its timer has run out.
    auto* lines = List<GuideText*>::New();
    for (GuideText* line : *Moxtar::NotNull(Tables()->guideTexts))
        if (line->stage == GameGuideTxt::kIntroductionGroup)
            lines->Add(line);
    return lines;
}
} // namespace

void GameGuideTxt::StartTutorial()
{
    GuideProgress* guide = Progress();
    // Tested before the interface is created, so a player who is done never loads it.
    if (guide->IsFinished())
        return;
    // This method runs on each enter of the street; the flag keeps a second enter from creating
    // another copy of the interface.
    if (!uiLoaded)
    {
        uiLoaded = true;
        guideRoot = UILoader::CreateUI(Moxtar::NewString(kPrefabPath));
        BindChildren();
        // The template only serves as the source of copies, so it stays hidden itself.
        Moxtar::NotNull(lineTemplate)->get_gameObject()->SetActive(false);
    }
    if (guide->stage == kIntroduction)
    {
        Hub()->HideRoot();
        Street()->HideForIntro();
    }
}

void GameGuideTxt::BindChildren()
{
    // The || stops at the first BindChild that returns true, so a child taken as the container is
    // not tried as the template.
    ForEachChild(guideRoot, [this](GameObject* child) {
        BindChild(child, kLineContainerName, lineContainer) || BindChild(child, kLineTemplateName, lineTemplate);
    });
}

bool GameGuideTxt::UpdateTutorial()
{
    GuideProgress* guide = Progress();
    switch (guide->stage)
    {
    case kIntroduction: IntroStep(); return true;
    case kNarrative:
    case kFinalMessage:
        // Stages 1 and 2 are moved on by box callbacks, so the frame only clears walkers, and only
        // while step is 0.
        if (guide->step == 0)
            Street()->RemovePassedWalkers();
        return true;
    // Past the last stage the frame belongs to the guide only while at least one tip flag is set.
    default: return tip1Pending || tip2Pending || tip3Pending || tip4Pending || tip5Pending;
    }
}

void GameGuideTxt::IntroStep()
{
    if (!introSoundPlayed)
    {
        OrvexEngine::AudioClip* jingle = CachedClip(GameAssets::SoundGuideA);
        SoundPlayer2D::get_Instance()->PlaySound(jingle, kJingleDelay);
        // The second clip is requested now with the first one's length as its delay, so no later
        // frame has to start it.
        SoundPlayer2D::get_Instance()->PlaySound(CachedClip(GameAssets::SoundGuideB),
                                                 Moxtar::NotNull(jingle)->get_length());
        introSoundPlayed = true;
    }
    GuideProgress* guide = Progress();
    switch (guide->step)
    {
    case kLinesStep: ShowLines(guide); break;
    case kLessonStep:
        timer -= OrvexEngine::Time::get_deltaTime();
        if (timer < 0.0f)
        {
            // Moving to step 2 before the box opens keeps the next frame from opening a second
            // one. OnLessonMessageClosed then makes it 3, and this class waits for step 4 to be
            // set from outside.
            guide->step += 1;
            PlayNamedSound(kMessageSound);
            TextMessageBox::Show(Moxtar::NewString(kTitle), Moxtar::NewString(kLessonText), true,
                                 VoidCallback::Create<&GameGuideTxt::OnLessonMessageClosed>(this));
        }
        break;
    case kNarrativeStep:
        // Step starts again from 0 for the next stage, where UpdateTutorial tests it.
        guide->step = 0;
        guide->stage += 1;
        tipActive = false;
        MessageBox::Create();
        break;
    default:
        // The player reads the lesson's box, then opens and closes the chat window.
        break;
    }
    // Placed after the switch so that walkers keep coming in each introduction frame, whichever
    // step is current, including the frame that enters the narrative stage.
    Street()->TutorialSpawn();
    Street()->RemovePassedWalkers();
}

// A line every 2.5 s, each shown for 4 s; a pause after the last, then the
// lesson layout.
void GameGuideTxt::ShowLines(GuideProgress* guide)
{
    // With three lines, they appear at about 0, 2.5 and 5 s. At 7.5 s the index equals the count
    // and the pause starts, and at 9 s the lesson layout appears. The last line's 4 s life ends at
    // that same moment, since 2.5 + 1.5 = 4. An empty list goes straight to the pause.
    timer -= OrvexEngine::Time::get_deltaTime();
    if (timer >= 0.0f)
        return;
    List<GuideText*>* lines = IntroductionLines();
    if (lineIndex < lines->get_Count())
    {
        timer = kLineSeconds;
        GameObject* line = GenericHelper::InstantiateUnder(Moxtar::NotNull(lineContainer)->get_transform(),
                                                           lineTemplate->get_gameObject(), false);
        // The copy comes from a hidden template, so it has to be switched on.
        line->SetActive(true);
        line->GetComponent<OrvexEngine::UI::Text>()->set_text((*lines)[lineIndex]->text);
        lineIndex += 1;
        OrvexEngine::Object::Destroy(line, kLineLifeSeconds);
    }
    else if (lineIndex == lines->get_Count())
    {
        timer = kPauseSeconds;
        // Going one past the count is what marks the pause as taken and selects the last branch
        // next time.
        lineIndex += 1;
    }
    else
    {
        lineIndex = 0;
        timer = kLessonSeconds;
        guide->step += 1;
        Street()->ShowLessonLayout();
        PlayNamedSound(kLessonSound);
    }
}

void GameGuideTxt::OnLessonMessageClosed()
{
    Progress()->step += 1;
    tipActive = true;
    Street()->EnableChatButton();
}

void GameGuideTxt::OnNarrativeFinished()
{
    // Stage goes from 1 to 2 before the box is shown, so its closing callback finds the final
    // stage current.
    GuideProgress* guide = Progress();
    guide->step = 0;
    guide->stage += 1;
    TextMessageBox::Show(Moxtar::NewString(kTitle), Moxtar::NewString(kFinalText), true,
                         VoidCallback::Create<&GameGuideTxt::OnFinalMessageClosed>(this));
}

void GameGuideTxt::OnFinalMessageClosed()
{
    SceneMain* hub = Hub();
    hub->ShowRoot();
    Street()->ShowFullLayout();
    hub->paused = false;
    // Raises the stage from 2 to 3, beyond the last named one, so UpdateTutorial falls to its
    // default branch. It must come before the saves, or the stored record would still hold stage
    // 2.
    Progress()->stage += 1;
    hub->Refresh();
    RuntimeData::SaveMessengerState();
    RuntimeData::SavePlayerData();
    Moxtar::NotNull(AdManager::get_Instance())->ShowBanner();
}

namespace
{
const auto s_GameGuideTxt = Moxtar::ClassBuilder<GameGuideTxt>(kGameAssemblyName, "", "GameGuideTxt")
                                .Parent<OrvexEngine::MoxtarBehaviour>()
                                .Field("lineIndex", &GameGuideTxt::lineIndex, Moxtar::kFieldPrivate)
                                .Field("timer", &GameGuideTxt::timer, Moxtar::kFieldPrivate)
                                .Field("uiLoaded", &GameGuideTxt::uiLoaded, Moxtar::kFieldPrivate)
                                .Field("guideRoot", &GameGuideTxt::guideRoot, Moxtar::kFieldPrivate)
                                .Field("lineContainer", &GameGuideTxt::lineContainer, Moxtar::kFieldPrivate)
                                .Field("lineTemplate", &GameGuideTxt::lineTemplate, Moxtar::kFieldPrivate)
                                .Field("tipActive", &GameGuideTxt::tipActive)
                                .Field("tip1Pending", &GameGuideTxt::tip1Pending)
                                .Field("tip2Pending", &GameGuideTxt::tip2Pending)
                                .Field("tip3Pending", &GameGuideTxt::tip3Pending)
                                .Field("tip4Pending", &GameGuideTxt::tip4Pending)
                                .Field("tip5Pending", &GameGuideTxt::tip5Pending)
                                .Field("introSoundPlayed", &GameGuideTxt::introSoundPlayed, Moxtar::kFieldPrivate)
                                .Method<&GameGuideTxt::Awake>("Awake")
                                .Method<&GameGuideTxt::OnNarrativeFinished>("OnNarrativeFinished")
                                .Method<&GameGuideTxt::OnLessonMessageClosed>("OnLessonMessageClosed")
                                .Method<&GameGuideTxt::OnFinalMessageClosed>("OnFinalMessageClosed");
} // namespace
} // namespace Game
