#pragma once

class AnimationClip;

// Bakes a clip's editable rotation, position, scale, float and
// object-reference curves into the form the evaluation core plays: a muscle
// constant in the clip's arena whose streamed curves hold one cubic segment
// per key, whose constant curves hold the values of curves that never change,
// with the start and stop values of every curve and, for float curves on the
// Animator that name clip muscle values, the slots they drive; and the clip's
// generic bindings, one per curve group in curve order. A curve on a property
// that a custom binding serves (registered with the binding cache for the
// curve's class) takes that binding's attribute and custom type. An
// object-reference curve holds each key's object from its time on; its
// objects become the clip's object list. Streamed groups come first, then
// the groups whose every component is constant. The clip's time range is its
// keys'. Replaces any constant the clip held.
void BakeAnimationClip(AnimationClip& clip, bool loopTime);
