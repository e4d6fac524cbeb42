/*
 * Creates popup boxes, fills them from a prefab and takes them down on OK. Each Show makes a host
 * object with the box component, stores its arguments in the fields and calls OnEnter, which reads
 * them. OnEnter goes through the shared OpenFromPrefab and FillLabels. The OK button leads to
 * Close, which ends both the prefab clone and the host.
 */
#include "Managed/Game/Windows/TextMessageBox.h"

#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/OrvexEngine/Animator.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::TextAnchor;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
template<class Box>
Box* NewBox()
{
    // The box type supplies its object's name through kObjectName. The box comes back with its
    // arguments not yet stored, so Show must do that before OnEnter.
    return Moxtar::New<GameObject>(Moxtar::NewString(Box::kObjectName))->template AddComponent<Box>();
}

template<class T>
T* FindChild(GameObject* root, const char16_t* name)
{
    return GenericHelper::FindInChildren<T>(root, Moxtar::NewString(name), true);
}
} // namespace

bool PopupMessageBox::OpenFromPrefab(const char16_t* path)
{
    prefab = ResManager::LoadPrefab(Moxtar::NewString(path));
    // Stops before any root or button exists. Show still returns the box, but there is no OK
    // button to run its callback.
    if (prefab == nullptr)
        return false;
    set_Root(Object::Instantiate<GameObject>(prefab));
    // The animated panel is optional; a prefab without one keeps its scale.
    if (auto* panel = root->GetComponentInChildren<OrvexEngine::Animator>())
        panel->get_transform()->set_localScale(OrvexEngine::Vector3{0.0f, 0.0f, 0.0f});
    okButton = FindChild<Button>(root, kOkButtonName);
    firstLabel = FindChild<Text>(root, kFirstLabelName);
    secondLabel = FindChild<Text>(root, kSecondLabelName);
    // The listener goes on the clone's button, which is new for each box, so it is added once.
    Moxtar::NotNull(okButton)->get_onClick()->AddListener(
        OrvexEngine::Events::ListenerAction<>::Create<&PopupMessageBox::Close>(this));
    return true;
}

void PopupMessageBox::FillLabels(bool centreFirst)
{
    // Without centred, both labels keep the prefab's alignment. With it, the second label is
    // centred and the first follows only if centreFirst is set: the text box passes false and
    // centres one, the tip box passes true and centres both.
    if (centred)
    {
        if (centreFirst)
            Moxtar::NotNull(firstLabel)->set_alignment(TextAnchor::MiddleCenter);
        Moxtar::NotNull(secondLabel)->set_alignment(TextAnchor::MiddleCenter);
    }
    Moxtar::NotNull(firstLabel)->set_text(firstText);
    Moxtar::NotNull(secondLabel)->set_text(secondText);
}

void PopupMessageBox::Close()
{
    // The callback runs first, while the box and its root still exist. The clone and the object
    // carrying this component are then removed by separate calls.
    if (onClose != nullptr)
        onClose->Invoke();
    DestroyRoot();
    Object::Destroy(get_gameObject());
}

TextMessageBox* TextMessageBox::Show(System::String* firstText, System::String* secondText, bool centred,
                                     VoidCallback* onClose)
{
    TextMessageBox* box = NewBox<TextMessageBox>();
    box->firstText = firstText;
    box->secondText = secondText;
    box->centred = centred;
    box->onClose = onClose;
    // Comes last, as OnEnter copies the texts into the labels and reads centred.
    box->OnEnter();
    return box;
}

void TextMessageBox::OnEnter()
{
    if (OpenFromPrefab(kPrefabPath))
        FillLabels(false);
}

TipMessageBox* TipMessageBox::Show(System::String* title, System::String* firstText, System::String* secondText,
                                   int32_t kind, VoidCallback* onClose, bool centred)
{
    TipMessageBox* box = NewBox<TipMessageBox>();
    box->title = title;
    box->firstText = firstText;
    box->secondText = secondText;
    box->kind = kind;
    box->onClose = onClose;
    box->centred = centred;
    // OnEnter reads the texts, centred and kind, so they must all be stored by now. The kind is
    // kept as given and checked there.
    box->OnEnter();
    return box;
}

void TipMessageBox::OnEnter()
{
    if (!OpenFromPrefab(kPrefabPath))
        return;
    kindPictures = Moxtar::Array<Image*>::New(kKindCount);
    // Looks up all the pictures, whatever the kind, since each has to be switched off below.
    for (int32_t picture = 0; picture < kKindCount; ++picture)
        (*kindPictures)[picture] = FindChild<Image>(root, kKindPictureNames[picture]);
    FillLabels(true);
    for (Image* picture : *kindPictures)
        Moxtar::NotNull(picture)->set_enabled(false);
    // A kind of 2 shows KindPicture2, while -1 or 4 shows no picture and leaves the rest of the
    // box as usual. The loop above has already passed each entry through NotNull.
    if (kind >= 0 && kind < kKindCount)
        (*kindPictures)[kind]->set_enabled(true);
}

namespace
{
const auto s_PopupMessageBox = Moxtar::ClassBuilder<PopupMessageBox>(kGameAssemblyName, "", "PopupMessageBox")
                                   .Parent<SceneState>()
                                   .Field("firstText", &PopupMessageBox::firstText, Moxtar::kFieldPrivate)
                                   .Field("secondText", &PopupMessageBox::secondText, Moxtar::kFieldPrivate)
                                   .Field("centred", &PopupMessageBox::centred, Moxtar::kFieldPrivate)
                                   .Field("onClose", &PopupMessageBox::onClose, Moxtar::kFieldPrivate)
                                   .Field("prefab", &PopupMessageBox::prefab, Moxtar::kFieldPrivate)
                                   .Field("okButton", &PopupMessageBox::okButton, Moxtar::kFieldPrivate)
                                   .Field("firstLabel", &PopupMessageBox::firstLabel, Moxtar::kFieldPrivate)
                                   .Field("secondLabel", &PopupMessageBox::secondLabel, Moxtar::kFieldPrivate)
                                   .Method<&PopupMessageBox::Close>("Close");
// Adds no fields of its own; the shared ones are registered once, on the parent class.
const auto s_TextMessageBox =
    Moxtar::ClassBuilder<TextMessageBox>(kGameAssemblyName, "", "TextMessageBox").Parent<PopupMessageBox>();
const auto s_TipMessageBox = Moxtar::ClassBuilder<TipMessageBox>(kGameAssemblyName, "", "TipMessageBox")
                                 .Parent<PopupMessageBox>()
                                 .Field("title", &TipMessageBox::title, Moxtar::kFieldPrivate)
                                 .Field("kind", &TipMessageBox::kind, Moxtar::kFieldPrivate)
                                 .Field("kindPictures", &TipMessageBox::kindPictures, Moxtar::kFieldPrivate);
} // namespace
} // namespace Game
