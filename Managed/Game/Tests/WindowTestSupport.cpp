/*
 * Builds in code the object trees that the tests use as window prefabs, and prepares the fixture
 * for the window tests. The helpers each add named children, all of them through AddUIChild, and
 * AddWindowPrefabs combines them into one tree for each window, listed under that window's
 * resource path. WindowTest adds an ad manager and a hub on top of AdTest, then drops the bridge
 * calls and console text recorded so far, so that a test sees only what it causes itself. The
 * child names are plain strings here, so renaming a part in a window means changing it here too.
 */
#include "Managed/Game/Tests/WindowTestSupport.h"

#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Tests/GameUITestSupport.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/Game/Windows/WndGallery.h"
#include "Managed/Game/Windows/WndSetup.h"
#include "Managed/Game/Windows/WndShare.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

namespace GameTests
{
using OrvexEngine::GameObject;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// Works on the engine-side objects: the child is created with its RectTransform from the start,
// its transform is put under the parent's, and the script object for it is returned. The parent's
// cached pointer must therefore refer to a live engine object.
OrvexEngine::GameObject* AddUIChild(OrvexEngine::GameObject* parent, const char* name)
{
    ::GameObject* child = CreateGameObject(name, "RectTransform", nullptr);
    auto* parentObject = static_cast<::GameObject*>(parent->GetCachedPtr());
    child->GetTransform()->SetParent(parentObject->GetTransform(), 0);
    return static_cast<GameObject*>(GetOrCreateScriptObject(child));
}

std::string TextOf(OrvexEngine::UI::Text* text)
{
    // The component has to exist; only its string may be null, and that reads as "".
    System::String* shown = Moxtar::NotNull(text)->get_text();
    return shown != nullptr ? Moxtar::ToUTF8(shown) : "";
}

namespace
{
// A window's root: a canvas, and the panel its animator opens.
GameObject* AddWindowRoot(GameObject* prefab)
{
    prefab->AddComponent<OrvexEngine::Canvas>();
    GameObject* panel = AddUIChild(prefab, "Panel");
    panel->AddComponent<OrvexEngine::Animator>();
    // Callers get the panel and not the root, so everything they add lies one level below the
    // object that has the canvas.
    return panel;
}

void AddTexts(GameObject* parent, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        AddUIGraphic<Text>(parent, name);
}

// Each button comes with an image on the same object, because AddUIControl puts the control over
// one.
void AddButtons(GameObject* parent, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        AddUIControl<Button>(parent, name);
}
} // namespace

// The prefabs come in two shapes. The ad video and trick windows hold their parts directly under
// the prefab, without a panel or animator; the share, stock trick, setup, gallery and chat windows
// go through AddWindowRoot and hold theirs under "Panel".
void FlowTest::AddWindowPrefabs()
{
    GameObject* offer = AddPrefab(Game::ADVideoWindow::kPrefabPath);
    // This prefab does not go through AddWindowRoot, so its canvas is added here.
    offer->AddComponent<OrvexEngine::Canvas>();
    AddTexts(offer, {"titleText", "descriptionText"});
    AddButtons(offer, {"watchButton", "closeButton"});
    // Left active, unlike the money and stamina images that follow.
    AddUIGraphic<Image>(offer, "offerImageDefault");
    // Stored hidden: the window shows them.
    AddUIGraphic<Image>(offer, "offerImageMoney")->get_gameObject()->SetActive(false);
    AddUIGraphic<Image>(offer, "offerImageStamina")->get_gameObject()->SetActive(false);

    GameObject* share = AddWindowRoot(AddPrefab(Game::WndShare::kPrefabPath));
    AddTexts(share, {"daysText", "rewardText", "titleText"});
    AddButtons(share, {"shareButton", "closeButton"});
    // Out of name order.
    for (const char* marker : {"levelMarker2", "levelMarker0", "levelMarker3", "levelMarker1"})
        AddUIGraphic<Image>(share, marker);

    GameObject* tip = AddWindowRoot(AddPrefab(Game::WndStockTrick::kPrefabPath));
    AddTexts(tip, {"countText"});
    AddButtons(tip, {"tipButton", "closeButton"});

    GameObject* trick = AddPrefab(Game::WndTrick::kPrefabPath);
    AddTexts(trick, {"titleText", "requirement1", "requirement2", "requirement3"});
    for (const char* image : {"iconImage", "requirementIcon1", "requirementIcon2", "requirementIcon3"})
        AddUIGraphic<Image>(trick, image);
    AddButtons(trick, {"closeButton"});

    GameObject* setup = AddWindowRoot(AddPrefab(Game::WndSetup::kPrefabPath));
    for (const char* toggle : {"musicToggle", "soundToggle"})
        AddUIControl<OrvexEngine::UI::Toggle>(setup, toggle);
    AddButtons(setup, {"infoButton", "closeButton"});

    GameObject* gallery = AddWindowRoot(AddPrefab(Game::WndGallery::kPrefabPath));
    // The template sits under "cells", apart from the window's other buttons, and carries its
    // label as a child.
    Button* cell = AddUIControl<Button>(AddUIChild(gallery, "cells"), "cellTemplate");
    // A place away from the origin, so cells positioned relative to the template give other
    // coordinates than cells positioned from zero.
    cell->get_transform()->set_localPosition(OrvexEngine::Vector3(-120.0f, 200.0f, 0.0f));
    AddUIGraphic<Text>(cell->get_gameObject(), "label");
    AddButtons(gallery, {"closeButton", "pageButton1", "pageButton2", "pageButton3"});
    GameObject* detail = AddUIChild(gallery, "detailPanel");
    AddButtons(detail, {"detailCloseButton"});
    AddTexts(detail, {"captionText", "nameText", "descriptionText"});
    AddUIGraphic<OrvexEngine::UI::RawImage>(detail, "modelImage");
    AddUIChild(detail, "detailCamera")->AddComponent<OrvexEngine::Camera>();
    GameObject* placeholder = AddUIChild(detail, "modelPlaceholder");
    // Position and scale both differ from the defaults of 0 and 1, so a model that takes them over
    // from the placeholder can be told from one that does not.
    placeholder->get_transform()->set_position(OrvexEngine::Vector3(100.0f, 50.0f, 5.0f));
    placeholder->get_transform()->set_localScale(OrvexEngine::Vector3(2.0f, 2.0f, 2.0f));
    // The chat panel holds three views side by side: the contact list, the history and the
    // conversation. Each has a grid with template children below it.
    GameObject* chat = AddWindowRoot(AddPrefab(Game::WndChat::kPrefabPath));
    GameObject* list = AddUIChild(chat, "listView");
    list->AddComponent<OrvexEngine::UI::ScrollRect>();
    GameObject* contacts = AddUIChild(list, "contactGrid");
    contacts->AddComponent<OrvexEngine::UI::GridLayoutGroup>();
    // The row's button already has an image on the row object itself; "Avatar" and "Badge" are
    // further images below it, so a search for an image has to go by name.
    GameObject* row = AddUIControl<Button>(contacts, "contactRow")->get_gameObject();
    AddUIGraphic<Image>(row, "Avatar");
    AddTexts(row, {"Name", "Preview", "Log", "BadgeCount"});
    AddUIGraphic<Image>(row, "Badge");
    GameObject* history = AddUIChild(chat, "historyView");
    GameObject* lines = AddUIChild(history, "historyGrid");
    // The history grid is the only one here with a cell size set: a line takes 500 by 40, so ten
    // lines need a height of 400 before any spacing.
    lines->AddComponent<OrvexEngine::UI::GridLayoutGroup>()->set_cellSize(OrvexEngine::Vector2(500.0f, 40.0f));
    GameObject* line = AddUIChild(lines, "messageLine");
    AddTexts(line, {"nameLabel", "textLabel"});
    AddUIGraphic<Image>(line, "avatar");
    GameObject* conversation = AddUIChild(chat, "conversationView");
    GameObject* bubbles = AddUIChild(conversation, "Content");
    bubbles->AddComponent<OrvexEngine::UI::GridLayoutGroup>();
    // Both bubbles get the same parts, so code that fills one can fill the other; only the object
    // names tell them apart.
    for (const char* bubble : {"ContactBubble", "PlayerBubble"})
    {
        GameObject* bubbleObject = AddUIControl<Button>(bubbles, bubble)->get_gameObject();
        AddTexts(bubbleObject, {"MessageText"});
        AddUIGraphic<Image>(bubbleObject, "BubbleImage");
        AddUIGraphic<Image>(bubbleObject, "Avatar");
    }
    // "Viewport" is a sibling of "Content" here, not its parent, so moving or resizing one leaves
    // the other alone.
    AddUIChild(conversation, "Viewport");
    AddButtons(conversation, {"NextButton"});
    AddButtons(chat, {"closeButton"});
    AddUIChild(chat, "guideHint");
    AddUIChild(chat, "guideCover");

    // The models of the characters the tests show.
    for (const char16_t* model : {u"Walker01_Gallery", u"Walker02_Gallery", u"Walker07_Gallery", u"Walker12_Gallery"})
        AddPrefab(model)->AddComponent<OrvexEngine::SpriteRenderer>();
}

// The base fixture comes first, because the manager and the hub are made in the environment it
// sets up.
void WindowTest::SetUp()
{
    AdTest::SetUp();
    m_Ads = AddManager();
    m_Hub = NewGameObject(u"Hub")->AddComponent<Game::SceneMain>();
    // The returned calls are thrown away on purpose: starting the manager may have recorded some,
    // and a test that compares its calls or console text must begin with none.
    TakeBridgeCalls();
    m_Console.Clear();
}

void WindowTest::TearDown()
{
    AdTest::TearDown();
    // Cleared after the base teardown, so that rebuilds queued while the objects are taken down
    // are dropped as well and do not reach the next test.
    ClearUIRebuildQueues();
}

// Raises the event directly, without a pointer event, so whether the button is interactable or
// covered plays no part.
void WindowTest::Click(Button* button)
{
    Moxtar::NotNull(button)->get_onClick()->Invoke();
}
} // namespace GameTests
