#pragma once

// The location screen: one button per street location, the picture of the
// location chosen and a caption. A tap on a location makes it the player's
// location at once; the back buttons return to the street, which then uses
// the new location's walkers and spawn wait. Every enter binds afresh and
// every exit removes the triggers and listeners it added.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneLocation : public SceneState
{
public:
    // The prefab the hub makes the screen's root from.
    static constexpr const char16_t* kPrefabPath = u"UI/Location";
    // A location button is named with this prefix, then the location's id.
    static constexpr const char16_t* kLocationButtonPrefix = u"Location_";
    static constexpr char16_t kIdSeparator = u'_';
    static constexpr const char16_t* kBackButtonName = u"BackButton";
    static constexpr const char16_t* kCloseButtonName = u"CloseButton";
    static constexpr const char16_t* kCaptionLabelName = u"CaptionLabel";
    static constexpr const char16_t* kLocationPictureName = u"LocationPicture";

    void _ctor();
    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override {}

    // The pointer-click entry of every location button.
    void OnLocationClicked(OrvexEngine::EventSystems::BaseEventData* eventData);
    // The back and close buttons.
    void OnBack();

    List<OrvexEngine::UI::Button*>* locationButtons;
    OrvexEngine::UI::Button* backButton;
    OrvexEngine::UI::Button* closeButton;
    OrvexEngine::UI::Text* captionLabel;
    OrvexEngine::UI::Image* locationPicture;
    LocationRow* currentRow;

private:
    void BindChildren();
    // The picture of currentRow.
    void ShowPicture();
    // The location id at the end of a location button's name.
    static int32_t LocationIdOf(System::String* buttonName);
};
} // namespace Game
