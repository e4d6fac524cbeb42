/*
 * Shows the player's unlocked characters as a paged grid of names, with a detail panel that
 * displays a chosen one as a model. OnEnter finds the children, connects the buttons and clones
 * the cells once; changing page only rewrites the texts of those same cells. A cell's index and
 * the current page together give the character id, both for the label and for a click. ShowPhoto
 * then puts a model in the placeholder's spot and shows the detail camera's texture in the panel.
 */
#include "Managed/Game/Windows/WndGallery.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/LayerMask.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Vector3;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Text;

namespace
{
// Entry i is the button for page i, counted from 0, although the child names count from 1.
constexpr const char16_t* kPageButtonNames[WndGallery::kPageCount] = {u"pageButton1", u"pageButton2", u"pageButton3"};
// Photos whose models are drawn smaller than the placeholder.
constexpr int32_t kSmallPhoto = 7;
constexpr float kSmallPhotoScale = 0.6f;
constexpr int32_t kNarrowPhoto = 2;
constexpr float kNarrowPhotoScale = 0.9f;

// The photo's character and the player's entry of it, when the player has unlocked it.
CharacterRow* UnlockedPhoto(int32_t id)
{
    // The player's entry only decides whether the photo counts as unlocked; what is returned is
    // the table row, which has the name, description and model prefix. A missing row or entry is
    // treated like a locked photo.
    CharacterRow* photo = FindById(Tables()->characters, id);
    CharacterEntry* entry = FindById(CurrentPlayer()->characters, id);
    return photo != nullptr && entry != nullptr && entry->unlocked ? photo : nullptr;
}

float PhotoScale(int32_t id)
{
    if (id == kSmallPhoto)
        return kSmallPhotoScale;
    return id == kNarrowPhoto ? kNarrowPhotoScale : 1.0f;
}
} // namespace

WndGallery* WndGallery::GetOrCreate()
{
    return GameWindows::GetOrCreate(s_Instance);
}

void WndGallery::OnEnter()
{
    GameWindows::BindGrowingPanel(this, u"Panel");
    cellTemplate = GenericHelper::FindChild(root, u"cellTemplate"_s, true);
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    pageButtons = Moxtar::Array<Button*>::New(kPageCount);
    for (int32_t i = 0; i < kPageCount; ++i)
        (*pageButtons)[i] = GameWindows::Child<Button>(root, kPageButtonNames[i]);
    detailCloseButton = GameWindows::Child<Button>(root, u"detailCloseButton");
    detailPanel = GenericHelper::FindChild(root, u"detailPanel"_s, true);
    modelPlaceholder = GenericHelper::FindChild(root, u"modelPlaceholder"_s, true);
    detailCamera = GenericHelper::FindChild(root, u"detailCamera"_s, true);
    modelImage = GameWindows::Child<OrvexEngine::UI::RawImage>(root, u"modelImage");
    captionText = GameWindows::Child<Text>(root, u"captionText");
    nameText = GameWindows::Child<Text>(root, u"nameText");
    descriptionText = GameWindows::Child<Text>(root, u"descriptionText");

    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndGallery::Close>(this));
    // Every page has its own handler, so a change of kPageCount also needs a change to the names
    // above and to these lines.
    GridListControl::BindButtonClickIfUnbound((*pageButtons)[0], ButtonCallback::Create<&WndGallery::ShowPage0>(this));
    GridListControl::BindButtonClickIfUnbound((*pageButtons)[1], ButtonCallback::Create<&WndGallery::ShowPage1>(this));
    GridListControl::BindButtonClickIfUnbound((*pageButtons)[2], ButtonCallback::Create<&WndGallery::ShowPage2>(this));
    GridListControl::BindButtonClickIfUnbound(detailCloseButton,
                                              ButtonCallback::Create<&WndGallery::CloseDetail>(this));
    // The cells must exist before RefreshPage walks them. The template is hidden only after that,
    // because AddCells does not activate its clones and they should not be copied from an inactive
    // object.
    AddCells();
    RefreshPage();
    cellTemplate->SetActive(false);
    // The flag and the panel are set together here, as Close relies on the flag to tell whether
    // the detail is showing.
    detailOpen = false;
    Moxtar::NotNull(detailPanel)->SetActive(false);
}

void WndGallery::AddCells()
{
    // The cells become siblings of the template, so its local position can serve as the origin of
    // the grid.
    OrvexEngine::Transform* grid = Moxtar::NotNull(cellTemplate)->get_transform()->get_parent();
    const Vector3 origin = cellTemplate->get_transform()->get_localPosition();
    cells = List<ControlGallary*>::New();
    for (int32_t i = 0; i < kCellsPerPage; ++i)
    {
        GameObject* cell = GenericHelper::InstantiateUnder(grid, cellTemplate, false);
        // Fills two columns row by row: index 0 sits on the template's spot, index 1 one column to
        // the right, and index 3 one column right and one row down. Rows go down, so y shrinks.
        cell->get_transform()->set_localPosition(
            Vector3{origin.x + kColumnPitch * float(i % 2), origin.y - kRowPitch * float(i / 2), 0.0f});
        // The index counts from 0 within a page and never changes; RefreshPage and OnCellClicked
        // add the page to it.
        ControlGallary* control = ControlGallary::Attach(cell, i);
        GridListControl::AddClickTriggerIfMissing(cell, OrvexEngine::EventSystems::EventTriggerType::PointerClick,
                                                  UIEventCallback::Create<&WndGallery::OnCellClicked>(this));
        cells->Add(control);
    }
}

void WndGallery::Open()
{
    GameWindows::Open(this);
    // Photos may have been unlocked since the window was last shown. The page chosen earlier is
    // kept.
    RefreshPage();
}

// Goes back one level: with the detail open only the panel is hidden, otherwise the whole window.
void WndGallery::Close()
{
    if (detailOpen)
    {
        detailPanel->SetActive(false);
        detailOpen = false;
    }
    else
        Show(false);
    GameWindows::SetHubPaused(false);
}

// Takes a page counted from 0 and does not check its range; ids beyond the tables just show as
// locked.
void WndGallery::ShowPage(int32_t shown)
{
    page = shown;
    RefreshPage();
}

void WndGallery::RefreshPage()
{
    for (ControlGallary* cell : *cells)
    {
        // Ids count from 1 and run on across pages: index 0 on page 0 is id 1, and index 0 on page
        // 1 is id kCellsPerPage + 1. OnCellClicked must use the same sum, or a click would open a
        // different photo from the one named.
        CharacterRow* photo = UnlockedPhoto(page * kCellsPerPage + cell->index + 1);
        Moxtar::NotNull(cell->GetComponentInChildren<Text>())
            ->set_text(photo != nullptr ? photo->name : Moxtar::NewString(kLockedText));
    }
}

void WndGallery::OnCellClicked(OrvexEngine::EventSystems::BaseEventData* eventData)
{
    GameObject* selected = Moxtar::NotNull(eventData)->get_selectedObject();
    // A click with no selected object, or with one that is not a cell, is ignored.
    ControlGallary* cell = Object::op_Implicit(selected) ? selected->GetComponent<ControlGallary>() : nullptr;
    if (cell != nullptr)
        ShowPhoto(cell->index + page * kCellsPerPage + 1);
}

void WndGallery::ShowPhoto(int32_t id)
{
    CharacterRow* photo = UnlockedPhoto(id);
    // A locked or unknown photo leaves before anything is touched, so clicking it does not disturb
    // the window.
    if (photo == nullptr)
        return;
    OrvexEngine::Transform* placeholder = Moxtar::NotNull(modelPlaceholder)->get_transform();
    // The placeholder is never shown with a model; it only lends its parent, position and scale.
    modelPlaceholder->SetActive(false);
    GameObject* model =
        ResourceCache::LoadPrefab(System::String::Concat(photo->animationPrefix, Moxtar::NewString(kModelSuffix)));
    // Closing the detail leaves the last model in place, so it is removed here and there is at
    // most one preview.
    if (Object::op_Implicit(preview))
        Object::Destroy(preview);
    preview = GenericHelper::InstantiateUnder(placeholder->get_parent(), Moxtar::NotNull(model), true);
    OrvexEngine::Transform* shown = preview->get_transform();
    shown->set_position(placeholder->get_position());
    const Vector3 scale = placeholder->get_localScale();
    const float factor = PhotoScale(id);
    // Multiplies all three axes alike, so proportions hold. With a placeholder scale of 2, photo 7
    // gets 1.2, photo 2 gets 1.8 and the others stay at 2.
    shown->set_localScale(Vector3{scale.x * factor, scale.y * factor, scale.z * factor});
    // The sorting order and the layer are set on the preview object itself, and it must carry a
    // renderer of its own for this.
    Moxtar::NotNull(preview->GetComponent<OrvexEngine::Renderer>())->set_sortingOrder(kModelSortingOrder);
    preview->set_layer(OrvexEngine::LayerMask::NameToLayer(Moxtar::NewString(kModelLayer)));

    // The window's own close button is away while the detail is open, leaving detailCloseButton;
    // CloseDetail brings it back.
    Moxtar::NotNull(closeButton)->get_gameObject()->SetActive(false);
    auto* camera = Moxtar::NotNull(Moxtar::NotNull(detailCamera)->GetComponent<OrvexEngine::Camera>());
    // The panel does not hold the model directly: it displays the texture the detail camera
    // renders into.
    Moxtar::NotNull(modelImage)->set_texture(Moxtar::ObjectCast<OrvexEngine::Texture*>(camera->get_targetTexture()));
    Moxtar::NotNull(captionText)->set_text(Moxtar::Format(Moxtar::NewString(kCaptionFormat), id));
    Moxtar::NotNull(nameText)->set_text(photo->name);
    Moxtar::NotNull(descriptionText)->set_text(photo->description);
    detailOpen = true;
    Moxtar::NotNull(detailPanel)->SetActive(true);
}

// Undoes the panel, flag and button changes of ShowPhoto and returns to the same page. The preview
// object stays until the next photo replaces it.
void WndGallery::CloseDetail()
{
    detailPanel->SetActive(false);
    detailOpen = false;
    Moxtar::NotNull(closeButton)->get_gameObject()->SetActive(true);
}

namespace
{
// Registers the class, its fields and its button and cell handlers under text names that must be
// kept in step by hand.
const auto s_WndGallery = Moxtar::ClassBuilder<WndGallery>(kGameAssemblyName, "", "WndGallery")
                              .Parent<SceneState>()
                              .Field("cells", &WndGallery::cells, Moxtar::kFieldPrivate)
                              .Field("page", &WndGallery::page, Moxtar::kFieldPrivate)
                              .Field("detailOpen", &WndGallery::detailOpen, Moxtar::kFieldPrivate)
                              .Field("preview", &WndGallery::preview, Moxtar::kFieldPrivate)
                              .Field("cellTemplate", &WndGallery::cellTemplate, Moxtar::kFieldPrivate)
                              .Field("closeButton", &WndGallery::closeButton, Moxtar::kFieldPrivate)
                              .Field("pageButtons", &WndGallery::pageButtons, Moxtar::kFieldPrivate)
                              .Field("detailCloseButton", &WndGallery::detailCloseButton, Moxtar::kFieldPrivate)
                              .Field("detailPanel", &WndGallery::detailPanel, Moxtar::kFieldPrivate)
                              .Field("modelPlaceholder", &WndGallery::modelPlaceholder, Moxtar::kFieldPrivate)
                              .Field("detailCamera", &WndGallery::detailCamera, Moxtar::kFieldPrivate)
                              .Field("modelImage", &WndGallery::modelImage, Moxtar::kFieldPrivate)
                              .Field("captionText", &WndGallery::captionText, Moxtar::kFieldPrivate)
                              .Field("nameText", &WndGallery::nameText, Moxtar::kFieldPrivate)
                              .Field("descriptionText", &WndGallery::descriptionText, Moxtar::kFieldPrivate)
                              .Method<&WndGallery::Open>("Open")
                              .Method<&WndGallery::Close>("Close")
                              .Method<&WndGallery::ShowPage0>("ShowPage0")
                              .Method<&WndGallery::ShowPage1>("ShowPage1")
                              .Method<&WndGallery::ShowPage2>("ShowPage2")
                              .Method<&WndGallery::CloseDetail>("CloseDetail")
                              .Method<&WndGallery::OnCellClicked>("OnCellClicked");
} // namespace
} // namespace Game
