#pragma once

// Makes one graphic pulse, its alpha going up and down, to draw the player
// to a hub entry; the screen that the entry opens removes it.

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"

namespace Game
{
class AttentionBlink : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor() { speed = 1.0f; }

    // The blink on the graphic's object, added when there is none, driving the graphic.
    static AttentionBlink* Attach(OrvexEngine::UI::Graphic* graphic);
    // Stops the blink on the object, if any, leaves its graphic opaque white
    // and destroys the blink.
    static void Remove(OrvexEngine::GameObject* gameObject);
    void Update();
    // Opaque white.
    void Reset();

    OrvexEngine::UI::Graphic* target;
    float alpha;
    // Alpha per second.
    float speed;
    bool fadingOut;
    bool stopped;
};
} // namespace Game
