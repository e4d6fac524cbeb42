#pragma once

// The tutorial's narrative box: a full-screen panel whose lines fade in one
// after another, stay, and fade out together with the dark background; then
// it hands control back to the tutorial and goes.

#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Collections.h"

namespace Game
{
class MessageBox : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/MessageBox";
    // Children whose names begin with this are the lines, in the order found.
    static constexpr const char16_t* kLinePrefix = u"Line";
    static constexpr const char16_t* kContentName = u"Content";
    static constexpr const char16_t* kBackgroundName = u"Background";
    // Each line has this long before the next starts; all of them stay this long.
    static constexpr float kLineSeconds = 2.0f;
    static constexpr float kHoldSeconds = 3.0f;
    // How long the box stays after handing control back.
    static constexpr float kDestroyDelay = 0.1f;

    enum Phase : int32_t
    {
        kFadeIn = 0,
        kHold = 1,
        kFadeOut = 2,
        kFinish = 3,
        kDone = 4,
    };

    void _ctor();
    // The box's interface from its prefab, with the box on it and its
    // children bound; null when the prefab is missing.
    static MessageBox* Create();
    void Update();

    System::Collections::Generic::List<OrvexEngine::UI::Text*>* lines;
    OrvexEngine::UI::Image* background;
    OrvexEngine::GameObject* contentObject;
    float timer;
    float alpha;
    // Alpha per second.
    float fadeSpeed;
    // The line fading in.
    int32_t index;
    int32_t phase;

private:
    void Bind();
    void FadeIn(float deltaTime);
    void FadeOut(float deltaTime);
};
} // namespace Game
