/*
 * Fades a graphic's alpha up and down at a steady rate until it is removed. Attach reuses or adds
 * the component and points it at the graphic, Update moves the alpha each frame and turns round at
 * 0 and 1, and Remove ends the blink. Update and Reset write the whole colour as white, so a tint
 * the graphic had before is not kept.
 */
#include "Managed/Game/UI/AttentionBlink.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
using OrvexEngine::Color;

AttentionBlink* AttentionBlink::Attach(OrvexEngine::UI::Graphic* graphic)
{
    OrvexEngine::GameObject* gameObject = Moxtar::NotNull(graphic)->get_gameObject();
    AttentionBlink* blink = gameObject->GetComponent<AttentionBlink>();
    if (blink == nullptr)
        blink = gameObject->AddComponent<AttentionBlink>();
    // Set for a reused blink too, which then drives the new graphic and carries on from its
    // current alpha and direction.
    blink->target = graphic;
    return blink;
}

void AttentionBlink::Remove(OrvexEngine::GameObject* gameObject)
{
    AttentionBlink* blink = Moxtar::NotNull(gameObject)->GetComponent<AttentionBlink>();
    if (blink == nullptr)
        return;
    // Raised before Reset, so an Update that still runs before the component is gone cannot
    // overwrite the opaque white.
    blink->stopped = true;
    blink->Reset();
    OrvexEngine::Object::Destroy(blink);
}

void AttentionBlink::Update()
{
    if (stopped)
        return;
    // At speed 1 a full fade takes one second and a cycle two. A step past the end is cut off:
    // 0.99 plus 0.02 becomes 1, and the next frame fades out.
    const float change = speed * OrvexEngine::Time::get_deltaTime();
    if (fadingOut)
    {
        alpha -= change;
        if (alpha < 0.0f)
        {
            alpha = 0.0f;
            fadingOut = false;
        }
    }
    else
    {
        alpha += change;
        if (alpha > 1.0f)
        {
            alpha = 1.0f;
            fadingOut = true;
        }
    }
    Moxtar::NotNull(target)->set_color(Color{1.0f, 1.0f, 1.0f, alpha});
}

void AttentionBlink::Reset()
{
    Moxtar::NotNull(target)->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
}

namespace
{
const auto s_AttentionBlink = Moxtar::ClassBuilder<AttentionBlink>(kGameAssemblyName, "", "AttentionBlink")
                                  .Parent<OrvexEngine::MoxtarBehaviour>()
                                  .Field("target", &AttentionBlink::target, Moxtar::kFieldPrivate)
                                  .Field("alpha", &AttentionBlink::alpha, Moxtar::kFieldPrivate)
                                  .Field("speed", &AttentionBlink::speed, Moxtar::kFieldPrivate)
                                  .Field("fadingOut", &AttentionBlink::fadingOut, Moxtar::kFieldPrivate)
                                  .Field("stopped", &AttentionBlink::stopped, Moxtar::kFieldPrivate)
                                  .Constructor<&AttentionBlink::_ctor>()
                                  .Method<&AttentionBlink::Update>("Update");
} // namespace
} // namespace Game
