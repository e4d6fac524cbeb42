/*
 * Turns the line-based text of an animator controller into the flat constant, clip list and name
 * table of an AnimatorController. A first pass, ParseControllerLine, takes one line at a time and
 * collects entries in a ControllerText; a second, ConstantWriter, copies those entries into
 * records in the controller's arena. A line extends the newest layer, state or transition, so line
 * order matters, and a parameter has to stand above the lines that use it. Transition destinations
 * are looked up only in the second pass and may name states further down. A failure in either pass
 * leaves the controller cleared.
 */
#include "Tools/DataBuilder/AnimatorControllerText.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "Tools/DataBuilder/SourceText.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
// A checked parameter line. The value is a float whatever the type: 1 or 0 for a bool or trigger,
// a whole number for an int. WriteParameters converts it to the stored type.
struct ParameterEntry
{
    std::string name;
    uint32_t type;
    float value = 0.0f;
};

// A checked "when" line. The parameter is held as the hash of its name, and the threshold stays 0
// for if and ifNot, which take none.
struct ConditionEntry
{
    uint32_t mode;
    uint32_t parameter;
    float threshold = 0.0f;
};

// A transition or anyTransition line with the conditions below it. The initial values are what a
// left-out option means, and they reach the constant unchanged.
struct TransitionEntry
{
    // Resolved once every state of the layer is known.
    std::string destination;
    // Kept because the destination is checked after parsing, when the line being read is no longer
    // known; WriteTransitions puts it in its error.
    int line;
    // Left side of the transition's name: "AnyState", or the path of the state it starts from,
    // such as "Base.Idle".
    std::string source;
    float exitTime = 0.9f;
    // Set by the exitTime option alone, so the 0.9 above does not by itself make a transition
    // wait.
    bool hasExitTime = false;
    float duration = 0.0f;
    bool fixedDuration = false;
    float offset = 0.0f;
    int32_t interruption = motrix::kInterruptionNone;
    bool ordered = true;
    bool toSelf = false;
    std::vector<ConditionEntry> conditions;
};

// What a state plays. ParseMotion lets a state leave kNone once and refuses a second motion;
// WriteBlendTree chooses the shape of the tree by it.
enum class MotionKind
{
    kNone,
    kClip,
    kBlend1d,
    kDirect,
};

// A leaf of the state's blend tree: its clip and its threshold or parameter.
struct ChildEntry
{
    // Position in ControllerText::clips, as ReadClip hands it out.
    uint32_t clip;
    float threshold;
    // Stays kNoBlendParameter below a 1D blend, which uses the threshold; WriteBlendTree reads it
    // for a direct blend only.
    uint32_t parameter;
};

// A state line with the option, motion and transition lines that follow it. The parameter fields
// hold name hashes and stay 0 when the state has no such line.
struct StateEntry
{
    std::string name;
    float speed = 1.0f;
    uint32_t speedParameter = 0;
    float cycleOffset = 0.0f;
    uint32_t cycleOffsetParameter = 0;
    bool mirror = false;
    uint32_t mirrorParameter = 0;
    bool loop = false;
    std::string tag;
    bool footIK = true;
    bool writeDefaults = true;
    MotionKind motion = MotionKind::kNone;
    // Used by kClip only; the blends keep their clips in children.
    uint32_t clip = 0;
    uint32_t blendParameter = 0;
    bool normalized = false;
    std::vector<ChildEntry> children;
    std::vector<TransitionEntry> transitions;
};

// A layer line with its mask, its states and the transitions that start from any state. The order
// of states is the order in the constant, so an index into it serves as a state index there as
// well.
struct LayerEntry
{
    std::string name;
    float weight = 1.0f;
    bool additive = false;
    std::vector<motrix::SkeletonMaskElement> mask;
    std::vector<StateEntry> states;
    // Index into states; the initial 0 makes the first state the default when no state line says
    // otherwise.
    int defaultState = 0;
    bool defaultGiven = false;
    std::vector<TransitionEntry> anyTransitions;
};

// Everything parsed so far, together with the place where the next line attaches: the last layer,
// its last state and the current transition.
struct ControllerText
{
    explicit ControllerText(const std::function<AnimationClip*(const std::string&)>& find) : findClip(find) {}

    // A reference to the caller's function, not a copy, so that function has to outlive this
    // object.
    const std::function<AnimationClip*(const std::string&)>& findClip;
    std::vector<ParameterEntry> parameters;
    std::vector<LayerEntry> layers;
    // Each clip once, in the order of first use. Positions in this list are written into the
    // constant as clip IDs, so entries must not be reordered or removed after parsing.
    std::vector<AnimationClip*> clips;
    // The transition the conditions that follow belong to.
    TransitionEntry* transition = nullptr;
    // Number of the line being parsed, set before each call of ParseControllerLine and copied into
    // the transitions.
    int line = 0;

    // The layer that mask, state and anyTransition lines extend, null before the first one. Adding
    // a layer may move the others in memory, so the pointer is fetched anew for each line.
    LayerEntry* Layer() { return layers.empty() ? nullptr : &layers.back(); }
    // The newest state of the newest layer. It is null right after a layer line, which keeps a
    // stray option from changing a state of the previous layer.
    StateEntry* State()
    {
        return layers.empty() || layers.back().states.empty() ? nullptr : &layers.back().states.back();
    }
};

// Reads the next word as a number and refuses infinities and NaN. A false result leaves the stream
// or the value unusable, so callers turn it into a problem and stop.
bool ReadNumber(std::istringstream& words, float& value)
{
    return bool(words >> value) && std::isfinite(value);
}

// Tests for leftover words by trying to read one, which consumes it; call it only when nothing
// else is to be read from the stream.
bool IsEnd(std::istringstream& words)
{
    std::string rest;
    return !(words >> rest);
}

// Null when no line so far has declared the name. The search sees only the lines above the current
// one, which is why declarations have to come first. The pointer must not be kept across a new
// parameter.
const ParameterEntry* FindParameter(const ControllerText& text, const std::string& name)
{
    for (const ParameterEntry& parameter : text.parameters)
    {
        if (parameter.name == name)
            return &parameter;
    }
    return nullptr;
}

// The ID of the named parameter when it is of one of the two types.
bool ReadParameter(const ControllerText& text, std::istringstream& words, uint32_t type, uint32_t otherType,
                   const char* kindName, uint32_t& id, std::string& problem)
{
    // A missing word leaves the name empty. ParseParameter admits no empty names, so the lookup
    // fails and the line is reported as an unknown parameter.
    std::string name;
    words >> name;
    const ParameterEntry* parameter = FindParameter(text, name);
    if (parameter == nullptr)
        problem = "unknown parameter '" + name + "'";
    else if (parameter->type != type && parameter->type != otherType)
        problem = "'" + name + "' is not a " + kindName + " parameter";
    else
        id = motrix::HashName(name.c_str());
    // Success is read off the problem text, so the caller must pass it in empty. The other parse
    // functions that end this way need the same.
    return problem.empty();
}

// The clip's position in the controller's clip list, added on first use.
bool ReadClip(ControllerText& text, std::istringstream& words, uint32_t& index, std::string& problem)
{
    std::string name;
    words >> name;
    // The lookup function is not called with an empty name; a missing word ends as an unknown
    // clip.
    AnimationClip* clip = name.empty() ? nullptr : text.findClip(name);
    if (clip == nullptr)
    {
        problem = "unknown clip '" + name + "'";
        return false;
    }
    // Compares the clips themselves and not their names, so two states that play the same clip
    // share one index.
    const auto found = std::find(text.clips.begin(), text.clips.end(), clip);
    // Taken before the push, which would invalidate the iterator. For a new clip the distance to
    // the end is the index it is about to get: with two clips in the list, 2.
    index = uint32_t(found - text.clips.begin());
    if (found == text.clips.end())
        text.clips.push_back(clip);
    return true;
}

// Adds a parameter once its type, name and optional default value have passed. Names are unique
// across all types, since every later line refers to a parameter by name alone.
bool ParseParameter(ControllerText& text, std::istringstream& words, std::string& problem)
{
    std::string kind;
    ParameterEntry parameter;
    words >> kind >> parameter.name;
    if (kind == "float")
        parameter.type = motrix::kFloatType;
    else if (kind == "int")
        parameter.type = motrix::kIntType;
    else if (kind == "bool")
        parameter.type = motrix::kBoolType;
    else if (kind == "trigger")
        parameter.type = motrix::kTriggerType;
    else
    {
        problem = "a parameter is a float, int, bool or trigger";
        return false;
    }
    std::string value;
    if (parameter.name.empty())
        problem = "a parameter needs a name";
    else if (FindParameter(text, parameter.name) != nullptr)
        problem = "parameter '" + parameter.name + "' is given twice";
    else if (words >> value)
    {
        const bool boolean = parameter.type == motrix::kBoolType || parameter.type == motrix::kTriggerType;
        // The value gets a stream of its own so that IsEnd can spot trailing characters: "1.5kg"
        // reads as 1.5 but leaves "kg" and is refused.
        std::istringstream number(value);
        if (boolean && (value == "true" || value == "false"))
            parameter.value = value == "true" ? 1.0f : 0.0f;
        else if (boolean || !ReadNumber(number, parameter.value) || !IsEnd(number) ||
                 (parameter.type == motrix::kIntType && parameter.value != std::floor(parameter.value)))
            problem = "'" + value + "' is no " + kind + " value";
    }
    if (problem.empty())
        text.parameters.push_back(parameter);
    return problem.empty();
}

// Adds a layer, which becomes the target of the lines below it. Nothing is stored until the name
// and all options have passed.
bool ParseLayer(ControllerText& text, std::istringstream& words, std::string& problem)
{
    LayerEntry layer;
    words >> layer.name;
    if (layer.name.empty())
        problem = "a layer needs a name";
    for (std::string option; problem.empty() && words >> option;)
    {
        // A weight without a valid number fails this test and ends in the else branch below, so it
        // is reported like an unknown option.
        if (option == "weight" && ReadNumber(words, layer.weight))
            continue;
        if (option == "additive")
            layer.additive = true;
        else
            problem = "a layer takes 'weight <w>' and 'additive'";
    }
    // Layer names must differ because they begin the state paths: two layers named Base, each with
    // a state Idle, would both produce "Base.Idle" and the same hash.
    for (const LayerEntry& other : text.layers)
    {
        if (other.name == layer.name)
            problem = "layer '" + layer.name + "' is given twice";
    }
    if (problem.empty())
    {
        text.layers.push_back(layer);
        // Ends the previous transition, so a "when" line directly below a layer is an error and
        // not a condition of the layer before.
        text.transition = nullptr;
    }
    return problem.empty();
}

bool ParseState(ControllerText& text, std::istringstream& words, std::string& problem)
{
    LayerEntry* layer = text.Layer();
    StateEntry state;
    words >> state.name;
    std::string option;
    // Stays empty when the line holds only a name, which the checks below accept.
    words >> option;
    if (layer == nullptr)
        problem = "a state needs a layer above it";
    else if (state.name.empty() || (!option.empty() && option != "default") || !IsEnd(words))
        problem = "a state takes a name and 'default'";
    else if (std::any_of(layer->states.begin(), layer->states.end(),
                         [&](const StateEntry& other) { return other.name == state.name; }))
        problem = "state '" + state.name + "' is given twice";
    else
    {
        if (option == "default")
        {
            // The size before the push is the index this state will have: the third state of a
            // layer stores 2.
            layer->defaultState = int(layer->states.size());
            layer->defaultGiven = true;
        }
        layer->states.push_back(state);
        // Conditions belong to a transition below their own state, so a new state starts without
        // one.
        text.transition = nullptr;
    }
    return problem.empty();
}

// Parses both kinds of transition. They differ in what must stand above them, in the source name
// and in the list they join; the options are the same.
bool ParseTransition(ControllerText& text, std::istringstream& words, bool fromAnyState, std::string& problem)
{
    LayerEntry* layer = text.Layer();
    StateEntry* state = text.State();
    // A transition from any state needs just a layer, an ordinary one a state. A state implies a
    // layer, so both branches may use the layer from here on.
    if (fromAnyState ? layer == nullptr : state == nullptr)
    {
        problem = fromAnyState ? "a transition needs a layer above it" : "a transition needs a state above it";
        return false;
    }
    TransitionEntry transition;
    transition.line = text.line;
    transition.source = fromAnyState ? "AnyState" : layer->name + "." + state->name;
    words >> transition.destination;
    // The position of a word is the number stored in the constant, so the order is part of the
    // format: "source" gives 1, "sourceThenDestination" 3.
    static constexpr const char* kInterruptions[] = {"none", "source", "destination", "sourceThenDestination",
                                                     "destinationThenSource"};
    // Options may come in any order. One that takes a number matches only if the number reads
    // well; otherwise it falls through to the last branch and is reported by name.
    for (std::string option; problem.empty() && words >> option;)
    {
        if (option == "exitTime" && ReadNumber(words, transition.exitTime))
            transition.hasExitTime = true;
        else if (option == "duration" && ReadNumber(words, transition.duration))
            continue;
        else if (option == "offset" && ReadNumber(words, transition.offset))
            continue;
        else if (option == "fixed")
            transition.fixedDuration = true;
        else if (option == "unordered")
            transition.ordered = false;
        else if (option == "toSelf")
            transition.toSelf = true;
        else if (option == "interruption")
        {
            std::string source;
            words >> source;
            const auto found = std::find(std::begin(kInterruptions), std::end(kInterruptions), source);
            if (found == std::end(kInterruptions))
                problem = "unknown interruption '" + source + "'";
            transition.interruption = int32_t(found - std::begin(kInterruptions));
        }
        else
            problem = "unknown transition option '" + option + "'";
    }
    if (transition.destination.empty())
        problem = "a transition needs a destination state";
    if (!problem.empty())
        return false;
    std::vector<TransitionEntry>& list = fromAnyState ? layer->anyTransitions : state->transitions;
    list.push_back(transition);
    // Points into the vector for the "when" lines that follow. Another push may move the elements,
    // but each push here sets the pointer again, and a new state or layer clears it.
    text.transition = &list.back();
    return true;
}

// Adds a condition to the current transition after checking that the test fits the parameter's
// type. State options in between do not end the transition; only another transition, a state or a
// layer does.
bool ParseCondition(ControllerText& text, std::istringstream& words, std::string& problem)
{
    if (text.transition == nullptr)
    {
        problem = "a condition needs a transition above it";
        return false;
    }
    std::string name;
    std::string mode;
    words >> name >> mode;
    const ParameterEntry* parameter = FindParameter(text, name);
    if (parameter == nullptr)
    {
        problem = "unknown parameter '" + name + "'";
        return false;
    }
    // A test word, its constant and the parameter types it accepts. A test for one type only lists
    // that type twice, so the check below needs no special case.
    struct Mode
    {
        const char* name;
        uint32_t mode;
        uint32_t types[2];
    };
    static constexpr Mode kModes[] = {
        {"if", motrix::kConditionIf, {motrix::kBoolType, motrix::kTriggerType}},
        {"ifNot", motrix::kConditionIfNot, {motrix::kBoolType, motrix::kTriggerType}},
        {"greater", motrix::kConditionGreater, {motrix::kFloatType, motrix::kIntType}},
        {"less", motrix::kConditionLess, {motrix::kFloatType, motrix::kIntType}},
        {"equals", motrix::kConditionEquals, {motrix::kIntType, motrix::kIntType}},
        {"notEqual", motrix::kConditionNotEqual, {motrix::kIntType, motrix::kIntType}},
    };
    const Mode* found = nullptr;
    for (const Mode& candidate : kModes)
    {
        if (mode == candidate.name)
            found = &candidate;
    }
    ConditionEntry condition{0, motrix::HashName(name.c_str())};
    // An int named Ammo passes with "equals", whose types are int and int, but fails with "if",
    // which wants a bool or trigger.
    const bool tested = found != nullptr && (parameter->type == found->types[0] || parameter->type == found->types[1]);
    const bool needsThreshold =
        found != nullptr && found->mode != motrix::kConditionIf && found->mode != motrix::kConditionIfNot;
    if (found == nullptr)
        problem = "unknown condition '" + mode + "'";
    else if (!tested)
        problem = "'" + mode + "' does not test parameter '" + name + "'";
    else if (needsThreshold ? !ReadNumber(words, condition.threshold) || !IsEnd(words) : !IsEnd(words))
        problem = needsThreshold ? "'" + mode + "' needs a threshold" : "'" + mode + "' takes no threshold";
    if (!problem.empty())
        return false;
    condition.mode = found->mode;
    text.transition->conditions.push_back(condition);
    return true;
}

bool ParseMotion(ControllerText& text, const std::string& keyword, std::istringstream& words, StateEntry& state,
                 std::string& problem)
{
    // Handled before the check for an existing motion, because a child needs a motion above it
    // while the other keywords need there to be none.
    if (keyword == "child")
    {
        ChildEntry child{0, 0.0f, motrix::kNoBlendParameter};
        if (state.motion != MotionKind::kBlend1d && state.motion != MotionKind::kDirect)
            problem = "a child needs a blend1d or direct motion above it";
        else if (!ReadClip(text, words, child.clip, problem))
            return false;
        else if (state.motion == MotionKind::kBlend1d)
        {
            if (!ReadNumber(words, child.threshold))
                problem = "a child of a 1D blend needs a threshold";
            else if (!state.children.empty() && child.threshold < state.children.back().threshold)
                problem = "thresholds must ascend";
        }
        else
            ReadParameter(text, words, motrix::kFloatType, motrix::kFloatType, "float", child.parameter, problem);
        if (problem.empty())
            state.children.push_back(child);
        return problem.empty();
    }
    if (state.motion != MotionKind::kNone)
    {
        problem = "the state has a motion already";
        return false;
    }
    if (keyword == "motion")
    {
        state.motion = MotionKind::kClip;
        return ReadClip(text, words, state.clip, problem);
    }
    if (keyword == "blend1d")
    {
        state.motion = MotionKind::kBlend1d;
        return ReadParameter(text, words, motrix::kFloatType, motrix::kFloatType, "float", state.blendParameter,
                             problem);
    }
    // Only "direct" gets here, since ParseControllerLine and ParseStateOption have dealt with
    // every other keyword.
    std::string option;
    words >> option;
    state.motion = MotionKind::kDirect;
    state.normalized = option == "normalized";
    if (!option.empty() && !state.normalized)
        problem = "'direct' takes 'normalized'";
    return problem.empty();
}

// Reads on or off. Any other word, or none, sets the problem, and the false stored then does not
// matter because parsing stops.
bool ReadSwitch(std::istringstream& words, bool& value, std::string& problem, const std::string& keyword)
{
    std::string word;
    words >> word;
    if (word != "on" && word != "off")
        problem = "'" + keyword + "' is on or off";
    value = word == "on";
    return problem.empty();
}

// Applies an option to the newest state in place. A value may already be changed when a problem is
// found, which has no effect because the whole text is then rejected. Keywords not handled here
// are passed on as motions.
bool ParseStateOption(ControllerText& text, const std::string& keyword, std::istringstream& words, std::string& problem)
{
    StateEntry* state = text.State();
    if (state == nullptr)
        problem = "'" + keyword + "' needs a state above it";
    else if (keyword == "speed")
    {
        if (!ReadNumber(words, state->speed))
            problem = "a speed needs a number";
    }
    else if (keyword == "cycleOffset")
    {
        if (!ReadNumber(words, state->cycleOffset))
            problem = "a cycle offset needs a number";
    }
    else if (keyword == "speedParameter")
        ReadParameter(text, words, motrix::kFloatType, motrix::kFloatType, "float", state->speedParameter, problem);
    else if (keyword == "cycleOffsetParameter")
        ReadParameter(text, words, motrix::kFloatType, motrix::kFloatType, "float", state->cycleOffsetParameter,
                      problem);
    else if (keyword == "mirrorParameter")
        ReadParameter(text, words, motrix::kBoolType, motrix::kTriggerType, "bool", state->mirrorParameter, problem);
    else if (keyword == "mirror")
        state->mirror = true;
    else if (keyword == "loop")
        state->loop = true;
    else if (keyword == "tag")
    {
        state->tag = RestOfLine(words);
        if (state->tag.empty())
            problem = "a tag needs a text";
    }
    else if (keyword == "footIK")
        ReadSwitch(words, state->footIK, problem, keyword);
    else if (keyword == "writeDefaults")
        ReadSwitch(words, state->writeDefaults, problem, keyword);
    else
        return ParseMotion(text, keyword, words, *state, problem);
    return problem.empty();
}

// Adds one transform to the newest layer's mask. The path is kept only as a hash, and the weight
// is 1 unless given.
bool ParseMask(ControllerText& text, std::istringstream& words, std::string& problem)
{
    LayerEntry* layer = text.Layer();
    std::string path;
    words >> path;
    motrix::SkeletonMaskElement element{motrix::HashName(path.c_str()), 1.0f};
    std::string weight;
    if (layer == nullptr)
        problem = "a mask needs a layer above it";
    else if (path.empty())
        problem = "a mask needs a path";
    else if (words >> weight)
    {
        std::istringstream number(weight);
        if (!ReadNumber(number, element.m_Weight) || !IsEnd(number))
            problem = "a mask weight is a number";
    }
    if (problem.empty())
        layer->mask.push_back(element);
    return problem.empty();
}

// Picks the parse function by the first word of a line. The stream then stands behind the keyword,
// so each function starts with its own arguments.
bool ParseControllerLine(ControllerText& text, const std::string& line, std::string& problem)
{
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "parameter")
        return ParseParameter(text, words, problem);
    if (keyword == "layer")
        return ParseLayer(text, words, problem);
    if (keyword == "mask")
        return ParseMask(text, words, problem);
    if (keyword == "state")
        return ParseState(text, words, problem);
    if (keyword == "transition" || keyword == "anyTransition")
        return ParseTransition(text, words, keyword == "anyTransition", problem);
    if (keyword == "when")
        return ParseCondition(text, words, problem);
    // Listed here so that an unknown word is reported as such. ParseStateOption would send it on
    // to ParseMotion, which treats what it does not recognise as "direct"; a new state keyword
    // must therefore be added in both places.
    static constexpr const char* kStateKeywords[] = {"speed",       "speedParameter",
                                                     "cycleOffset", "cycleOffsetParameter",
                                                     "mirror",      "mirrorParameter",
                                                     "loop",        "tag",
                                                     "footIK",      "writeDefaults",
                                                     "motion",      "blend1d",
                                                     "direct",      "child"};
    if (std::find(std::begin(kStateKeywords), std::end(kStateKeywords), keyword) != std::end(kStateKeywords))
        return ParseStateOption(text, keyword, words, problem);
    problem = "unknown entry '" + keyword + "'";
    return false;
}

// Counts what the constant's records take, alignment slack included: the
// size a reader reserves so that they share one block.
class SizeCountingAllocator final : public motrix::memory::Allocator
{
public:
    explicit SizeCountingAllocator(motrix::memory::Allocator& target) : m_Target(target) {}
    ~SizeCountingAllocator() = default;

    void* Allocate(size_t size, size_t alignment) override
    {
        // Counts the worst case, as aligning a block skips at most alignment - 1 bytes. 40 bytes
        // at an alignment of 16 count as 55, wherever the block lands.
        m_Bytes += size + alignment - 1;
        return m_Target.Allocate(size, alignment);
    }
    // Does not lower the count, so Bytes gives the total ever requested.
    void Deallocate(void* block) override { m_Target.Deallocate(block); }
    size_t Bytes() const { return m_Bytes; }

private:
    motrix::memory::Allocator& m_Target;
    size_t m_Bytes = 0;
};

// Writes the described controller into its arena as a flat constant.
class ConstantWriter
{
public:
    ConstantWriter(ControllerText& text, AnimatorController& controller)
        : m_Text(text), m_Controller(controller), m_Allocator(controller.GetArena())
    {
    }

    // False, with the problem and its line, when a transition names no state of its layer.
    bool Write(std::string& error)
    {
        // Layers and state machines are parallel arrays: the layer at index i names machine i as
        // its own. Leaving early on an error abandons the records made so far, and the caller
        // clears the controller.
        auto* constant = New<motrix::ControllerConstant>();
        const uint32_t layerCount = uint32_t(m_Text.layers.size());
        Array(constant->m_LayerArray, layerCount);
        Array(constant->m_StateMachineArray, layerCount);
        for (uint32_t i = 0; i < layerCount; ++i)
        {
            const LayerEntry& layer = m_Text.layers[i];
            constant->m_LayerArray[i].Set(WriteLayer(layer, i));
            motrix::StateMachineConstant* machine = WriteMachine(layer, error);
            if (machine == nullptr)
                return false;
            constant->m_StateMachineArray[i].Set(machine);
            // Called for its entry in the name table; the layer records no ID of its own here.
            Name(layer.name);
        }
        WriteParameters(*constant);
        // Comes last because the count is complete only after the parameters have been written.
        m_Controller.SetController(constant, uint32_t(m_Allocator.Bytes()));
        return true;
    }

private:
    template<class T>
    T* New()
    {
        return motrix::memory::NewRecord<T>(&m_Allocator, 16);
    }
    template<class T>
    void Array(motrix::OffsetArray<T>& array, uint32_t count)
    {
        motrix::memory::NewRecordArray(array, count, m_Allocator);
    }
    // Hashes a name and enters it in the controller's name table, so that the ID can be traced
    // back to text. A hash of 0 is not entered. Writing the same name again just stores the same
    // text.
    uint32_t Name(const std::string& name)
    {
        const uint32_t id = motrix::HashName(name.c_str());
        if (id != 0)
            m_Controller.GetTOS()[id] = name.c_str();
        return id;
    }

    motrix::LayerConstant* WriteLayer(const LayerEntry& layer, uint32_t index)
    {
        auto* record = New<motrix::LayerConstant>();
        record->m_StateMachineIndex = index;
        record->m_DefaultWeight = layer.weight;
        record->m_LayerBlendingMode = layer.additive ? motrix::kLayerBlendingAdditive : motrix::kLayerBlendingOverride;
        auto* mask = New<motrix::SkeletonMask>();
        // Without mask lines the array gets a length of 0 and the copy does nothing.
        Array(mask->m_Data, uint32_t(layer.mask.size()));
        std::copy(layer.mask.begin(), layer.mask.end(), mask->m_Data.data());
        record->m_SkeletonMask.Set(mask);
        return record;
    }

    // Writes the states in the order of the entry, which the default index and the transitions'
    // destination indices rely on. Null means that a transition names an unknown state; the error
    // is then set.
    motrix::StateMachineConstant* WriteMachine(const LayerEntry& layer, std::string& error)
    {
        auto* machine = New<motrix::StateMachineConstant>();
        machine->m_DefaultState = uint32_t(layer.defaultState);
        machine->m_MotionSetCount = 1;
        Array(machine->m_StateConstantArray, uint32_t(layer.states.size()));
        for (uint32_t i = 0; i < layer.states.size(); ++i)
        {
            motrix::StateConstant* state = WriteState(layer, layer.states[i], error);
            if (state == nullptr)
                return nullptr;
            machine->m_StateConstantArray[i].Set(state);
        }
        return WriteTransitions(machine->m_AnyStateTransitionConstantArray, layer, layer.anyTransitions, error)
                   ? machine
                   : nullptr;
    }

    motrix::StateConstant* WriteState(const LayerEntry& layer, const StateEntry& entry, std::string& error)
    {
        auto* state = New<motrix::StateConstant>();
        state->m_NameID = Name(entry.name);
        // A state lies directly in its layer's machine, so its path and full path are the same
        // text, such as "Base.Walk".
        state->m_PathID = state->m_FullPathID = Name(layer.name + "." + entry.name);
        state->m_TagID = entry.tag.empty() ? 0 : Name(entry.tag);
        state->m_SpeedParamID = entry.speedParameter;
        state->m_MirrorParamID = entry.mirrorParameter;
        state->m_CycleOffsetParamID = entry.cycleOffsetParameter;
        state->m_Speed = entry.speed;
        state->m_CycleOffset = entry.cycleOffset;
        state->m_IKOnFeet = entry.footIK;
        state->m_WriteDefaultValues = entry.writeDefaults;
        state->m_Loop = entry.loop;
        state->m_Mirror = entry.mirror;
        Array(state->m_BlendTreeConstantIndexArray, 1);
        // Refers to the state's single tree, number 0, or is -1 for a state without motion, whose
        // tree array is then not allocated.
        state->m_BlendTreeConstantIndexArray[0] = entry.motion == MotionKind::kNone ? -1 : 0;
        if (entry.motion != MotionKind::kNone)
        {
            Array(state->m_BlendTreeConstantArray, 1);
            state->m_BlendTreeConstantArray[0].Set(WriteBlendTree(entry));
        }
        return WriteTransitions(state->m_TransitionConstantArray, layer, entry.transitions, error) ? state : nullptr;
    }

    // Gives a node all three blend records whatever its type. WriteBlendTree follows these
    // pointers on the root without a check, so they have to be set here.
    motrix::BlendTreeNodeConstant* Node()
    {
        auto* node = New<motrix::BlendTreeNodeConstant>();
        node->m_Blend1dData.Set(New<motrix::Blend1dDataConstant>());
        node->m_Blend2dData.Set(New<motrix::Blend2dDataConstant>());
        node->m_BlendDirectData.Set(New<motrix::BlendDirectDataConstant>());
        return node;
    }

    // A node that plays one clip. The ID is the position in the parsed clip list, which
    // BuildAnimatorController later copies to the controller in the same order.
    motrix::BlendTreeNodeConstant* Leaf(uint32_t clip)
    {
        motrix::BlendTreeNodeConstant* node = Node();
        node->m_ClipID = clip;
        node->m_Duration = 1.0f;
        return node;
    }

    // A clip is a tree of one leaf; a blend a root over one leaf per child.
    motrix::BlendTreeConstant* WriteBlendTree(const StateEntry& entry)
    {
        auto* tree = New<motrix::BlendTreeConstant>();
        if (entry.motion == MotionKind::kClip)
        {
            Array(tree->m_NodeArray, 1);
            tree->m_NodeArray[0].Set(Leaf(entry.clip));
            return tree;
        }
        const uint32_t count = uint32_t(entry.children.size());
        // One node more than there are children, for the root at 0. Three children give nodes 0 to
        // 3 and the child indices 1, 2 and 3. A blend without children is the root alone.
        Array(tree->m_NodeArray, count + 1);
        motrix::BlendTreeNodeConstant* root = Node();
        tree->m_NodeArray[0].Set(root);
        Array(root->m_ChildIndices, count);
        for (uint32_t i = 0; i < count; ++i)
        {
            root->m_ChildIndices[i] = i + 1;
            tree->m_NodeArray[i + 1].Set(Leaf(entry.children[i].clip));
        }
        if (entry.motion == MotionKind::kBlend1d)
        {
            root->m_BlendType = motrix::kBlendTree1d;
            root->m_BlendEventID = entry.blendParameter;
            // Bound by reference so that the array is allocated in the root's own record.
            // Thresholds keep the order of the leaves, so threshold i belongs to node i + 1.
            motrix::OffsetArray<float>& thresholds = root->m_Blend1dData.Get()->m_ChildThresholdArray;
            Array(thresholds, count);
            for (uint32_t i = 0; i < count; ++i)
                thresholds[i] = entry.children[i].threshold;
        }
        else
        {
            // Can only be a direct blend: WriteState does not ask for a tree when there is no
            // motion, and a single clip has returned above.
            root->m_BlendType = motrix::kBlendTreeDirect;
            motrix::BlendDirectDataConstant& data = *root->m_BlendDirectData.Get();
            data.m_NormalizedBlendValues = entry.normalized;
            Array(data.m_ChildBlendEventIDArray, count);
            for (uint32_t i = 0; i < count; ++i)
                data.m_ChildBlendEventIDArray[i] = entry.children[i].parameter;
        }
        return tree;
    }

    // Writes a transition list of a state or of the whole machine, in text order. All destinations
    // are searched in the given layer, so a transition cannot lead into another one.
    bool WriteTransitions(motrix::OffsetArray<motrix::OffsetPtr<motrix::TransitionConstant>>& array,
                          const LayerEntry& layer, const std::vector<TransitionEntry>& entries, std::string& error)
    {
        Array(array, uint32_t(entries.size()));
        for (uint32_t i = 0; i < entries.size(); ++i)
        {
            const TransitionEntry& entry = entries[i];
            const auto destination =
                std::find_if(layer.states.begin(), layer.states.end(),
                             [&](const StateEntry& state) { return state.name == entry.destination; });
            if (destination == layer.states.end())
            {
                error = "line " + std::to_string(entry.line) + ": layer '" + layer.name + "' has no state '" +
                        entry.destination + "'";
                return false;
            }
            auto* transition = New<motrix::TransitionConstant>();
            // States are written in list order, so the position is the index: with Idle, Walk and
            // Run, a transition to Run stores 2.
            transition->m_DestinationState = uint32_t(destination - layer.states.begin());
            // Named after both ends, such as "Base.Idle -> Base.Walk" or "AnyState -> Base.Walk".
            // Two transitions between the same states therefore share one ID.
            transition->m_FullPathID = transition->m_ID = transition->m_UserID =
                Name(entry.source + " -> " + layer.name + "." + entry.destination);
            transition->m_TransitionDuration = entry.duration;
            transition->m_TransitionOffset = entry.offset;
            transition->m_ExitTime = entry.exitTime;
            transition->m_HasExitTime = entry.hasExitTime;
            transition->m_HasFixedDuration = entry.fixedDuration;
            transition->m_InterruptionSource = entry.interruption;
            transition->m_OrderedInterruption = entry.ordered;
            transition->m_CanTransitionToSelf = entry.toSelf;
            Array(transition->m_ConditionConstantArray, uint32_t(entry.conditions.size()));
            for (uint32_t k = 0; k < entry.conditions.size(); ++k)
            {
                auto* condition = New<motrix::ConditionConstant>();
                condition->m_ConditionMode = entry.conditions[k].mode;
                condition->m_EventID = entry.conditions[k].parameter;
                condition->m_EventThreshold = entry.conditions[k].threshold;
                transition->m_ConditionConstantArray[k].Set(condition);
            }
            array[i].Set(transition);
        }
        return true;
    }

    // Each parameter at the next index of its kind, bools and triggers sharing one.
    void WriteParameters(motrix::ControllerConstant& constant)
    {
        // Values are sorted by type into three arrays while the parameter list keeps the text
        // order. For float Speed, bool Grounded, int Mode and trigger Jump the indices are 0, 0, 0
        // and 1, since Jump follows Grounded among the bools.
        auto* values = New<motrix::ValueArrayConstant>();
        auto* defaults = New<motrix::ValueArray>();
        Array(values->m_ValueArray, uint32_t(m_Text.parameters.size()));
        std::vector<bool> bools;
        std::vector<int32_t> ints;
        std::vector<float> floats;
        for (uint32_t i = 0; i < m_Text.parameters.size(); ++i)
        {
            const ParameterEntry& parameter = m_Text.parameters[i];
            uint32_t index;
            if (parameter.type == motrix::kFloatType)
            {
                index = uint32_t(floats.size());
                floats.push_back(parameter.value);
            }
            else if (parameter.type == motrix::kIntType)
            {
                index = uint32_t(ints.size());
                ints.push_back(int32_t(parameter.value));
            }
            else
            {
                index = uint32_t(bools.size());
                bools.push_back(parameter.value != 0.0f);
            }
            // Type and index together locate the default value; the index alone is ambiguous, as
            // each array starts at 0.
            values->m_ValueArray[i] = {Name(parameter.name), 0, parameter.type, index};
        }
        Array(defaults->m_BoolValues, uint32_t(bools.size()));
        // Copied element by element through iterators, because a vector of bool packs its values
        // and has no plain array to copy from.
        std::copy(bools.begin(), bools.end(), defaults->m_BoolValues.data());
        Array(defaults->m_IntValues, uint32_t(ints.size()));
        std::copy(ints.begin(), ints.end(), defaults->m_IntValues.data());
        Array(defaults->m_FloatValues, uint32_t(floats.size()));
        std::copy(floats.begin(), floats.end(), defaults->m_FloatValues.data());
        constant.m_Values.Set(values);
        constant.m_DefaultValues.Set(defaults);
    }

    ControllerText& m_Text;
    AnimatorController& m_Controller;
    // Wraps the controller's arena, so the records stay with the controller when the writer is
    // gone.
    SizeCountingAllocator m_Allocator;
};
} // namespace

bool BuildAnimatorController(const std::string& text, const std::function<AnimationClip*(const std::string&)>& clips,
                             AnimatorController& controller, std::string& error)
{
    // Clears first, so that a text that fails to parse also leaves an empty controller and not the
    // previous one.
    controller.ClearController();
    ControllerText parsed(clips);
    if (!ParseSourceLines(text, error, [&](const std::string& line, std::string& problem, int number) {
            // Has to be set before the line is parsed, because ParseTransition copies it.
            parsed.line = number;
            return ParseControllerLine(parsed, line, problem);
        }))
        return false;
    ConstantWriter writer(parsed, controller);
    if (!writer.Write(error))
    {
        // The writer has already put records and names into the controller when it finds a bad
        // destination, so these are removed again.
        controller.ClearController();
        return false;
    }
    // Keeps the order of the parsed list, since the clip IDs in the constant are positions in it.
    for (AnimationClip* clip : parsed.clips)
        controller.GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    return true;
}
