/*
 * Turns a clip's editable curves into the constant it plays, in three stages. CollectBindings
 * splits each curve into per-component cubic segments and groups them by binding, moving groups to
 * stream before constant ones. BakeAnimationClip then sorts the components into two lists, finds
 * the time range, and fills records allocated in the clip's arena, with BuildStream encoding the
 * moving curves as words. A curve's number is its place in that one order, and the bindings, the
 * stream, the constant values, the deltas and the slot indexes all depend on it. The constant is
 * attached to the clip only as the last step.
 */
#include "Runtime/Animation/AnimationClipBaking.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace
{
// One cubic of a curve from its time on: ((c0 u + c1) u + c2) u + c3, u = t - time.
struct Segment
{
    float time;
    float c[4];

    float Evaluate(float t) const
    {
        // The cubic runs on time since the segment's start, not clip time: with time 1 and c = {0,
        // 0, 2, 1}, t = 1.5 gives u = 0.5 and the value 2 * 0.5 + 1 = 2.
        const float u = t - time;
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }
};

// One float curve: a component of a rotation, position or scale curve, or a float curve.
struct ComponentCurve
{
    std::vector<Segment> segments;

    bool IsConstant() const
    {
        // Every segment must be flat and sit at the first one's value, so a curve that steps
        // between flat levels is not constant. A curve without segments counts as constant, and
        // front() is then never reached.
        return std::all_of(segments.begin(), segments.end(), [&](const Segment& s) {
            return s.c[0] == 0.0f && s.c[1] == 0.0f && s.c[2] == 0.0f && s.c[3] == segments.front().c[3];
        });
    }
    // The value of the last segment that has begun; before the first, the first's start value.
    float Evaluate(float t) const
    {
        if (segments.empty())
            return 0.0f;
        // The scan does not stop early, so among segments starting at the same time the last one
        // wins. With segments at 1 and 3, t = 3 already uses the second.
        const Segment* current = &segments.front();
        for (const Segment& segment : segments)
        {
            if (segment.time <= t)
                current = &segment;
        }
        return current->time <= t ? current->Evaluate(t) : current->c[3];
    }
};

// The curves of one binding, in component order.
struct BindingCurves
{
    GenericBinding binding;
    std::vector<ComponentCurve> components;
    // The clip muscle value slot a float curve on the Animator drives, else -1.
    int32_t slot = -1;

    bool IsConstant() const
    {
        // One moving component makes the whole group non-constant, which keeps the components of a
        // rotation or vector together under consecutive curve numbers.
        return std::all_of(components.begin(), components.end(),
                           [](const ComponentCurve& c) { return c.IsConstant(); });
    }
};

// These overloads let SplitCurve read any key type by component index; a float has a single
// component, so its index is ignored.
float ComponentOf(float value, int)
{
    return value;
}
float ComponentOf(const Vector3f& value, int i)
{
    return value[i];
}
float ComponentOf(const Quaternionf& value, int i)
{
    return i == 0 ? value.x : i == 1 ? value.y : i == 2 ? value.z : value.w;
}

// One cubic per key to the next, then the last value held.
template<class T>
std::vector<ComponentCurve> SplitCurve(const AnimationCurveTpl<T>& curve, int componentCount)
{
    // A curve without keys still yields componentCount components, each with no segments, so the
    // group keeps its full width in the curve numbering.
    std::vector<ComponentCurve> components(static_cast<size_t>(componentCount));
    const dynamic_array<KeyframeTpl<T>>& keys = curve.GetKeys();
    typename AnimationCurveTpl<T>::Cache cache;
    for (size_t k = 0; k < keys.size(); ++k)
    {
        // The last key has no successor to form a cubic with, so it keeps the flat segment holding
        // its value. Three keys thus give two cubics and one hold, and a single key gives a
        // constant curve.
        const bool last = k + 1 == keys.size();
        if (!last)
            curve.CalculateCacheData(cache, int(k), int(k + 1), 0.0f);
        for (int i = 0; i < componentCount; ++i)
        {
            Segment segment = {keys[k].time, {0.0f, 0.0f, 0.0f, ComponentOf(keys[k].value, i)}};
            if (!last)
            {
                // The cache holds one coefficient of type T per power, so each component picks its
                // own part of all four, highest power first as Segment evaluates them.
                for (int c = 0; c < 4; ++c)
                    segment.c[c] = ComponentOf(cache.coefficients[c], i);
            }
            components[size_t(i)].segments.push_back(segment);
        }
    }
    return components;
}

GenericBinding TransformCurveBinding(const EngineString& path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = motrix::HashName(path.c_str());
    binding.attribute = attribute;
    binding.classID = ClassID::Transform;
    return binding;
}

// The binding of a curve on a component's property: through the custom
// binding registered for the component's class that serves the property
// path, else by the path's hash.
GenericBinding PropertyBinding(const EngineString& path, const EngineString& attribute, int classID,
                               const PPtr<MoxtarScript>& script, bool objectReference)
{
    GenericBinding binding;
    binding.path = motrix::HashName(path.c_str());
    binding.attribute = motrix::HashName(attribute.c_str());
    binding.script = PPtr<Object>(script.GetInstanceID());
    binding.classID = uint16_t(classID);
    binding.isPPtrCurve = objectReference ? 1 : 0;
    // The binding is already complete with the plain hash, so it stands as it is when no cache
    // exists. Otherwise the cache receives it by reference and can replace fields.
    if (const AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->ParseCustomAttribute(classID, attribute.c_str(), objectReference, binding);
    return binding;
}

// An object-reference curve holds each key's object from its time on; its
// values are the objects' places in the clip's object list.
ComponentCurve ReferenceCurve(const PPtrCurve& curve, dynamic_array<PPtr<Object>>& objects)
{
    ComponentCurve component;
    for (const PPtrKeyframe& key : curve.curve)
    {
        // The list is shared by all reference curves of the clip, so an object is stored once:
        // keys showing A, B, A in an empty list give the values 0, 1, 0.
        auto found = std::find(objects.begin(), objects.end(), key.value);
        if (found == objects.end())
        {
            objects.push_back(key.value);
            // Appending may move the list's storage, so the iterator is taken anew instead of
            // reusing the one from the search.
            found = objects.end() - 1;
        }
        component.segments.push_back({key.time, {0.0f, 0.0f, 0.0f, float(found - objects.begin())}});
    }
    return component;
}

std::vector<BindingCurves> CollectBindings(AnimationClip& clip)
{
    std::vector<BindingCurves> bindings;
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
        bindings.push_back({TransformCurveBinding(curve.path, kBindTransformRotation), SplitCurve(curve.curve, 4)});
    for (const Vector3Curve& curve : clip.GetPositionCurves())
        bindings.push_back({TransformCurveBinding(curve.path, kBindTransformPosition), SplitCurve(curve.curve, 3)});
    for (const Vector3Curve& curve : clip.GetScaleCurves())
        bindings.push_back({TransformCurveBinding(curve.path, kBindTransformScale), SplitCurve(curve.curve, 3)});
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        BindingCurves entry{PropertyBinding(curve.path, curve.attribute, curve.classID, curve.script, false),
                            SplitCurve(curve.curve, 1)};
        // The slot is looked up from the binding's attribute, after any custom binding had its
        // chance to change it. Curves on other classes keep slot -1.
        if (curve.classID == ClassID::Animator)
            entry.slot = motrix::GetClipMuscleValueSlot(entry.binding.attribute);
        if (entry.slot != -1)
            entry.binding.customType = kBindMuscleCurve;
        bindings.push_back(entry);
    }
    dynamic_array<PPtr<Object>>& objects = clip.GetPPtrCurveMapping();
    // The objects' places are baked into the curve values, so the list is rebuilt from empty
    // together with them.
    objects.clear();
    for (const PPtrCurve& curve : clip.GetPPtrCurves())
        bindings.push_back({PropertyBinding(curve.path, curve.attribute, curve.classID, curve.script, true),
                            {ReferenceCurve(curve, objects)}});
    // Streamed groups first, then the constant ones, each in clip order.
    std::stable_partition(bindings.begin(), bindings.end(), [](const BindingCurves& b) { return !b.IsConstant(); });
    return bindings;
}

template<class T>
bool AllocateArray(motrix::OffsetArray<T>& array, size_t count, motrix::memory::Allocator& allocator)
{
    // The array is made empty first, so a failed allocation leaves a count of 0 and no data. A
    // count of 0 succeeds without allocating.
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    T* block = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (block == nullptr)
        return false;
    memset(static_cast<void*>(block), 0, sizeof(T) * count);
    array.m_Count = uint32_t(count);
    array.m_Data.Set(block);
    return true;
}

// A key of the stream: which curve starts which cubic when.
struct StreamKey
{
    uint32_t curve;
    Segment segment;
};

uint32_t FloatWord(float value)
{
    // Copies the bits unchanged rather than converting the number, so 1.0f becomes 0x3F800000 and
    // not 1.
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// Frames in time order, each with the keys starting at its time; every
// curve starts at the clip's start; a last frame above every time closes it.
std::vector<uint32_t> BuildStream(const std::vector<const ComponentCurve*>& curves, float startTime)
{
    std::vector<StreamKey> keys;
    for (uint32_t i = 0; i < curves.size(); ++i)
    {
        const std::vector<Segment>& segments = curves[i]->segments;
        // A curve whose first key comes after the clip's start, or which has no keys, gets an
        // extra flat key there, so the first frame gives every curve a value.
        if (segments.empty() || segments.front().time > startTime)
        {
            const float first = segments.empty() ? 0.0f : segments.front().c[3];
            keys.push_back({i, {startTime, {0.0f, 0.0f, 0.0f, first}}});
        }
        for (const Segment& segment : segments)
            keys.push_back({i, segment});
    }
    // The sort must be stable: keys of one curve at the same time keep their order, and keys of
    // different curves stay in curve order within a frame.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const StreamKey& a, const StreamKey& b) { return a.segment.time < b.segment.time; });
    // Curve 0 restates its last value there.
    const std::vector<Segment>& first = curves.front()->segments;
    // The list of curves must not be empty here, since curve 0 supplies the closing key. That key
    // is added after the sort and needs no sorting, as infinity is already the highest time.
    const float held = first.empty() ? 0.0f : first.back().c[3];
    keys.push_back({0, {std::numeric_limits<float>::infinity(), {0.0f, 0.0f, 0.0f, held}}});
    std::vector<uint32_t> words;
    for (size_t k = 0; k < keys.size();)
    {
        const float time = keys[k].segment.time;
        size_t end = k;
        while (end < keys.size() && keys[end].segment.time == time)
            ++end;
        // A frame is its time, its key count, then five words per key: the curve and four
        // coefficients. One curve with keys at 0 and 1 gives frames at 0, 1 and infinity, each 2 +
        // 5 = 7 words, so 21 words in all.
        words.push_back(FloatWord(time));
        words.push_back(uint32_t(end - k));
        for (; k < end; ++k)
        {
            words.push_back(keys[k].curve);
            for (float coefficient : keys[k].segment.c)
                words.push_back(FloatWord(coefficient));
        }
    }
    return words;
}

// What the constant's records take in an arena, alignment slack included:
// the size a reader reserves so that they share one block.
uint32_t ConstantSize(const motrix::Clip& clip, uint32_t curveCount)
{
    // Each slack is the alignment less one: 15 for the 16-byte aligned constant, 7 for the two
    // 8-byte aligned records and 3 for each array of 4-byte values. Any record or array added to
    // the bake must be counted here too.
    size_t size =
        sizeof(motrix::ClipMuscleConstant) + 15 + sizeof(motrix::Clip) + 7 + sizeof(motrix::ValueArrayConstant) + 7;
    const size_t arrays[] = {clip.m_StreamedClip.data.size() * sizeof(uint32_t),
                             clip.m_ConstantClip.data.size() * sizeof(float), curveCount * sizeof(motrix::ValueDelta)};
    for (size_t bytes : arrays)
        size += bytes + 3;
    return uint32_t(size);
}
} // namespace

void BakeAnimationClip(AnimationClip& clip, bool loopTime)
{
    // Resetting the arena comes first, as the new records are allocated from it; doing it later
    // would free them.
    clip.ClearMuscleClip();
    dynamic_array<GenericBinding>& genericBindings = clip.GetGenericBindings();
    genericBindings.clear();
    const std::vector<BindingCurves> bindings = CollectBindings(clip);

    // Both lists point into bindings, which is const and outlives them, so the pointers stay valid
    // throughout the bake.
    std::vector<const ComponentCurve*> streamed;
    std::vector<const ComponentCurve*> constant;
    // The range starts inverted so that the first key sets both ends. Without any key it stays
    // inverted, and the test further down then leaves the record's own start and stop times alone.
    float startTime = std::numeric_limits<float>::infinity();
    float stopTime = -std::numeric_limits<float>::infinity();
    for (const BindingCurves& entry : bindings)
    {
        genericBindings.push_back(entry.binding);
        for (const ComponentCurve& curve : entry.components)
        {
            (entry.IsConstant() ? constant : streamed).push_back(&curve);
            for (const Segment& segment : curve.segments)
            {
                startTime = std::min(startTime, segment.time);
                stopTime = std::max(stopTime, segment.time);
            }
        }
    }

    motrix::memory::ChainedAllocator& arena = clip.GetArena();
    auto* muscleClip = motrix::memory::NewRecord<motrix::ClipMuscleConstant>(&arena, 16);
    auto* curves = motrix::memory::NewRecord<motrix::Clip>(&arena, 8);
    auto* binding = motrix::memory::NewRecord<motrix::ValueArrayConstant>(&arena, 8);
    // This and the later failed allocations return before SetMuscleClip, so the clip is left with
    // no constant instead of a half-filled one.
    if (muscleClip == nullptr || curves == nullptr || binding == nullptr)
        return;
    muscleClip->m_Clip.Set(curves);
    curves->m_Binding.Set(binding);
    if (startTime <= stopTime)
    {
        muscleClip->m_StartTime = startTime;
        muscleClip->m_StopTime = stopTime;
    }
    muscleClip->m_LoopTime = loopTime;

    const uint32_t curveCount = uint32_t(streamed.size() + constant.size());
    // BuildStream needs at least one curve, so a clip whose groups are all constant gets no stream
    // at all.
    if (!streamed.empty())
    {
        const std::vector<uint32_t> words = BuildStream(streamed, muscleClip->m_StartTime);
        if (!AllocateArray(curves->m_StreamedClip.data, words.size(), arena))
            return;
        memcpy(curves->m_StreamedClip.data.data(), words.data(), words.size() * sizeof(uint32_t));
        curves->m_StreamedClip.curveCount = uint32_t(streamed.size());
    }
    if (!AllocateArray(curves->m_ConstantClip.data, constant.size(), arena) ||
        !AllocateArray(muscleClip->m_ValueArrayDelta, curveCount, arena))
        return;
    // The value is the same at any time for these curves; Evaluate also supplies 0 for one without
    // segments.
    for (size_t i = 0; i < constant.size(); ++i)
        curves->m_ConstantClip.data[uint32_t(i)] = constant[i]->Evaluate(muscleClip->m_StartTime);

    // Counts in the same order that filled the two lists. A moving rotation and a fixed position
    // give streamed curves 0 to 3 and constant curves 4 to 6, which holds only because the
    // streamed groups come first in bindings.
    uint32_t curve = 0;
    for (const BindingCurves& entry : bindings)
    {
        for (const ComponentCurve& component : entry.components)
        {
            // A curve rising from 0 at the clip's start to 5 at its end stores {0, 5}.
            muscleClip->m_ValueArrayDelta[curve] = {component.Evaluate(muscleClip->m_StartTime),
                                                    component.Evaluate(muscleClip->m_StopTime)};
            // A group with a slot comes from a float curve and so has one component, giving the
            // slot one curve number. If two curves name the same slot, the later one takes it.
            if (entry.slot != -1)
                muscleClip->m_IndexArray[entry.slot] = int32_t(curve);
            ++curve;
        }
    }
    clip.SetMuscleClip(muscleClip, ConstantSize(*curves, curveCount));
}
