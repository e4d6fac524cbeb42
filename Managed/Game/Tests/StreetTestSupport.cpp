/*
 * Builds the world the street screen tests run in: the game model with its assets, the hub, guide
 * and chat, and street and location interfaces made in code. Controls are created under the name
 * constants of the screens that look them up, so a renamed constant needs no change here. Set-up
 * goes from model to assets to screens, and the tests then enter and leave the street through the
 * hub. Frames are driven by hand, and actors the street made itself are handed to the base fixture
 * before its tear-down.
 */
#include "Managed/Game/Tests/StreetTestSupport.h"

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/OrvexEngine/Canvas.h"

#include <type_traits>

namespace GameTests
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
// Copies by length, so the result does not depend on a terminating zero.
std::u16string Units(System::String* text)
{
    return std::u16string(text->GetChars(), size_t(text->get_Length()));
}
} // namespace

void StreetScreenTest::SetUp()
{
    GameUITest::SetUp();
    StartGameModel();
    for (System::String* name : *GameAssets::get_ActorAnimations())
        AddPrefab(Units(name), true);
    for (System::String* path : *GameAssets::get_SoundClips())
        AddClip(Units(path));
    for (LocationRow* row : *RuntimeData::get_Tables()->locations)
        AddSprite(Units(row->imagePath));
    // The tutorial is over: the street runs its own frames.
    Player()->guide->stage = 3;
    m_Hub = NewGameObject(u"Hub")->AddComponent<SceneMain>();
    m_Guide = NewGameObject(u"Guide")->AddComponent<GameGuideTxt>();
    m_Chat = NewGameObject(u"Chat")->AddComponent<WndChat>();
    m_Street = m_Hub->get_gameObject()->AddComponent<SceneHandbill>();
    // The root is attached before any test enters the street, because entering already writes to
    // the controls.
    m_Street->set_Root(BuildStreetInterface());
    m_Location = m_Hub->get_gameObject()->AddComponent<SceneLocation>();
    m_Location->set_Root(BuildLocationInterface());
    // The hub reaches its screens through these fields, so they are filled before the first change
    // of state.
    m_Hub->streetScreen = m_Street;
    m_Hub->locationScreen = m_Location;
    // Drops the calls and messages of the set-up, so the tests read only their own.
    Natives().calls.clear();
    m_Console.Clear();
}

void StreetScreenTest::TearDown()
{
    // The conversion is false for a null pointer and for a destroyed object, so actors already
    // removed by the street are passed over.
    const auto track = [this](OrvexEngine::Component* actor) {
        if (OrvexEngine::Object::op_Implicit(actor))
            m_Objects.push_back(actor->get_gameObject()->GetInstanceID());
    };
    // Still null if the set-up stopped before the street was made.
    if (m_Street != nullptr)
    {
        track(m_Street->player);
        for (Walker* walker : *m_Street->walkers)
            track(walker);
    }
    // Comes last, since the ids have to be in m_Objects before the base fixture tears down.
    GameUITest::TearDown();
}

// Calls the street's update directly, past the hub and the engine's frame. The clock m_Clock does
// not move with it, and the frame time stays set afterwards.
void StreetScreenTest::StreetFrames(int count, float seconds)
{
    Natives().frameTime = seconds;
    for (int frame = 0; frame < count; ++frame)
        m_Street->OnUpdate();
}

std::string StreetScreenTest::TextOf(Text* text)
{
    return Moxtar::ToUTF8(text->get_text());
}

// Looks at the object's own active flag. A disabled component still counts as shown, and so does a
// child of a hidden parent.
bool StreetScreenTest::Shown(OrvexEngine::Component* component)
{
    return component->get_gameObject()->get_activeSelf();
}

Walker* StreetScreenTest::AddWalker(int32_t id, float x)
{
    Walker* walker = Walker::Create(FindById(RuntimeData::get_Tables()->characters, id));
    m_Objects.push_back(walker->get_gameObject()->GetInstanceID());
    walker->get_transform()->set_position(OrvexEngine::Vector3{x, -1.8f, 1.0f});
    // Placed in the street's own list, so the street moves on to treat it like a walker it
    // spawned, including removal at the edge and on leaving.
    m_Street->walkers->Add(walker);
    return walker;
}

RectTransform* StreetScreenTest::MakeScreenRoot(const char* name)
{
    RectTransform* root = MakeRect(name);
    // The street is shown and hidden by enabling this canvas, so the root cannot do without one.
    AddTo<OrvexEngine::Canvas>(root);
    return root;
}

template<class T>
T* StreetScreenTest::MakeChild(const char16_t* name, RectTransform* parent)
{
    RectTransform* rect = MakeRect(Moxtar::ToUTF8(Moxtar::NewString(name)).c_str(), parent);
    // A plain GameObject is not a component and cannot be added to one, so the choice is made at
    // compile time and the unused branch is never instantiated.
    if constexpr (std::is_same_v<T, GameObject>)
        return rect->get_gameObject();
    else
        return AddTo<T>(rect);
}

GameObject* StreetScreenTest::BuildStreetInterface()
{
    RectTransform* root = MakeScreenRoot("Street");
    Button* chat = MakeChild<Button>(SceneHandbill::kChatButtonName, root);
    // The animator draws attention to the chat when a tip or level-up is due, and the tests read
    // its enabled flag.
    AddTo<OrvexEngine::Animator>(chat);
    for (const char16_t* name :
         {SceneHandbill::kHandOutButtonName, SceneHandbill::kGuardButtonName, SceneHandbill::kFlyerVideoButtonName,
          SceneHandbill::kTipCloseButtonName, SceneHandbill::kLocationButtonName, SceneHandbill::kSpareButtonName})
        MakeChild<Button>(name, root);
    Button* bonus = MakeChild<Button>(SceneHandbill::kBonusVideoButtonName, root);
    // The button's image is taken from its target graphic; without this assignment get_image would
    // have nothing to return.
    bonus->set_targetGraphic(AddTo<Image>(bonus));
    for (const char16_t* name :
         {SceneHandbill::kChatBadgeName, SceneHandbill::kRefillClockName, SceneHandbill::kExpBarName})
        MakeChild<Image>(name, root);
    for (const char16_t* name : {SceneHandbill::kFlyerTextName, SceneHandbill::kLevelTextName,
                                 SceneHandbill::kExpTextName, SceneHandbill::kComboTemplateName})
        MakeChild<Text>(name, root);
    // This image and the tip panel start hidden, so that finding them active later means the
    // screen switched them on.
    MakeChild<Image>(SceneHandbill::kMaxLevelImageName, root)->get_gameObject()->SetActive(false);
    MakeChild<GameObject>(SceneHandbill::kTipPanelName, root)->SetActive(false);
    MakeChild<Image>(SceneHandbill::kIntroImageName, root);
    MakeChild<GameObject>(SceneHandbill::kTutorialShownName, root);
    for (const char16_t* name : SceneHandbill::kTutorialHiddenNames)
        MakeChild<GameObject>(name, root);
    return root->get_gameObject();
}

GameObject* StreetScreenTest::BuildLocationInterface()
{
    RectTransform* root = MakeScreenRoot("Location");
    // These buttons come from a list of names; the back and close buttons follow separately under
    // the screen's own constants.
    for (const char* name : kLocationButtons)
        AddTo<Button>(MakeRect(name, root));
    MakeChild<Button>(SceneLocation::kBackButtonName, root);
    MakeChild<Button>(SceneLocation::kCloseButtonName, root);
    MakeChild<Text>(SceneLocation::kCaptionLabelName, root);
    MakeChild<Image>(SceneLocation::kLocationPictureName, root);
    return root->get_gameObject();
}
} // namespace GameTests
