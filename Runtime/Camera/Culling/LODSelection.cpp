/*
 * Picks, for each camera, the active level of every LOD group from its scaled distance, and keeps
 * the result as a mask and a fade per group. SelectForCamera finds or creates the camera's entry,
 * sizes its arrays to the group list and lets Recompute rewrite them in place through Selection.
 * The masks left by the previous run are also the input of the time-based fades, so an entry has
 * to survive between frames for a fade to progress. LODFadeForSlot later turns a group's mask and
 * fade into one renderer's value.
 */
#include "Runtime/Camera/Culling/LODSelection.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Core/Containers/VersionedIndexPool.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Time/TimeSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// A camera culled again within this many seconds reuses its selection.
constexpr double kReselectInterval = 0.001;

// Numbers the managers; a camera's manager list has one entry per index.
// The pool's storage goes with the last manager, while the engine's
// allocators still take it back (a static's destructor runs after they are
// gone, and its block would leak), and comes again with the next one.
VersionedIndexPool gLODManagerIndices(kMemRenderer);
// One more than the highest index handed out since the last time no manager was alive. Freeing a
// single manager does not lower it, so manager lists keep an entry for the gap.
int gLODManagerIndexCount = 0;
int gLiveLODManagers = 0;
std::unique_ptr<LODSelectionManager> gGlobalLODManager;

// Manager indices sit one below the pool's own, and the destructor adds the one back before
// freeing.
int32_t AllocateManagerIndex()
{
    if (gLiveLODManagers++ == 0)
        gLODManagerIndices = VersionedIndexPool(kMemRenderer);
    return int32_t(gLODManagerIndices.AllocateIndex()) - 1;
}

uint32_t FadeBits(float fade)
{
    uint32_t bits;
    std::memcpy(&bits, &fade, sizeof(bits));
    return bits;
}

bool IsTimeFade(uint32_t bits)
{
    return bits == kLODFadeTimeBits || bits == kLODFadeTimeBothWaysBits;
}

// Writes one group's result straight into the camera's arrays. The references still hold the
// previous result until Set runs, which is how the fades know where they came from. With two bits
// set, fade is the weight of the more detailed level.
struct Selection
{
    uint8_t& mask;
    float& fade;

    void Set(uint32_t newMask, float newFade)
    {
        mask = uint8_t(newMask);
        fade = newFade;
    }

    // The last level fading out toward `pastBit`, the mask that shows none.
    void FadeOutLast(const LODGroupRecord& group, uint32_t pastBit, float step)
    {
        // A group without levels has no last level to fade (and no bit for it).
        if (group.levelCount < 1 || !IsTimeFade(FadeBits(group.levelFades[group.levelCount - 1])) || step <= 0.0f)
            return Set(pastBit, 0.0f);
        // The bit past the last level acts as one more, empty level: the pair starts at weight 1
        // and falls by step until only the past bit remains. When the group comes back, TimeStep
        // sees that bit as the coarser neighbour and can fade the last level in.
        const uint32_t lastBit = 1u << (group.levelCount - 1);
        if (mask == lastBit)
            return Set(lastBit | pastBit, 1.0f);
        if (mask == (lastBit | pastBit))
        {
            fade -= step;
            if (fade <= 0.0f)
                Set(pastBit, 0.0f);
            return;
        }
        Set(pastBit, 0.0f);
    }

    // The time-based cross-fade into level bit `b`; false when the previous
    // mask does not take part in one.
    bool TimeStep(uint32_t b, uint32_t tag, float step)
    {
        if (step <= 0.0f)
            return false;
        const uint32_t previous = mask;
        if (tag == kLODFadeTimeBothWaysBits)
        {
            // Coming from the more detailed level, its weight starts at 1 and falls to 0. If the
            // distance turns back midway, the same two bits match the other branch for the lower
            // level, so the fade reverses from its current value.
            if (previous == b >> 1)
                return Set(b | b >> 1, 1.0f), true;
            if (previous == (b | b >> 1))
            {
                fade -= step;
                if (fade <= 0.0f)
                    Set(b, 0.0f);
                return true;
            }
        }
        // Coming from the coarser level, the weight of b starts at 0 and rises to 1. With a step
        // of 0.2 the pair lasts five further selections.
        if (previous == b << 1)
            return Set(b | b << 1, 0.0f), true;
        if (previous == (b | b << 1))
        {
            fade += step;
            if (fade >= 1.0f)
                Set(b, 0.0f);
            return true;
        }
        return false;
    }

    // Level i is the first whose end lies beyond the distance; level 0's
    // percentage band starts at firstStart.
    void ChooseLevel(const LODGroupRecord& group, int i, float distance, float firstStart, float step)
    {
        const uint32_t b = 1u << i;
        const float end = group.levelEnds[i];
        const float width = group.levelFades[i];
        const uint32_t bits = FadeBits(width);
        if (width > 0.0f)
        {
            // With an end of 10 and a width of 2, a distance of 9 leaves 1, so both levels are
            // active at fade 0.5; at 8 or nearer the level stands alone.
            const float remaining = end - distance;
            return remaining < width ? Set(b | b << 1, remaining / width) : Set(b, 0.0f);
        }
        if (bits == kLODFadePercentageBits)
        {
            // The fade is the position inside the level's band: from 4 to 10, a distance of 7
            // gives 0.5. Only one bit is set, which is how LODFadeForSlot tells this from a
            // cross-fade.
            const float start = i == 0 ? firstStart : group.levelEnds[i - 1];
            return Set(b, (distance - start) / (end - start));
        }
        if (IsTimeFade(bits) && TimeStep(b, bits, step))
            return;
        Set(b, 0.0f);
    }
};
} // namespace

struct LODSelectionManager::CameraData
{
    const Camera* camera = nullptr;
    double lastComputeTime = 0.0;
    // Forces the first computation, as a zero lastComputeTime could lie within the reselect
    // interval just after start-up.
    bool computed = false;
    dynamic_array<uint8_t> activeMasks = dynamic_array<uint8_t>(kMemRenderer);
    dynamic_array<float> fades = dynamic_array<float>(kMemRenderer);
};

LODSelectionManager::LODSelectionManager()
    : m_ManagerIndex(AllocateManagerIndex()), m_Groups(kMemRenderer), m_CameraData(kMemRenderer)
{
    gLODManagerIndexCount = std::max(gLODManagerIndexCount, m_ManagerIndex + 1);
    // Takes index 0, so the first AddGroup returns 1 and Recompute starts its loop there.
    m_Groups.emplace_back();
}

LODSelectionManager::~LODSelectionManager()
{
    for (CameraData* data : m_CameraData)
        delete data;
    // The index goes back before the last manager destroys the pool that holds it.
    gLODManagerIndices.FreeIndex(uint32_t(m_ManagerIndex + 1));
    if (--gLiveLODManagers == 0)
    {
        gLODManagerIndices.Destroy();
        gLODManagerIndexCount = 0;
    }
}

int LODSelectionManager::AddGroup(const LODGroupRecord& record)
{
    m_Groups.push_back(record);
    return int(m_Groups.size()) - 1;
}

// The returned view points into the camera's own arrays, so it must not be kept once groups are
// added and selected again, or the camera is dropped. A repeated call inside the interval also
// leaves time fades where they are instead of stepping them twice.
LODSelectionView LODSelectionManager::SelectForCamera(const SceneCullInputs& parameters, const Camera* camera,
                                                      float deltaTime)
{
    auto found = std::find_if(m_CameraData.begin(), m_CameraData.end(),
                              [camera](const CameraData* data) { return data->camera == camera; });
    CameraData* data = found != m_CameraData.end() ? *found : m_CameraData.emplace_back(new CameraData);
    data->camera = camera;
    const size_t count = m_Groups.size();
    data->activeMasks.resize(count, 0);
    data->fades.resize(count, 0.0f);

    const double now = GetTimeSinceStartup();
    if (!data->computed || now - data->lastComputeTime >= kReselectInterval)
    {
        Recompute(*data, parameters, deltaTime);
        data->lastComputeTime = now;
        data->computed = true;
    }
    return {data->activeMasks.data(), data->fades.data(), count};
}

void LODSelectionManager::Recompute(CameraData& data, const SceneCullInputs& parameters, float deltaTime) const
{
    const bool orthographic = parameters.isOrthographic;
    const float view =
        orthographic ? parameters.orthographicSize : std::tan(parameters.fieldOfView * float(M_PI) / 360.0f);
    // A larger bias shrinks the scaled distance and keeps detailed levels longer. A 90 degree
    // field of view gives tan 45 = 1 and scale 2 at bias 1, so a group 5 units away has squared =
    // 100 and a scaled distance of 10; bias 2 makes that 5.
    const float scale = 2.0f * view / m_LODBias;
    // The share of a whole fade that this call covers: 0.1 s of a 0.5 s duration is 0.2. A zero
    // deltaTime gives a zero step, which makes level changes immediate.
    const float step = deltaTime / m_FadeDuration;
    const int first = m_MaximumLODLevel;

    for (size_t g = 1; g < m_Groups.size(); ++g)
    {
        const LODGroupRecord& group = m_Groups[g];
        Selection selection{data.activeMasks[g], data.fades[g]};
        // Tested first, so a forced mask overrides both distance culling and the maximum level.
        if (group.forcedMask != 0)
        {
            selection.Set(group.forcedMask, 0.0f);
            continue;
        }
        const float squared = SqrMagnitude(group.referencePoint - parameters.position) * scale * scale;
        if (!orthographic && squared > group.cullThreshold)
        {
            selection.FadeOutLast(group, 1u << group.levelCount, step);
            continue;
        }
        if (group.levelCount <= first)
        {
            selection.Set(0, 0.0f);
            continue;
        }
        // Perspective compares squared distances; in orthographic the scale
        // itself stands for the distance.
        const auto passed = [&](float end) { return orthographic ? scale >= end : squared >= end * end; };
        // Starting at the maximum level setting keeps more detailed levels out. With ends 5, 12
        // and 20, a scaled distance of 10 stops at level 1; a distance equal to an end has already
        // passed it.
        int level = first;
        while (level < group.levelCount && passed(group.levelEnds[level]))
            ++level;
        if (level < group.levelCount)
            selection.ChooseLevel(group, level, orthographic ? scale : std::sqrt(squared),
                                  orthographic ? 0.0f : group.firstBandStart, step);
        else if (orthographic)
            selection.FadeOutLast(group, 1u << std::max(group.levelCount, first), step);
        else
            selection.Set(0, 0.0f);
    }
}

void LODSelectionManager::DropIdleCameras()
{
    const double now = GetTimeSinceStartup();
    for (size_t i = 0; i < m_CameraData.size();)
    {
        // The last entry fills the hole and i stays put, so the moved entry is tested too. Order
        // carries no meaning because lookups go by camera pointer.
        if (now - m_CameraData[i]->lastComputeTime > double(m_FadeDuration))
        {
            delete m_CameraData[i];
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
        }
        else
            ++i;
    }
}

// Entries are matched by address alone, so one left behind would hand its old masks to a new
// camera at the same address. SelectForCamera keeps one entry per camera, hence the early return.
void LODSelectionManager::ForgetCamera(const Camera* camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (m_CameraData[i]->camera == camera)
        {
            delete m_CameraData[i];
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
            return;
        }
    }
}

LODSelectionManager* GetLODSelectionManagerPtr()
{
    return gGlobalLODManager.get();
}

void CreateGlobalLODSelectionManager()
{
    gGlobalLODManager = std::make_unique<LODSelectionManager>();
}

void DestroyGlobalLODSelectionManager()
{
    gGlobalLODManager.reset();
}

void RegisterLODSelectionStartup()
{
    RegisterStartupCleanupCallbacks([](void*) { CreateGlobalLODSelectionManager(); },
                                    [](void*) { DestroyGlobalLODSelectionManager(); }, 0, nullptr);
}

void CollectLODSelectionManagers(const Camera* /*camera*/, dynamic_array<LODSelectionManager*>& managers,
                                 uint32_t /*flags*/)
{
    // Clearing first makes resize fill every entry with null rather than keep old pointers. The
    // minimum size of 1 gives the global manager its place even when none exists.
    managers.clear();
    managers.resize(size_t(std::max(gLODManagerIndexCount, 1)), nullptr);
    // The culling module that would add further managers is never installed.
    managers[0] = gGlobalLODManager.get();
}

float LODFadeForSlot(int group, uint32_t nodeMask, const uint8_t* activeMasks, const float* fades)
{
    if (nodeMask == 0)
        return 0.0f;
    const uint32_t active = activeMasks[group];
    const float fade = fades[group];
    // A single active level has no partner, so its band position is returned negated, 0.5 as -0.5,
    // apart from the positive cross-fade values.
    if (std::popcount(active) == 1)
        return fade < 0.0f ? 0.0f : -fade;
    // A renderer shared by both fading levels stays fully shown. An empty active mask also ends
    // here with 0.
    if ((nodeMask & active) == active)
        return 0.0f;
    const uint32_t highest = std::bit_floor(active);
    const uint32_t detailed = highest >> 1;
    // For active levels 1 and 2 at fade 0.3, a renderer of level 1 gets 0.3 and one of level 2
    // gets 0.7. The clamps keep the result off exactly 0, which means no fade, and off 0.5 and 1.
    const float f = (nodeMask & detailed) != 0 ? fade : 1.0f - fade;
    return f <= 0.5f ? std::clamp(f, 0.0001f, 0.4999f) : std::clamp(f, 0.5001f, 0.9999f);
}
