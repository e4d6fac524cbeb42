#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Texture.h"

namespace Sample
{
// An immediate-mode GUI panel: its OnGUI draws one text button over the
// middle of the screen in the default skin and reports each click; on every
// repaint it reads back a pixel inside the button, away from its text, and
// reports its colour whenever it changes, so that a headless run shows what
// the button looks like and when it is pressed.
class ButtonPanel : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor();
    void OnGUI();

    System::String* caption;       // public string caption = "Press";
    OrvexEngine::Texture2D* pixel; // private Texture2D pixel;
    int32_t shown;                 // private int shown; (the colour last reported, 0xRRGGBB + 1)
    int32_t repaints;              // private int repaints;
    int32_t changes;               // private int changes; (the colours reported so far)
    int32_t clicks;                // private int clicks;
};
} // namespace Sample
