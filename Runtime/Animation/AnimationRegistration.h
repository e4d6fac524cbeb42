#pragma once

// Registers the animation classes: Motion, AnimationClip,
// RuntimeAnimatorController and AnimatorController, whose class
// initialisation registers its message handlers.
void RegisterAnimation();
