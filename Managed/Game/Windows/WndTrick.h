#pragma once

// The detail window of a training course: its icon, title and the three
// perks it switches on, each marked as reached at the course's level or
// still ahead.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class WndTrick : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/WndTrick";
    static constexpr int32_t kRequirementCount = 3;
    // {0}: the course's name, {1}: its caption.
    static constexpr const char16_t* kTitleFormat = u"{0} ({1})";
    // {0}: the perk's name, {1}: its description.
    static constexpr const char16_t* kMetFormat = u"{0}: on";
    // {0}, {1} as above, {2}: the name of the item the course gives, {3}:
    // the course level that switches the perk on.
    static constexpr const char16_t* kNotMetFormat = u"{0}: at level {3} of {2}";
    static constexpr const char16_t* kMissingItemText = u"No item of the course's kind {0}";

    // A new hidden window on an instance of its prefab.
    static WndTrick* Create();
    // Binds the children and the close button, and hides the window.
    void Init();
    // Fills the window for the course and shows it; `onClosedCallback` runs
    // when it closes.
    void Show(TrainingRow* item, VoidCallback* onClosedCallback);
    void Close();

    VoidCallback* onClosed;
    OrvexEngine::UI::Text* titleText;
    OrvexEngine::UI::Image* iconImage;
    Moxtar::Array<OrvexEngine::UI::Text*>* requirementTexts;
    Moxtar::Array<OrvexEngine::UI::Image*>* requirementIcons;
    OrvexEngine::UI::Button* closeButton;

private:
    void ShowRequirement(int32_t k, TrainingRow* item, int32_t level, System::String* itemName);
};
} // namespace Game
