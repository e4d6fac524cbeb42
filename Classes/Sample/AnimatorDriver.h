#pragma once

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Texture.h"

namespace Sample
{
// Drives the Animator of its game object from script code as a game does:
// when it starts it rebinds the Animator and plays a state; at a given frame
// it sets a trigger and a bool parameter; it reads the layer's state every
// frame after and reports, once, the state the Animator moved to.
class AnimatorDriver : public OrvexEngine::MoxtarBehaviour
{
public:
    void _ctor();
    void Start();
    void Update();

    System::String* playState;       // public string playState = "Idle";
    System::String* trigger;         // public string trigger = "Swap";
    System::String* flag;            // public string flag = "Swapped";
    int32_t triggerFrame;            // public int triggerFrame = 10;
    OrvexEngine::Animator* animator; // private Animator animator;
    int32_t frame;                   // private int frame;
    bool reported;                   // private bool reported;
};

// Reads back the pixel at the middle of the screen after its camera
// rendered, and reports its colour whenever it changes, so that a headless
// run shows what the frames hold.
class FrameProbe : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnPostRender();

    OrvexEngine::Texture2D* pixel; // private Texture2D pixel;
    int32_t shown;                 // private int shown; (the colour last reported, 0xRRGGBB + 1)
    int32_t frame;                 // private int frame;
};
} // namespace Sample
