#pragma once

#include <functional>
#include <string>

class AnimationClip;
class AnimatorController;

// An animator controller described in text, as Data/Animations/<name>.controller
// holds it: one entry per line, '#' starting a comment. Each layer plays a
// state machine of its own; entries after a "state" line describe that state,
// entries after a "transition" line that transition.
//   parameter <float|int|bool|trigger> <name> [<default>]
//                                      a parameter and its default value (0, false)
//   layer <name> [weight <w>] [additive]
//                                      a layer (weight 1, overriding) with its state machine
//   mask <path> [<weight>]             a transform (path below the animator) the layer
//                                      animates; a layer without entries animates all
//   state <name> [default]             a state of the layer; the first is the default
//                                      unless another says so
//   speed <number>                     the state's speed (1)
//   speedParameter <float parameter>   multiplies the speed
//   cycleOffset <number>               the state's normalised time offset (0)
//   cycleOffsetParameter <float parameter>
//   mirror                             the state plays mirrored
//   mirrorParameter <bool parameter>
//   loop                               the state's clips loop
//   tag <text>                         the state's tag
//   footIK <on|off>                    inverse kinematics on the feet (on)
//   writeDefaults <on|off>             values the state does not animate go back to their
//                                      defaults (on); off holds them
//   motion <clip>                      the state plays one clip
//   blend1d <float parameter>          the state plays a blend of the children below by
//                                      the parameter,
//   child <clip> <threshold>           each at its threshold, ascending
//   direct [normalized]                the state plays the children below, each weighted
//   child <clip> <float parameter>     by its parameter (divided by their sum above 1 when
//                                      normalized)
//   transition <state> [exitTime <t>] [duration <d>] [fixed] [offset <o>]
//              [interruption <none|source|destination|sourceThenDestination|destinationThenSource>]
//              [unordered] [toSelf]    a transition from the state above to a state of the
//                                      layer: waiting for the exit time when given, blending
//                                      for the duration (normalised time, seconds when fixed)
//   anyTransition <state> [...]        the same from any state of the layer
//   when <parameter> <if|ifNot|greater|less|equals|notEqual> [<threshold>]
//                                      a condition of the transition above: if and ifNot
//                                      test a bool or trigger, greater and less a float or
//                                      int, equals and notEqual an int
// Clips are named as the clips of Data/Animations are. Names are hashed as
// the animator hashes them; a state's path is "<layer>.<state>".
//
// Fills the controller with the constant, its clip list and its name table.
// False, with "line <n>: <problem>", when the text is not understood; the
// controller is then empty.
bool BuildAnimatorController(const std::string& text, const std::function<AnimationClip*(const std::string&)>& clips,
                             AnimatorController& controller, std::string& error);
