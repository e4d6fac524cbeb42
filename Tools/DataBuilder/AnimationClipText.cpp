/*
 * Turns the text into curves, events and settings of a clip, one line at a time, and bakes the
 * clip once all lines are accepted. ParseLine picks a parser by the line's first word; the parsers
 * share a ClipText, whose current kind tells a key line which list of curves to add to. That is
 * always the last curve of the list, so a curve line must come before its keys. A parser reports
 * failure by filling in the problem text, and several return whether it is still empty, so it has
 * to be empty when they are called.
 */
#include "Tools/DataBuilder/AnimationClipText.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Tools/DataBuilder/SourceText.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
// The curve the keys that follow belong to.
enum class CurveKind
{
    // The state before the first curve line, in which a key is refused.
    kNone,
    kRotation,
    kPosition,
    kScale,
    kFloat,
    kReference,
};

// What is carried from one line to the next. The clip and the finder are held by reference and
// must outlive it.
struct ClipText
{
    AnimationClip& clip;
    const ClipAssetFinder& assets;
    bool loop = false;
    CurveKind current = CurveKind::kNone;
};

// The next word as a path, "." giving the animated object's own (empty)
// path; false when the line has no more words.
bool ReadPath(std::istringstream& words, EngineString& path)
{
    std::string word;
    if (!(words >> word))
        return false;
    path = word == "." ? "" : word.c_str();
    return true;
}

// Every number left on the line; false when something else is there or a
// number is not finite.
bool ReadNumbers(std::istringstream& words, std::vector<float>& numbers)
{
    float value;
    while (words >> value)
    {
        if (!std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    // The loop stops at the first failed read; eof tells the end of the line from a word that is
    // no number.
    return words.eof();
}

// The whole word has to be consumed: "12" passes, while "1.5" and "12a" leave characters over and
// fail. A number outside 32 bits fails through the error code. The value may already be changed on
// failure, as "1.5" leaves 1 in it.
bool ReadWholeNumber(std::istringstream& words, int32_t& value)
{
    std::string word;
    if (!(words >> word))
        return false;
    const char* end = word.data() + word.size();
    const std::from_chars_result result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Builds a value from consecutive floats. The caller makes sure there are enough: 4 for a
// quaternion, 3 for a vector, otherwise 1.
template<class T>
T ValueAt(const float* components)
{
    if constexpr (std::is_same_v<T, Quaternionf>)
        return Quaternionf(components[0], components[1], components[2], components[3]);
    else if constexpr (std::is_same_v<T, Vector3f>)
        return Vector3f(components[0], components[1], components[2]);
    else
        return components[0];
}

// Takes a time with either the value alone or the value and both slopes. That is 5 or 13 numbers
// for a rotation, 4 or 10 for a position or scale, and 2 or 4 for a float curve.
template<class T>
bool AddKey(AnimationCurveTpl<T>& curve, size_t components, const std::vector<float>& numbers, std::string& problem)
{
    if (numbers.size() != 1 + components && numbers.size() != 1 + 3 * components)
    {
        problem = "a key of this curve needs a time and " + std::to_string(components) + " or " +
                  std::to_string(3 * components) + " numbers";
        return false;
    }
    // Equal times are refused too, so each key lies strictly after the one before it. The first
    // key has nothing to be compared with.
    if (curve.GetKeyCount() != 0 && numbers[0] <= curve.GetKeys()[curve.GetKeyCount() - 1].time)
    {
        problem = "keys must come in ascending time";
        return false;
    }
    KeyframeTpl<T> key(numbers[0], ValueAt<T>(&numbers[1]));
    // For a vector curve the value is at indices 1 to 3, the in-slope at 4 to 6 and the out-slope
    // at 7 to 9.
    if (numbers.size() == 1 + 3 * components)
    {
        key.inSlope = ValueAt<T>(&numbers[1 + components]);
        key.outSlope = ValueAt<T>(&numbers[1 + 2 * components]);
    }
    curve.AddKey(key);
    return true;
}

// A reference key: its time and the object of the asset named by the rest of the line.
bool ParseReferenceKey(ClipText& text, std::istringstream& words, std::string& problem)
{
    PPtrKeyframe key;
    if (!(words >> key.time) || !std::isfinite(key.time))
    {
        problem = "a key of a reference curve needs a time and an asset";
        return false;
    }
    const std::string path = RestOfLine(words);
    // There is a last curve here because the current kind becomes kReference only when a reference
    // curve has been added.
    dynamic_array<PPtrKeyframe>& keys = text.clip.GetPPtrCurves().back().curve;
    if (path.empty())
        problem = "a key of a reference curve needs a time and an asset";
    else if (!keys.empty() && key.time <= keys.back().time)
        problem = "keys must come in ascending time";
    else if (Object* object = text.assets(path, problem))
    {
        // Reached only when the time is in order and the finder returned an object, so a refused
        // key leaves the curve unchanged.
        key.value = PPtr<Object>(object);
        keys.push_back(key);
    }
    else if (problem.empty())
        problem = "no asset " + path;
    return problem.empty();
}

// Reference keys branch off first because an asset path follows their time, which ReadNumbers
// would refuse. For the other kinds the current kind fixes both the list and the number of
// components.
bool ParseKey(ClipText& text, std::istringstream& words, std::string& problem)
{
    if (text.current == CurveKind::kReference)
        return ParseReferenceKey(text, words, problem);
    std::vector<float> numbers;
    if (!ReadNumbers(words, numbers))
    {
        problem = "a key holds finite numbers only";
        return false;
    }
    AnimationClip& clip = text.clip;
    switch (text.current)
    {
    case CurveKind::kRotation: return AddKey(clip.GetRotationCurves().back().curve, 4, numbers, problem);
    case CurveKind::kPosition: return AddKey(clip.GetPositionCurves().back().curve, 3, numbers, problem);
    case CurveKind::kScale: return AddKey(clip.GetScaleCurves().back().curve, 3, numbers, problem);
    case CurveKind::kFloat: return AddKey(clip.GetFloatCurves().back().curve, 1, numbers, problem);
    case CurveKind::kReference:
    case CurveKind::kNone: break;
    }
    problem = "a key needs a curve above it";
    return false;
}

// A curve on a property of a component: its class, path and attribute.
template<class Curve>
bool ReadComponentCurve(std::istringstream& words, const char* kindName, Curve& curve, std::string& problem)
{
    std::string className;
    words >> className;
    // An unknown name gives -1. The rest of the line is read before that is checked, and a bad
    // class is reported ahead of a missing path or attribute.
    curve.classID = ClassNameToID(className.c_str());
    const bool hasPath = ReadPath(words, curve.path);
    curve.attribute = RestOfLine(words).c_str();
    if (curve.classID == -1)
        problem = "unknown class '" + className + "'";
    else if (!hasPath || curve.attribute.empty())
        problem = std::string("a ") + kindName + " curve needs a class, a path and an attribute";
    return problem.empty();
}

// The curve is filled in locally and added only when the line is complete. Key lines then go to it
// until another curve line follows.
bool ParseFloatCurve(ClipText& text, std::istringstream& words, std::string& problem)
{
    FloatCurve curve;
    if (!ReadComponentCurve(words, "float", curve, problem))
        return false;
    text.clip.GetFloatCurves().push_back(curve);
    text.current = CurveKind::kFloat;
    return true;
}

bool ParseReferenceCurve(ClipText& text, std::istringstream& words, std::string& problem)
{
    PPtrCurve curve;
    if (!ReadComponentCurve(words, "reference", curve, problem))
        return false;
    text.clip.GetPPtrCurves().push_back(curve);
    text.current = CurveKind::kReference;
    return true;
}

bool ParseEvent(ClipText& text, std::istringstream& words, std::string& problem)
{
    AnimationEvent event;
    std::string function;
    if (!(words >> event.time) || !std::isfinite(event.time) || !(words >> function))
    {
        problem = "an event needs a time and a function";
        return false;
    }
    event.functionName = function.c_str();
    dynamic_array<AnimationEvent>& events = text.clip.GetEvents();
    // Unlike keys, events may share a time; two events at 1.0 are both kept, in the order of their
    // lines.
    if (!events.empty() && event.time < events.back().time)
    {
        problem = "events must come in ascending time";
        return false;
    }
    // Each pass reads a parameter's name and then its value. A string takes the rest of the line,
    // so it has to come last: "string hi int 3" stores "hi int 3" and sets no integer.
    for (std::string parameter; problem.empty() && words >> parameter;)
    {
        // A "float" or "int" that reads well makes its own test false and falls through the chain,
        // which is why the last test has to exclude both names before calling a parameter unknown.
        if (parameter == "float" && !(words >> event.floatParameter && std::isfinite(event.floatParameter)))
            problem = "'float' needs a number";
        else if (parameter == "int" && !ReadWholeNumber(words, event.intParameter))
            problem = "'int' needs a whole number";
        else if (parameter == "string")
            event.data = RestOfLine(words).c_str();
        else if (parameter != "float" && parameter != "int")
            problem = "unknown event parameter '" + parameter + "'";
    }
    if (problem.empty())
        events.push_back(event);
    return problem.empty();
}

// Handles one entry. Lines such as an event or a loop leave the current curve alone, so keys after
// them still belong to the curve above.
bool ParseLine(ClipText& text, const std::string& line, std::string& problem)
{
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    AnimationClip& clip = text.clip;
    if (keyword == "key")
        return ParseKey(text, words, problem);
    if (keyword == "float")
        return ParseFloatCurve(text, words, problem);
    if (keyword == "reference")
        return ParseReferenceCurve(text, words, problem);
    if (keyword == "event")
        return ParseEvent(text, words, problem);
    if (keyword == "loop")
        text.loop = true;
    else if (keyword == "compressed")
        clip.SetCompressed(true);
    else if (keyword == "sampleRate")
    {
        float rate = 0.0f;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // rates.
        if (!(words >> rate) || !(rate > 0.0f) || !std::isfinite(rate))
            problem = "a sample rate needs a positive number";
        else
            clip.SetSampleRate(rate);
    }
    else if (keyword == "rotation" || keyword == "position" || keyword == "scale")
    {
        EngineString path;
        if (!ReadPath(words, path))
            problem = "a curve needs a path, '.' for the animated object";
        else if (keyword == "rotation")
        {
            clip.GetRotationCurves().emplace_back().path = path;
            text.current = CurveKind::kRotation;
        }
        else
        {
            // Position and scale curves are kept in lists of the same type, so one expression can
            // pick the list to add to.
            const bool position = keyword == "position";
            (position ? clip.GetPositionCurves() : clip.GetScaleCurves()).emplace_back().path = path;
            text.current = position ? CurveKind::kPosition : CurveKind::kScale;
        }
    }
    else
        problem = "unknown entry '" + keyword + "'";
    return problem.empty();
}
} // namespace

// Entries are added to what the clip already holds. After a failure the clip keeps the entries of
// the lines before the bad one, unbaked.
bool BuildAnimationClip(const std::string& text, const ClipAssetFinder& assets, AnimationClip& clip, std::string& error)
{
    ClipText state{clip, assets};
    if (!ParseSourceLines(text, error, [&](const std::string& line, std::string& problem) {
            return ParseLine(state, line, problem);
        }))
        return false;
    // Baking waits for the last line because it needs the complete curves, and "loop" may stand
    // anywhere in the text.
    BakeAnimationClip(clip, state.loop);
    return true;
}
