#pragma once

// The tutorial of the first play and the level tips after it. The tutorial
// takes the street screen over from its first visit: it hides the hub,
// plays introduction lines over the street while walkers pass, has the
// player read a lesson and open the chat window, plays the narrative box and
// ends with a last box that shows the hub. Its progress is the player's
// guide record, so it resumes after a restart and runs once. Afterwards the
// street raises the level tips' flags here, and the chat window shows them.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Component.h"

namespace Game
{
class GameGuideTxt : public OrvexEngine::MoxtarBehaviour
{
public:
    // The guide's interface (Resources) and the names of its children.
    static constexpr const char16_t* kPrefabPath = u"UI/Guide";
    static constexpr const char16_t* kLineContainerName = u"LineContainer";
    static constexpr const char16_t* kLineTemplateName = u"LineTemplate";
    // The tutorial lines of this group are the introduction's.
    static constexpr int32_t kIntroductionGroup = 1;
    // Seconds between two introduction lines, a line's life, the pause after
    // the last one and the lesson layout's wait before its box.
    static constexpr float kLineSeconds = 2.5f;
    static constexpr float kLineLifeSeconds = 4.0f;
    static constexpr float kPauseSeconds = 1.5f;
    static constexpr float kLessonSeconds = 2.0f;
    static constexpr float kJingleDelay = 0.1f;
    // The boxes' texts (content).
    static constexpr const char16_t* kTitle = u"Welcome";
    static constexpr const char16_t* kLessonText =
        u"This is your street. A friend has sent you a message: tap the chat button to read it.";
    static constexpr const char16_t* kFinalText =
        u"Hand out flyers to earn money and experience. New screens open as your level rises.";
    // The stages of the guide record.
    enum Stage : int32_t
    {
        kIntroduction = 0,
        kNarrative = 1,
        kFinalMessage = 2,
    };
    // The steps of the introduction stage.
    enum IntroductionStep : int32_t
    {
        kLinesStep = 0,
        kLessonStep = 1,
        kLessonBoxStep = 2,
        kChatStep = 3,
        kNarrativeStep = 4,
    };

    static GameGuideTxt* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // Run by the street screen at the end of each enter.
    void StartTutorial();
    // Run first in every street frame: true while the tutorial or a due tip
    // owns the frame.
    bool UpdateTutorial();
    // The narrative box has faded out.
    void OnNarrativeFinished();
    void OnLessonMessageClosed();
    void OnFinalMessageClosed();

    int32_t lineIndex;
    float timer;
    bool uiLoaded;
    OrvexEngine::GameObject* guideRoot;
    OrvexEngine::GameObject* lineContainer;
    OrvexEngine::UI::Text* lineTemplate;
    // Set while the tutorial or a tip drives the chat window.
    bool tipActive;
    // Tip k is due and waits for the chat window to show it.
    bool tip1Pending;
    bool tip2Pending;
    bool tip3Pending;
    bool tip4Pending;
    bool tip5Pending;
    bool introSoundPlayed;

private:
    void BindChildren();
    // One frame of the introduction stage.
    void IntroStep();
    void ShowLines(GuideProgress* guide);

    static inline GameGuideTxt* s_Instance = nullptr;
};
} // namespace Game
