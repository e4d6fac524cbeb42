/*
 * Runs the narrative box as a small state machine stepped by Update. Create makes the panel and
 * Bind collects its lines, all starting transparent. The phases then go in order from kFadeIn
 * through kHold, kFadeOut and kFinish to kDone, with timer, alpha and index shared between them.
 * With three lines this takes about 3 x 2 s, 3 s of hold and 1.25 s of fading out.
 */
#include "Managed/Game/Windows/MessageBox.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
using OrvexEngine::Color;
using OrvexEngine::Object;

namespace
{
Color White(float alpha)
{
    return Color{1.0f, 1.0f, 1.0f, alpha};
}
} // namespace

void MessageBox::_ctor()
{
    // Bind adds to this list, so it must exist before Create calls Bind. FadeIn also counts on
    // alpha, index and phase starting at 0, and they are not set here.
    lines = System::Collections::Generic::List<OrvexEngine::UI::Text*>::New();
    timer = kLineSeconds;
    fadeSpeed = 0.8f;
}

MessageBox* MessageBox::Create()
{
    OrvexEngine::GameObject* panel = UILoader::CreateUI(Moxtar::NewString(kPrefabPath));
    if (panel == nullptr)
        return nullptr;
    auto* box = panel->AddComponent<MessageBox>();
    box->Bind();
    return box;
}

void MessageBox::Bind()
{
    auto* transforms = System::Collections::Generic::List<OrvexEngine::Transform*>::New();
    get_gameObject()->GetComponentsInChildren<OrvexEngine::Transform>(true, transforms);
    for (OrvexEngine::Transform* transform : *transforms)
    {
        System::String* name = transform->get_name();
        // The prefix is tested first, so a child named like a line has to carry a Text. Lines are
        // switched on here, as the search includes inactive children, and start at alpha 0.
        if (name->StartsWith(Moxtar::NewString(kLinePrefix)))
        {
            auto* line = Moxtar::NotNull(transform->GetComponent<OrvexEngine::UI::Text>());
            lines->Add(line);
            line->get_gameObject()->SetActive(true);
            line->set_color(White(0.0f));
        }
        else if (System::String::Equals(name, Moxtar::NewString(kContentName)))
            contentObject = transform->get_gameObject();
        else if (System::String::Equals(name, Moxtar::NewString(kBackgroundName)))
            background = transform->GetComponent<OrvexEngine::UI::Image>();
    }
}

void MessageBox::Update()
{
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    switch (phase)
    {
    case kFadeIn: FadeIn(deltaTime); break;
    case kHold:
        timer -= deltaTime;
        if (timer < 0.0f)
        {
            phase = kFadeOut;
            // FadeIn left alpha at 0 after the last line, so the fade-out has to start again from
            // full.
            alpha = 1.0f;
        }
        break;
    case kFadeOut: FadeOut(deltaTime); break;
    case kFinish:
        Moxtar::NotNull(GameGuideTxt::get_Instance())->OnNarrativeFinished();
        Object::Destroy(get_gameObject(), kDestroyDelay);
        // Moves on at once, so the frames before the delayed destruction don't hand control back a
        // second time.
        phase = kDone;
        break;
    default: break;
    }
}

void MessageBox::FadeIn(float deltaTime)
{
    timer -= deltaTime;
    // Reached one frame after the last line's time is up, or on the first frame when there are no
    // lines.
    if (index >= lines->get_Count())
    {
        timer = kHoldSeconds;
        phase = kHold;
        return;
    }
    // At 0.8 per second a line is opaque after 1.25 s and stays so for the remaining 0.75 s of its
    // 2 s.
    alpha = std::min(alpha + fadeSpeed * deltaTime, 1.0f);
    (*lines)[index]->set_color(White(alpha));
    if (timer < 0.0f)
    {
        timer = kLineSeconds;
        ++index;
        alpha = 0.0f;
    }
}

void MessageBox::FadeOut(float deltaTime)
{
    alpha -= fadeSpeed * deltaTime;
    // The last colours below still apply.
    if (alpha <= 0.0f)
        phase = kFinish;
    for (OrvexEngine::UI::Text* line : *lines)
        line->set_color(White(alpha));
    // The background joins once the lines are fainter than it is, so it never brightens. At an
    // alpha of 0.6 it holds for the first 0.5 s, then fades with them.
    if (alpha < Moxtar::NotNull(background)->get_color().a)
        background->set_color(Color{0.0f, 0.0f, 0.0f, alpha});
}

namespace
{
const auto s_MessageBox = Moxtar::ClassBuilder<MessageBox>(kGameAssemblyName, "", "MessageBox")
                              .Parent<OrvexEngine::MoxtarBehaviour>()
                              .Field("lines", &MessageBox::lines, Moxtar::kFieldPrivate)
                              .Field("background", &MessageBox::background, Moxtar::kFieldPrivate)
                              .Field("contentObject", &MessageBox::contentObject, Moxtar::kFieldPrivate)
                              .Field("timer", &MessageBox::timer, Moxtar::kFieldPrivate)
                              .Field("alpha", &MessageBox::alpha, Moxtar::kFieldPrivate)
                              .Field("fadeSpeed", &MessageBox::fadeSpeed, Moxtar::kFieldPrivate)
                              .Field("index", &MessageBox::index, Moxtar::kFieldPrivate)
                              .Field("phase", &MessageBox::phase, Moxtar::kFieldPrivate)
                              .Constructor<&MessageBox::_ctor>()
                              .Method<&MessageBox::Update>("Update");
} // namespace
} // namespace Game
