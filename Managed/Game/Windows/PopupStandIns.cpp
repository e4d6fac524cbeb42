#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndMessage.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

TextMessageBox* TextMessageBox::Show(System::String* firstText, System::String* secondText, bool centred,
                                     VoidCallback* onClose)
{
    auto* gameObject = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName));
    TextMessageBox* box = gameObject->AddComponent<TextMessageBox>();
    box->firstText = firstText;
    box->secondText = secondText;
    box->centred = centred;
    box->onClose = onClose;
    box->OnEnter();
    return box;
}

void TextMessageBox::Close()
{
    if (onClose != nullptr)
        onClose->Invoke();
    Object::Destroy(get_gameObject());
}

WndMessage* WndMessage::Show()
{
    if (!Object::op_Implicit(s_Instance))
        s_Instance = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName))->AddComponent<WndMessage>();
    return s_Instance;
}

void WndMessage::Hide()
{
    if (!Object::op_Implicit(s_Instance))
        return;
    Object::Destroy(s_Instance->get_gameObject());
    s_Instance = nullptr;
}

namespace
{
const auto s_TextMessageBox = Moxtar::ClassBuilder<TextMessageBox>(kGameAssemblyName, "", "TextMessageBox")
                                  .Parent<SceneState>()
                                  .Field("firstText", &TextMessageBox::firstText, Moxtar::kFieldPrivate)
                                  .Field("secondText", &TextMessageBox::secondText, Moxtar::kFieldPrivate)
                                  .Field("centred", &TextMessageBox::centred, Moxtar::kFieldPrivate)
                                  .Field("onClose", &TextMessageBox::onClose, Moxtar::kFieldPrivate)
                                  .Method<&TextMessageBox::Close>("Close");
const auto s_WndMessage =
    Moxtar::ClassBuilder<WndMessage>(kGameAssemblyName, "", "WndMessage").Parent<OrvexEngine::MoxtarBehaviour>();
} // namespace
} // namespace Game
