#pragma once

#include <functional>
#include <string>

class AnimationClip;
class Object;

// An animation clip described in text, as Data/Animations/<name>.clip holds
// it: one entry per line, '#' starting a comment.
//   loop                                 the clip's time loops
//   compressed                           its rotation curves are stored compressed
//   sampleRate <frames per second>
//   rotation <path>                      a curve on the rotation of the transform at the path
//   position <path>                      a curve on its position
//   scale <path>                         a curve on its scale
//   float <class> <path> <attribute>     a curve on a property of the component of the
//                                        named class ("Animator" for the clip muscle values)
//   reference <class> <path> <attribute> a curve on an object reference of the component of
//                                        the named class (SpriteRenderer . m_Sprite)
//   key <time> <value> [<in-slope> <out-slope>]
//                                        a key of the curve above: the time, then the value's
//                                        4 (rotation), 3 (position, scale) or 1 (float)
//                                        components, then optionally both slopes (0 when left out)
//   key <time> <asset path>              a key of a reference curve: the asset's object (a
//                                        sprite's sprite) from that time on
//   event <time> <function> [float <value>] [int <value>] [string <text>]
//                                        an event calling the function, with its parameters
// A path names a transform below the animated object ("Body/Hat"), "." the
// object itself; an attribute and an event's string run to the end of the
// line. Keys of a curve and the events come in ascending time.
//
// The object of the asset at a path below the data folder; null, with the
// problem, when there is none.
using ClipAssetFinder = std::function<Object*(const std::string& path, std::string& problem)>;

// Fills the clip with what the text describes and bakes its curves for
// playback (the animation module's custom bindings, when registered, serve
// the reference curves they cover). False, with "line <n>: <problem>", when
// the text is not understood.
bool BuildAnimationClip(const std::string& text, const ClipAssetFinder& assets, AnimationClip& clip,
                        std::string& error);
