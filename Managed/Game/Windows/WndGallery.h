#pragma once

// The gallery of the characters met on the street: three pages of ten cells,
// each showing its character's name once the player has unlocked it; a
// touch on an unlocked cell opens the detail view, where the character's
// model is seen through the detail camera's render texture.

#include "Managed/Game/Controls/ControlGallary.h"
#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventData.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Camera.h"

namespace Game
{
class WndGallery : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"WndGallery";
    static constexpr const char16_t* kPrefabPath = u"UI/WndGallery";
    static constexpr int32_t kCellsPerPage = 10;
    static constexpr int32_t kPageCount = 3;
    // The cells stand in two columns, a cell's width and a gap apart, in rows of this pitch.
    static constexpr float kColumnPitch = 218.0f + 35.0f;
    static constexpr float kRowPitch = 83.0f;
    static constexpr const char16_t* kLockedText = u"???";
    // A character's model: the resource of its animation prefix and this suffix.
    static constexpr const char16_t* kModelSuffix = u"_Gallery";
    // The layer only the detail camera sees.
    static constexpr const char16_t* kModelLayer = u"Gallery";
    static constexpr int32_t kModelSortingOrder = 10;
    // {0}: the photo's number.
    static constexpr const char16_t* kCaptionFormat = u"No. {0}";

    // The window, made when there is none.
    static WndGallery* GetOrCreate();
    static WndGallery* get_Instance() { return s_Instance; }
    void Open();
    // Closes the detail view when it is open, else the window.
    void Close();
    void ShowPage0() { ShowPage(0); }
    void ShowPage1() { ShowPage(1); }
    void ShowPage2() { ShowPage(2); }
    void CloseDetail();
    // The touch of a cell: the event system's selection is that cell.
    void OnCellClicked(OrvexEngine::EventSystems::BaseEventData* eventData);
    void RefreshPage();
    // Opens the detail view of an unlocked photo; nothing for a locked one.
    void ShowPhoto(int32_t id);

    // Binds the children and buttons and lays out the ten cells.
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

    List<ControlGallary*>* cells;
    int32_t page;
    bool detailOpen;
    OrvexEngine::GameObject* preview;
    OrvexEngine::GameObject* cellTemplate;
    OrvexEngine::UI::Button* closeButton;
    Moxtar::Array<OrvexEngine::UI::Button*>* pageButtons;
    OrvexEngine::UI::Button* detailCloseButton;
    OrvexEngine::GameObject* detailPanel;
    OrvexEngine::GameObject* modelPlaceholder;
    OrvexEngine::GameObject* detailCamera;
    OrvexEngine::UI::RawImage* modelImage;
    OrvexEngine::UI::Text* captionText;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* descriptionText;

private:
    void ShowPage(int32_t shown);
    void AddCells();

    static inline WndGallery* s_Instance = nullptr;
};
} // namespace Game
