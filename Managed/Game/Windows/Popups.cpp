/*
 * Shows and removes two popups that differ in how long they are kept. WndHandbillEvent makes a new
 * popup at each Show, wires its close button in Init, and lets the hub run again in Close.
 * WndMessage keeps one window in s_Instance, which Show returns while it is alive and Hide
 * destroys.
 */
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"
#include "Managed/Game/Windows/WndMessage.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

namespace
{
void SetHubPaused(bool paused)
{
    if (SceneMain* hub = SceneMain::get_Instance(); Object::op_Implicit(hub))
        hub->paused = paused;
}
} // namespace

WndHandbillEvent* WndHandbillEvent::Show()
{
    GameObject* popup = ResManager::InstantiatePrefab(Moxtar::NewString(kPrefabPath));
    // A missing prefab gives the caller null, with no component made and the hub left as it was.
    if (popup == nullptr)
        return nullptr;
    auto* window = popup->AddComponent<WndHandbillEvent>();
    window->Init();
    return window;
}

void WndHandbillEvent::Init()
{
    // The search starts at the popup's own object and includes inactive children.
    closeButton = GenericHelper::FindInChildren<OrvexEngine::UI::Button>(get_gameObject(),
                                                                         Moxtar::NewString(kCloseButtonName), true);
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndHandbillEvent::Close>(this));
    OrvexEngine::AudioClip* click = ResourceCache::Load((*GameAssets::get_SoundClips())[GameAssets::SoundClick]);
    SoundPlayer2D::get_Instance()->PlaySound(click, 0.0f);
}

void WndHandbillEvent::MarkWindowOpen()
{
    SetHubPaused(true);
}

void WndHandbillEvent::Close()
{
    // Releases the hub first; destroying the popup's object then takes the button and this
    // component with it.
    SetHubPaused(false);
    Object::Destroy(get_gameObject());
}

WndMessage* WndMessage::Show()
{
    // Repeated calls share one window, so the shown text is logged once per window.
    if (Object::op_Implicit(s_Instance))
        return s_Instance;
    GameObject* popup = ResManager::InstantiatePrefab(Moxtar::NewString(kPrefabPath));
    // A missing prefab still gives a window here, on a bare object, so s_Instance is set either
    // way.
    if (popup == nullptr)
        popup = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName));
    s_Instance = popup->AddComponent<WndMessage>();
    OrvexEngine::Debug::Log(Moxtar::NewString(kShownText));
    return s_Instance;
}

void WndMessage::Hide()
{
    if (!Object::op_Implicit(s_Instance))
        return;
    Object::Destroy(s_Instance->get_gameObject());
    // Forgets the destroyed window, so the next Show makes a new one.
    s_Instance = nullptr;
}

namespace
{
const auto s_WndHandbillEvent = Moxtar::ClassBuilder<WndHandbillEvent>(kGameAssemblyName, "", "WndHandbillEvent")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("closeButton", &WndHandbillEvent::closeButton, Moxtar::kFieldPrivate)
                                    .Method<&WndHandbillEvent::Start>("Start")
                                    .Method<&WndHandbillEvent::Close>("Close");
const auto s_WndMessage =
    Moxtar::ClassBuilder<WndMessage>(kGameAssemblyName, "", "WndMessage").Parent<OrvexEngine::MoxtarBehaviour>();
} // namespace
} // namespace Game
