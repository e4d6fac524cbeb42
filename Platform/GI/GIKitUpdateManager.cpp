/*
 * Runs the kit's lighting solves on a worker thread fed by a command queue. Calls that change the
 * worker's state are wrapped as commands, which the worker runs one at a time in call order, so
 * lights, environments, systems and probe sets need no lock of their own. An update is one such
 * command: it splits a pass into steps, spreads each step's pieces over the threads, then parks
 * the results in lists guarded by the queue's mutex. The caller's next Update or Flush copies them
 * into output memory. Lists of identifiers on the caller's side let adds be refused without
 * waiting for the worker.
 */
#include "Platform/GI/GIKitUpdateManager.h"

#include "Platform/GI/GIKitAllocator.h"

#include <algorithm>
#include <cstring>

namespace GIKit
{
namespace
{
// The kit's own outputs take their texels from the kit's allocator.
class KitTexelAllocator final : public TextureAllocator
{
public:
    void* AllocateTexels(size_t bytes) override { return AlignedAlloc(bytes, 16, "CpuSystem output"); }
    void FreeTexels(void* texels) override { AlignedFree(texels); }
};
KitTexelAllocator gKitTexels;

int32_t ReadHeaderInt(const uint8_t* header, size_t offset)
{
    // Copied byte by byte because the offset into the header need not be aligned for an int32_t.
    int32_t value;
    std::memcpy(&value, header + offset, sizeof(value));
    return value;
}

template<class Object>
Guid GuidOf(const Object* object)
{
    return object->GetGuid();
}

// Only valid on a list sorted by identifier. InsertObject keeps the lists that way, so every
// lookup can be a binary search.
template<class Object>
typename std::vector<Object*>::iterator LowerBound(std::vector<Object*>& objects, const Guid& guid)
{
    return std::lower_bound(objects.begin(), objects.end(), guid,
                            [](const Object* object, const Guid& wanted) { return GuidOf(object) < wanted; });
}

bool Contains(const std::vector<Guid>& guids, const Guid& guid)
{
    return std::binary_search(guids.begin(), guids.end(), guid);
}

// Does not look for duplicates; AddProbeSet checks with Contains first.
void InsertSorted(std::vector<Guid>& guids, const Guid& guid)
{
    guids.insert(std::lower_bound(guids.begin(), guids.end(), guid), guid);
}

void EraseSorted(std::vector<Guid>& guids, const Guid& guid)
{
    auto found = std::lower_bound(guids.begin(), guids.end(), guid);
    // lower_bound gives the first identifier not below the wanted one, which may be a different
    // one or the end, so equality is checked before erasing.
    if (found != guids.end() && *found == guid)
        guids.erase(found);
}

template<class Object>
void InsertObject(std::vector<Object*>& objects, Object* object)
{
    objects.insert(LowerBound(objects, GuidOf(object)), object);
}

// An unknown identifier leaves the list as it is. Otherwise the object is destroyed here, so
// nothing may still point at it; see DropSolvedOutputs.
template<class Object>
void ReleaseObject(std::vector<Object*>& objects, const Guid& guid)
{
    auto found = LowerBound(objects, guid);
    if (found == objects.end() || !(GuidOf(*found) == guid))
        return;
    (*found)->Release();
    objects.erase(found);
}
} // namespace

ProbeSet::ProbeSet(const Guid& guid, std::vector<ProbePosition> positions, float* output)
    : m_Guid(guid), m_Output(output)
{
    m_Solve.positions = std::move(positions);
    // Sized up front at 12 floats a probe, so a set of 10 probes starts with 120 zeros.
    m_Solve.solvedCoefficients.assign(m_Solve.positions.size() * size_t(kFloatsPerProbe), 0.0f);
}

// The output memory is not freed with the set: it belongs to whoever passed it in.
void ProbeSet::Release()
{
    Delete(this);
}

void ProbeSet::SetEnvironmentGuid(const Guid& environment)
{
    // Setting the same environment again must not cost another solve of the set.
    if (environment == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = environment;
    m_Solve.inputChanged = true;
}

UpdateManager::UpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties)
{
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Start();
    // Set before the thread exists, so that a Flush that gets in before the worker's first loop
    // waits for it instead of finding it idle.
    m_Running = true;
    // Started last and in the body, not in the initializer list: the worker uses members declared
    // after m_Worker, and these must be constructed by then.
    m_Worker = std::thread([this] { WorkerMain(); });
}

UpdateManager::~UpdateManager()
{
    // The worker must be gone before the objects are released. Stopping also runs the adds still
    // queued, so those systems and probe sets are in the lists and get released too.
    Stop();
    for (CpuSystem* system : m_Systems)
        system->Release();
    for (ProbeSet* probeSet : m_ProbeSets)
        probeSet->Release();
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Release();
}

// The memory came from the kit's allocator, so the destructor is called by hand and the block is
// given back separately. The manager must not be touched afterwards.
void UpdateManager::Release()
{
    this->~UpdateManager();
    AlignedFree(this);
}

void UpdateManager::Stop()
{
    {
        std::unique_lock lock(m_Mutex);
        // A second call, such as the destructor's after an explicit Stop, ends here, because the
        // thread can be joined only once.
        if (m_Stopped)
            return;
        m_Stopped = true;
        // A held worker would never wake to finish the queue, and the join below would wait
        // forever.
        m_Held = false;
    }
    m_Wake.notify_all();
    m_Worker.join();
    // Only after the join, since the last queued commands may still run solves on the group.
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Stop();
}

void UpdateManager::SetWorkerHeld(bool held)
{
    {
        std::unique_lock lock(m_Mutex);
        m_Held = held;
    }
    m_Wake.notify_all();
}

void UpdateManager::Flush()
{
    std::unique_lock lock(m_Mutex);
    // An empty queue is not enough: the last command is taken off the queue before it runs, and
    // m_Running covers that time.
    m_Drained.wait(lock, [this] { return m_Commands.empty() && !m_Running; });
    HandOverSolvedOutputs();
}

bool UpdateManager::Enqueue(std::function<void()> command)
{
    ++m_CallCount;
    {
        std::unique_lock lock(m_Mutex);
        if (m_Stopped)
            return false;
        m_Commands.push_back(std::move(command));
    }
    m_Wake.notify_one();
    return true;
}

void UpdateManager::WorkerMain()
{
    std::unique_lock lock(m_Mutex);
    for (;;)
    {
        // Reached at the start and after each command with the lock held, so a waiting Flush sees
        // the queue and this flag change together.
        m_Running = false;
        if (m_Commands.empty())
            m_Drained.notify_all();
        m_Wake.wait(lock, [this] { return (m_Stopped || !m_Commands.empty()) && !m_Held; });
        // The wait ends with an empty queue only when the manager is stopped. Commands queued
        // before the stop are therefore all run before the thread returns.
        if (m_Commands.empty())
            return;
        std::function<void()> command = std::move(m_Commands.front());
        m_Commands.pop_front();
        m_Running = true;
        // Commands run unlocked so that callers can keep queueing during a long solve, and because
        // publishing and dropping solved outputs lock this same non-recursive mutex.
        lock.unlock();
        command();
        lock.lock();
    }
}

void UpdateManager::Update()
{
    {
        std::unique_lock lock(m_Mutex);
        HandOverSolvedOutputs();
    }
    // Counted before queueing: the worker may finish the solve before Enqueue returns, and its
    // decrement must not come first. A dropped command is uncounted below.
    ++m_QueuedUpdates;
    bool queued = Enqueue([this] {
        Solve();
        --m_QueuedUpdates;
    });
    if (!queued)
        --m_QueuedUpdates;
}

int UpdateManager::GetThreadCount() const
{
    return m_Properties.threadGroup != nullptr ? m_Properties.threadGroup->GetNumThreads() : 1;
}

void UpdateManager::RunStep()
{
    const int threads = GetThreadCount();
    if (m_Properties.threadGroup == nullptr)
    {
        // Without a group the kit's worker takes every piece itself, as thread 0.
        RunThreadTask({this, m_Properties.limiter, 0});
        return;
    }
    std::vector<ThreadTask> tasks(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
        tasks[size_t(i)] = {this, m_Properties.limiter, i};
    m_Properties.threadGroup->Execute(tasks.data());
}

void UpdateManager::Solve()
{
    // Cleared for each solve so that PublishSolvedOutputs picks up only the probe sets this pass
    // solves.
    for (ProbeSet* probeSet : m_ProbeSets)
        probeSet->GetSolveState().solvedInLastUpdate = false;
    const SolveInputs inputs{m_Lights, m_Environments, m_WorkerProperties};
    SolvePass pass(m_Systems, m_ProbeSets, inputs, m_LightsVersion, m_WorkerProperties.updateSystems != 0,
                   m_WorkerProperties.updateProbeSets != 0);
    m_Pass = &pass;
    for (m_Step = 0; m_Step < SolvePass::kStepCount; ++m_Step)
    {
        m_PieceCount = pass.BeginStep(m_Step);
        // Resetting the counter is possible here because the previous RunStep returned only once
        // all its threads were done. A step without pieces is skipped without waking them.
        m_NextPiece.store(0);
        if (m_PieceCount > 0)
            RunStep();
    }
    // Finished before publishing, which takes the solved buffers out of the objects' states.
    pass.Finish();
    m_Pass = nullptr;
    PublishSolvedOutputs();
    ++m_SolveCount;
}

// The solved copies are swapped in, so that the next solve writes into the
// buffers of an earlier one; outputs not yet handed over are replaced by the
// newer ones.
void UpdateManager::PublishSolvedOutputs()
{
    std::unique_lock lock(m_Mutex);
    for (CpuSystem* system : m_Systems)
    {
        CpuSystem::SolveState& state = system->GetSolveState();
        // The solve above resets only the probe sets' flags, so with systems switched off a
        // system's flag says nothing about this pass.
        if (m_WorkerProperties.updateSystems == 0 || !state.solvedInLastUpdate)
            continue;
        // At most one entry waits per system. If two solves finish between hand-overs, the second
        // reuses the first's entry and the caller sees only the newer result.
        auto found = std::find_if(m_SolvedSystems.begin(), m_SolvedSystems.end(),
                                  [system](const SolvedSystem& solved) { return solved.system == system; });
        SolvedSystem& solved =
            found != m_SolvedSystems.end() ? *found : m_SolvedSystems.emplace_back(SolvedSystem{system, {}});
        for (size_t output = 0; output < std::size(solved.texels); ++output)
            solved.texels[output].swap(state.solvedTexels[output]);
    }
    for (ProbeSet* probeSet : m_ProbeSets)
    {
        ProbeSet::SolveState& state = probeSet->GetSolveState();
        if (!state.solvedInLastUpdate)
            continue;
        auto found = std::find_if(m_SolvedProbeSets.begin(), m_SolvedProbeSets.end(),
                                  [probeSet](const SolvedProbeSet& solved) { return solved.probeSet == probeSet; });
        SolvedProbeSet& solved =
            found != m_SolvedProbeSets.end() ? *found : m_SolvedProbeSets.emplace_back(SolvedProbeSet{probeSet, {}});
        solved.coefficients.swap(state.solvedCoefficients);
        // The first swap brings back an empty vector, so the state's buffer is grown to full size
        // again for the next solve.
        state.solvedCoefficients.resize(solved.coefficients.size());
    }
}

void UpdateManager::HandOverSolvedOutputs()
{
    for (SolvedSystem& solved : m_SolvedSystems)
    {
        CpuSystem& system = *solved.system;
        int width = 0, height = 0;
        const bool sized = GetSystemOutputSize(system.GetSystemCore(), width, height);
        // Rows are packed in the solved copy but may lie further apart in the output. With a width
        // of 16 a row is 64 bytes; at a pitch of 4096, row 2 is read from byte 128 and written at
        // byte 8192.
        const size_t rowBytes = size_t(width) * 4;
        for (int output : {kIrradianceOutput, kDirectionOutput})
        {
            uint8_t* data = system.GetOutputData(output);
            const std::vector<uint8_t>& texels = solved.texels[output];
            // An output without memory, or whose solved copy does not match the current size, is
            // left untouched and not flagged as updated.
            if (!sized || data == nullptr || texels.size() != rowBytes * size_t(height))
                continue;
            const size_t pitch = size_t(system.GetOutputRowBytes(output));
            for (int y = 0; y < height; ++y)
                std::memcpy(data + size_t(y) * pitch, texels.data() + size_t(y) * rowBytes, rowBytes);
            system.SetOutputUpdated(output, true);
        }
        // Once per system, after both outputs are written and flagged.
        system.CommitUpdatedOutputs();
    }
    m_SolvedSystems.clear();
    for (SolvedProbeSet& solved : m_SolvedProbeSets)
    {
        // CreateProbeSet accepts a null output only for a set without probes, where there is
        // nothing to copy.
        if (float* output = solved.probeSet->GetOutput())
            std::memcpy(output, solved.coefficients.data(), solved.coefficients.size() * sizeof(float));
        solved.probeSet->SetOutputUpdated();
    }
    m_SolvedProbeSets.clear();
}

template<class Object>
void UpdateManager::DropSolvedOutputs(const Guid& guid)
{
    // Must run before the object is released: the comparison reads its identifier, and a waiting
    // entry would leave the next hand-over with a dangling pointer. The lock keeps the caller's
    // thread from handing over meanwhile.
    std::unique_lock lock(m_Mutex);
    if constexpr (std::is_same_v<Object, CpuSystem>)
        std::erase_if(m_SolvedSystems,
                      [&guid](const SolvedSystem& solved) { return solved.system->GetGuid() == guid; });
    else
        std::erase_if(m_SolvedProbeSets,
                      [&guid](const SolvedProbeSet& solved) { return solved.probeSet->GetGuid() == guid; });
}

// Each thread takes the step's pieces one after the other until none is left;
// whichever thread runs a piece, it writes the same bytes.
bool UpdateManager::DoWork(int)
{
    // Each fetch_add claims one piece for one thread. With 5 pieces and 2 threads, the values 0 to
    // 4 are shared out, and the threads then draw 5 and 6 and leave.
    for (size_t piece = m_NextPiece.fetch_add(1); piece < m_PieceCount; piece = m_NextPiece.fetch_add(1))
        m_Pass->RunPiece(m_Step, piece);
    // The step is used up by now, so false ends RunThreadTask's loop after a single call.
    return false;
}

bool UpdateManager::SetWorkerProperties(const WorkerProperties& properties)
{
    // Written as a negation so that a NaN budget is refused as well as zero and negative ones.
    if (!(properties.updateBudget > 0.0f))
        return false;
    Enqueue([this, properties] {
        // New scales or thresholds change every output.
        if (!(properties == m_WorkerProperties))
            MarkAllInputChanged();
        m_WorkerProperties = properties;
    });
    return true;
}

void UpdateManager::AddOrUpdateLight(const Guid& guid, const InputLight& light, const LightOptions& options)
{
    Enqueue([this, guid, light, options] {
        // Moves even if the light is the same as before; a probe set's litVersion tells which
        // version its light-only coefficients were worked out for.
        ++m_LightsVersion;
        // Creates the entry for a new identifier. Map entries keep their address when others come
        // and go, so the kept light can point at the falloff table inside its own entry.
        LightInput& kept = m_Lights[guid];
        kept.light = light;
        kept.options = options;
        kept.hasFalloff = light.falloffTable != nullptr;
        if (kept.hasFalloff)
            std::memcpy(kept.falloff.entries, light.falloffTable, sizeof(kept.falloff.entries));
        // The copy is the kit's; the caller's table need not outlive the command.
        kept.light.falloffTable = kept.hasFalloff ? kept.falloff.entries : nullptr;
    });
}

void UpdateManager::RemoveLight(const Guid& guid)
{
    Enqueue([this, guid] {
        // Removing an unknown light leaves the version alone, so it does not make earlier work
        // look outdated.
        if (m_Lights.erase(guid) != 0)
            ++m_LightsVersion;
    });
}

void UpdateManager::SetEnvironment(const Guid& guid, int resolution, const float* values)
{
    if (resolution < 1 || values == nullptr)
        return;
    // Copied now: the caller refills its buffer when the sky changes again,
    // which may be before a lagging worker runs the command.
    std::vector<float> copied(values, values + GetEnvironmentFloatCount(resolution));
    Enqueue([this, guid, resolution, copied = std::move(copied)] {
        Environment& environment = m_Environments[guid];
        environment.resolution = resolution;
        environment.values = copied;
        environment.texels = MakeEnvironmentTexels(resolution, environment.values);
        MarkEnvironmentUsersChanged(guid);
    });
}

void UpdateManager::ClearEnvironment(const Guid& guid)
{
    Enqueue([this, guid] {
        // The users keep the identifier, so setting an environment under it again later marks them
        // once more.
        MarkEnvironmentUsersChanged(guid);
        m_Environments.erase(guid);
    });
}

void UpdateManager::MarkAllChanged()
{
    Enqueue([this] {
        // Counts only these explicit requests; a change of worker properties marks everything
        // without counting.
        ++m_AllChangedCount;
        MarkAllInputChanged();
    });
}

void UpdateManager::MarkAllInputChanged()
{
    for (CpuSystem* system : m_Systems)
        system->MarkInputChanged();
    for (ProbeSet* probeSet : m_ProbeSets)
        probeSet->MarkInputChanged();
}

void UpdateManager::MarkEnvironmentUsersChanged(const Guid& environment)
{
    for (CpuSystem* system : m_Systems)
    {
        if (system->GetEnvironmentGuid() == environment)
            system->MarkInputChanged();
    }
    for (ProbeSet* probeSet : m_ProbeSets)
    {
        if (probeSet->GetEnvironmentGuid() == environment)
            probeSet->MarkInputChanged();
    }
}

bool UpdateManager::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    if (info.destination == nullptr)
        return false;
    // The destination is written by the worker, so it must stay valid until the command has run,
    // and is read after a Flush.
    return Enqueue([this, info] {
        CpuSystem* system = FindObject<CpuSystem>(info.systemId);
        *info.destination = system != nullptr
                                ? New<InputLightingBuffer>("InputLightingBuffer", 16, system->GetInputLighting())
                                : nullptr;
    });
}

void UpdateManager::SetParameter(const Guid& guid, void (CpuSystem::*)(const SystemAlbedoData&),
                                 const SystemAlbedoData& value)
{
    // The size comes from the caller's own list, since the worker may be changing m_Systems. A
    // surface of 64 x 32 gives 8192 bytes an image; an unlisted system gives 0 and nothing is
    // copied.
    auto listed = m_ListedSystems.find(guid);
    int width = 0, height = 0;
    const size_t bytes = listed != m_ListedSystems.end() && GetTextureAlbedoSize(listed->second, width, height)
                             ? size_t(width) * size_t(height) * 4
                             : 0;
    std::vector<uint8_t> albedo, emission;
    if (value.albedo != nullptr)
        albedo.assign(value.albedo, value.albedo + bytes);
    if (value.emission != nullptr)
        emission.assign(value.emission, value.emission + bytes);
    Enqueue([this, guid, value, albedo = std::move(albedo), emission = std::move(emission)] {
        if (CpuSystem* system = FindObject<CpuSystem>(guid))
            system->SetAlbedoDataFrom(value, value.albedo != nullptr ? albedo.data() : nullptr,
                                      value.emission != nullptr ? emission.data() : nullptr);
    });
}

void UpdateManager::SetUpdateParameter(int32_t value)
{
    // Reaches the objects present when the command runs, including those whose add was queued
    // earlier, but not ones added later.
    Enqueue([this, value] {
        for (CpuSystem* system : m_Systems)
            system->SetUpdateParameter(value);
        for (ProbeSet* probeSet : m_ProbeSets)
            probeSet->SetUpdateParameter(value);
    });
}

// Virtual so that a derived manager can supply its own kind of system; FindObject casts to that
// type without checking.
CpuSystem* UpdateManager::CreateSystemObject(const Guid& guid, const RadSystemCore* core)
{
    return New<CpuSystem>("CpuSystem", 16, guid, core);
}

CpuSystem* UpdateManager::CreateSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void*, int)
{
    // Nothing is queued here. The new system belongs to the caller, and the worker does not know
    // it until AddSystem.
    ++m_CallCount;
    if (core == nullptr || workspace == nullptr)
        return nullptr;
    CpuSystem* system = CreateSystemObject(GetObjectGuid(*core), core);
    if (system == nullptr)
        return nullptr;
    system->SetInputWorkspace(workspace);
    for (int output = 0; output < kCreatedOutputCount; ++output)
        system->CreateOutput(&gKitTexels, output);
    return system;
}

bool UpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || m_Stopped || m_ListedSystems.count(system->GetGuid()) != 0)
        return false;
    // Listed at once, before the worker has the system, so a second add is refused right away.
    // Removal unlists at once too, so a remove followed by an add of the same identifier works:
    // the commands run in that order.
    m_ListedSystems[system->GetGuid()] = system->GetSystemCore();
    Enqueue([this, system] { InsertObject(m_Systems, system); });
    return true;
}

void UpdateManager::RemoveSystem(const Guid& guid, int)
{
    m_ListedSystems.erase(guid);
    Enqueue([this, guid] {
        DropSolvedOutputs<CpuSystem>(guid);
        ReleaseObject(m_Systems, guid);
    });
}

ProbeSet* UpdateManager::CreateProbeSet(const RadProbeSetCore* core, const void*, const void*, int coefficientCount,
                                        float* output, int outputProbeCapacity)
{
    ++m_CallCount;
    if (core == nullptr)
        return nullptr;
    std::vector<ProbePosition> positions;
    const int32_t provided = ReadHeaderInt(core->header, kProbeSetCoreCoefficientCountOffset);
    // A negative capacity is clamped to 0 first, as the cast to size_t would turn it into a huge
    // one. With room for 8 probes, a core of 10 is refused.
    if (!GetProbeSetPositions(core, positions) || positions.size() > size_t(std::max(outputProbeCapacity, 0)) ||
        provided < coefficientCount || coefficientCount != ProbeSet::kCoefficientsPerChannel ||
        (!positions.empty() && output == nullptr))
        return nullptr;
    return New<ProbeSet>("ProbeSet", 16, GetObjectGuid(*core), std::move(positions), output);
}

bool UpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr || m_Stopped || Contains(m_ListedProbeSets, probeSet->GetGuid()))
        return false;
    InsertSorted(m_ListedProbeSets, probeSet->GetGuid());
    Enqueue([this, probeSet] { InsertObject(m_ProbeSets, probeSet); });
    return true;
}

void UpdateManager::RemoveProbeSet(const Guid& guid, int)
{
    EraseSorted(m_ListedProbeSets, guid);
    Enqueue([this, guid] {
        // Same order as for systems: the waiting outputs go first, then the set.
        DropSolvedOutputs<ProbeSet>(guid);
        ReleaseObject(m_ProbeSets, guid);
    });
}

template<class Object>
Object* UpdateManager::FindIn(const std::vector<Object*>& objects, const Guid& guid)
{
    auto found = std::lower_bound(objects.begin(), objects.end(), guid,
                                  [](const Object* object, const Guid& wanted) { return GuidOf(object) < wanted; });
    return found != objects.end() && GuidOf(*found) == guid ? *found : nullptr;
}
// FindObject is a template in the header and calls FindIn, whose body is only here, so both kinds
// are instantiated for the files that include the header.
template CpuSystem* UpdateManager::FindIn(const std::vector<CpuSystem*>&, const Guid&);
template ProbeSet* UpdateManager::FindIn(const std::vector<ProbeSet*>&, const Guid&);
} // namespace GIKit
