#pragma once

#include <string>

class AnimationClip;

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
//   key <time> <value> [<in-slope> <out-slope>]
//                                        a key of the curve above: the time, then the value's
//                                        4 (rotation), 3 (position, scale) or 1 (float)
//                                        components, then optionally both slopes (0 when left out)
//   event <time> <function> [float <value>] [int <value>] [string <text>]
//                                        an event calling the function, with its parameters
// A path names a transform below the animated object ("Body/Hat"), "." the
// object itself; an attribute and an event's string run to the end of the
// line. Keys of a curve and the events come in ascending time.
//
// Fills the clip with what the text describes and bakes its curves for
// playback. False, with "line <n>: <problem>", when the text is not understood.
bool BuildAnimationClip(const std::string& text, AnimationClip& clip, std::string& error);
