#pragma once

// Registers the animation classes (Motion, AnimationClip,
// RuntimeAnimatorController, AnimatorController, DirectorPlayer and Animator,
// whose class initialisations register their message handlers), the binding
// cache's start-up pair and the animation module.
void RegisterAnimation();
