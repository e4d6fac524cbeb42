#pragma once

// Registers the animation classes: Motion and AnimationClip.
void RegisterAnimation();
