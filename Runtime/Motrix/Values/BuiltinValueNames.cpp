/*
 * Holds the list of built-in names and turns it, on first use, into a table that pairs each name
 * with its hash. A name's place in the list is its index, and the enumerators in the header rely
 * on these places, so inserting or moving a name shifts the meaning of the indices after it. The
 * static assertion catches a changed number of names but not a changed order. The ID lookup reads
 * the same table, so it too may be the call that builds it.
 */
#include "Runtime/Motrix/Values/BuiltinValueNames.h"

#include "Runtime/Motrix/Values/NameHash.h"

#include <array>
#include <iterator>

namespace motrix
{
namespace
{
// In index order; the indices are fixed.
// clang-format off
constexpr const char* kBuiltinNames[] = {
    /*   0 */ "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W",
    /*  12 */ "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out",
    /*  22 */ "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
    /*  27 */ "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
    /*  32 */ "OutA", "OutB", "OutC", "OutD", "OutE",
    /*  37 */ "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
    /*  44 */ "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO",
    /*  52 */ "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    /*  58 */ "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    /*  63 */ "BlendWeight", "StateWeight",
    /*  65 */ "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT",
    /*  70 */ "RightFoot.WeightR", "ComputeSource", "LookAt",
    /*  73 */ "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    /*  79 */ "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    /*  84 */ "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet",
    /*  90 */ "LeftFootSafeX", "RightFootSafeX",
    /*  92 */ "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    /*  99 */ "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};
// clang-format on
static_assert(std::size(kBuiltinNames) == kBuiltinValueNameCount);
} // namespace

const BuiltinValueName* GetBuiltinValueNames()
{
    // The language's one-time initialisation of the static publishes the
    // table only when every entry is written; concurrent first callers wait.
    static const std::array<BuiltinValueName, kBuiltinValueNameCount> table = [] {
        std::array<BuiltinValueName, kBuiltinValueNameCount> entries{};
        // Each entry points to the string literal itself, which lasts as long as the program, so
        // the names need no copies. Entry 43, for example, pairs "GravityWeight" with its hash.
        for (int i = 0; i < kBuiltinValueNameCount; ++i)
            entries[i] = {HashName(kBuiltinNames[i]), kBuiltinNames[i]};
        return entries;
    }();
    return table.data();
}

uint32_t GetBuiltinValueID(int index)
{
    // The index is used unchecked: callers must keep it from 0 to 102.
    return GetBuiltinValueNames()[index].m_ID;
}
} // namespace motrix
