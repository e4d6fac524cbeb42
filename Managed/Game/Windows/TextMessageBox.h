#pragma once

// The popup boxes of the tutorial and the chat: two texts and an OK button
// that calls the box's callback and destroys the box. The tip box adds one
// of four pictures, chosen by a kind number. Each show makes a new box on an
// object of its own, entered at once.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
// What both boxes share: the prefab clone with its opening animation, the
// OK button and the two labels.
class PopupMessageBox : public SceneState
{
public:
    static constexpr const char16_t* kOkButtonName = u"OkButton";
    static constexpr const char16_t* kFirstLabelName = u"FirstLabel";
    static constexpr const char16_t* kSecondLabelName = u"SecondLabel";

    // The OK button: the callback when there is one, then the box goes.
    void Close();
    void OnUpdate() override {}
    void OnExit() override {}

    System::String* firstText;
    System::String* secondText;
    bool centred;
    VoidCallback* onClose;
    OrvexEngine::GameObject* prefab;
    OrvexEngine::UI::Button* okButton;
    OrvexEngine::UI::Text* firstLabel;
    OrvexEngine::UI::Text* secondLabel;

protected:
    // Clones the prefab at `path` as the root, shrinks its first animated
    // panel to nothing for the opening animation to grow, binds the OK button
    // and the labels. False, with the box left without a root, when the
    // prefab is missing (the resource manager logs it).
    bool OpenFromPrefab(const char16_t* path);
    // The labels' texts, centred when asked.
    void FillLabels(bool centreFirst);
};

class TextMessageBox : public PopupMessageBox
{
public:
    static constexpr const char16_t* kObjectName = u"TextMessageBox";
    static constexpr const char16_t* kPrefabPath = u"UI/TextMessageBox";

    static TextMessageBox* Show(System::String* firstText, System::String* secondText, bool centred,
                                VoidCallback* onClose);
    void OnEnter() override;
};

class TipMessageBox : public PopupMessageBox
{
public:
    static constexpr const char16_t* kObjectName = u"TipMessageBox";
    static constexpr const char16_t* kPrefabPath = u"UI/TipMessageBox";
    static constexpr int32_t kKindCount = 4;
    // The picture of each kind, in kind order.
    static constexpr const char16_t* kKindPictureNames[kKindCount] = {u"KindPicture0", u"KindPicture1", u"KindPicture2",
                                                                      u"KindPicture3"};

    // The title is kept, not shown.
    static TipMessageBox* Show(System::String* title, System::String* firstText, System::String* secondText,
                               int32_t kind, VoidCallback* onClose, bool centred);
    void OnEnter() override;

    System::String* title;
    int32_t kind;
    Moxtar::Array<OrvexEngine::UI::Image*>* kindPictures;
};
} // namespace Game
