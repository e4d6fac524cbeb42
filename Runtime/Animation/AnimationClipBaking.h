#pragma once

class AnimationClip;

// Bakes a clip's editable rotation, position, scale and float curves into the
// form the evaluation core plays: a muscle constant in the clip's arena whose
// streamed curves hold one cubic segment per key, whose constant curves hold
// the values of curves that never change, with the start and stop values of
// every curve and, for float curves on the Animator that name clip muscle
// values, the slots they drive; and the clip's generic bindings, one per
// curve group in curve order. Streamed groups come first, then the groups
// whose every component is constant. The clip's time range is its keys'.
// Object-reference curves are not baked. Replaces any constant the clip held.
void BakeAnimationClip(AnimationClip& clip, bool loopTime);
