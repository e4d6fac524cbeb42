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
    void* AllocateTexels(size_t bytes) override { return AlignedAlloc(bytes, 16); }
    void FreeTexels(void* texels) override { AlignedFree(texels); }
};
KitTexelAllocator gKitTexels;

int32_t ReadHeaderInt(const uint8_t* header, size_t offset)
{
    int32_t value;
    std::memcpy(&value, header + offset, sizeof(value));
    return value;
}

uint8_t ScaleByte(uint8_t value, float scale)
{
    float scaled = float(value) * scale + 0.5f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
}

// Each input point takes the light of every enabled directional light that
// falls on its front.
void LightInputPoints(const std::map<Guid, UpdateManager::Light>& lights, CpuSystem& system)
{
    std::vector<float>& colors = system.GetInputLighting();
    for (size_t index = 0; index < colors.size() / 4; ++index)
    {
        InputWorkspaceDebugPoint point;
        float* color = &colors[index * 4];
        std::fill(color, color + 4, 0.0f);
        color[3] = 1.0f;
        if (!GetInputWorkspaceDebugPoint(system.GetInputWorkspace(), point, int(index)))
            continue;
        for (const auto& [guid, entry] : lights)
        {
            const InputLight& light = entry.light;
            if (light.type != kDirectionalInputLight || light.enabled == 0)
                continue;
            float facing = -(point.normal[0] * light.direction[0] + point.normal[1] * light.direction[1] +
                             point.normal[2] * light.direction[2]);
            for (int channel = 0; channel < 3 && facing > 0.0f; ++channel)
                color[channel] += light.color[channel] * facing;
        }
    }
}

template<class Object>
Guid GuidOf(const Object* object)
{
    return object->GetGuid();
}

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

void InsertSorted(std::vector<Guid>& guids, const Guid& guid)
{
    guids.insert(std::lower_bound(guids.begin(), guids.end(), guid), guid);
}

void EraseSorted(std::vector<Guid>& guids, const Guid& guid)
{
    auto found = std::lower_bound(guids.begin(), guids.end(), guid);
    if (found != guids.end() && *found == guid)
        guids.erase(found);
}

template<class Object>
void InsertObject(std::vector<Object*>& objects, Object* object)
{
    objects.insert(LowerBound(objects, GuidOf(object)), object);
}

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

ProbeSet::ProbeSet(const Guid& guid, const RadProbeSetCore* core, int probeCount, float* output)
    : m_Guid(guid), m_Core(core), m_ProbeCount(probeCount), m_Output(output)
{
}

void ProbeSet::Release()
{
    Delete(this);
}

void ProbeSet::Solve(float indirectOutputScale)
{
    const uint8_t* radiance = m_Core->header + kProbeSetCoreRadianceOffset;
    for (int probe = 0; probe < m_ProbeCount; ++probe)
    {
        float* coefficients = m_Output + size_t(probe) * kFloatsPerProbe;
        for (int channel = 0; channel < 3; ++channel)
        {
            float* terms = coefficients + channel * kCoefficientsPerChannel;
            terms[0] = float(radiance[channel]) / 255.0f * indirectOutputScale;
            terms[1] = terms[2] = terms[3] = 0.0f;
        }
    }
    m_OutputUpdated.store(true);
}

UpdateManager::UpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties)
{
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Start();
    m_Running = true;
    m_Worker = std::thread([this] { WorkerMain(); });
}

UpdateManager::~UpdateManager()
{
    Stop();
    for (CpuSystem* system : m_Systems)
        system->Release();
    for (ProbeSet* probeSet : m_ProbeSets)
        probeSet->Release();
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Release();
}

void UpdateManager::Release()
{
    this->~UpdateManager();
    AlignedFree(this);
}

void UpdateManager::Stop()
{
    {
        std::unique_lock lock(m_Mutex);
        if (m_Stopped)
            return;
        m_Stopped = true;
        m_Held = false;
    }
    m_Wake.notify_all();
    m_Worker.join();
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
    m_Drained.wait(lock, [this] { return m_Commands.empty() && !m_Running; });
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
        m_Running = false;
        if (m_Commands.empty())
            m_Drained.notify_all();
        m_Wake.wait(lock, [this] { return (m_Stopped || !m_Commands.empty()) && !m_Held; });
        if (m_Commands.empty())
            return;
        std::function<void()> command = std::move(m_Commands.front());
        m_Commands.pop_front();
        m_Running = true;
        lock.unlock();
        command();
        lock.lock();
    }
}

void UpdateManager::Update()
{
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

void UpdateManager::Solve()
{
    const int threads = GetThreadCount();
    if (m_Properties.threadGroup == nullptr)
        RunThreadTask({this, m_Properties.limiter, 0});
    else
    {
        std::vector<ThreadTask> tasks(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i)
            tasks[size_t(i)] = {this, m_Properties.limiter, i};
        m_Properties.threadGroup->Execute(tasks.data());
    }
    ++m_SolveCount;
}

// Thread i solves every system and probe set whose place is i modulo the
// thread count: the outputs take the radiance of the system's transfer
// scaled by the indirect output scale.
bool UpdateManager::DoWork(int threadIndex)
{
    const size_t threads = size_t(GetThreadCount());
    const float scale = m_WorkerProperties.indirectOutputScale;
    if (m_WorkerProperties.updateSystems != 0)
    {
        for (size_t i = size_t(threadIndex); i < m_Systems.size(); i += threads)
        {
            CpuSystem* system = m_Systems[i];
            const uint8_t* radiance = system->GetSystemCore()->header + kSystemCoreRadianceOffset;
            const uint8_t texel[4] = {ScaleByte(radiance[0], scale), ScaleByte(radiance[1], scale),
                                      ScaleByte(radiance[2], scale), radiance[3]};
            int width = 0, height = 0;
            GetSystemOutputSize(system->GetSystemCore(), width, height);
            for (int output = 0; output < CpuSystem::kOutputCount; ++output)
            {
                uint8_t* data = system->GetOutputData(output);
                if (data == nullptr)
                    continue;
                for (int y = 0; y < height; ++y)
                {
                    uint8_t* row = data + size_t(y) * size_t(system->GetOutputRowBytes(output));
                    for (int x = 0; x < width; ++x)
                        std::memcpy(row + size_t(x) * 4, texel, 4);
                }
                system->SetOutputUpdated(output, true);
            }
            system->CommitUpdatedOutputs();
            LightInputPoints(m_Lights, *system);
        }
    }
    if (m_WorkerProperties.updateProbeSets != 0)
    {
        for (size_t i = size_t(threadIndex); i < m_ProbeSets.size(); i += threads)
            m_ProbeSets[i]->Solve(scale);
    }
    return false;
}

bool UpdateManager::SetWorkerProperties(const WorkerProperties& properties)
{
    if (!(properties.updateBudget > 0.0f))
        return false;
    Enqueue([this, properties] { m_WorkerProperties = properties; });
    return true;
}

void UpdateManager::AddOrUpdateLight(const Guid& guid, const InputLight& light, const LightOptions& options)
{
    Enqueue([this, guid, light, options] { m_Lights[guid] = {light, options}; });
}

void UpdateManager::RemoveLight(const Guid& guid)
{
    Enqueue([this, guid] { m_Lights.erase(guid); });
}

void UpdateManager::SetEnvironment(const Guid& guid, int resolution, const float* values)
{
    if (resolution < 1 || values == nullptr)
        return;
    Enqueue([this, guid, resolution, values] {
        Environment& environment = m_Environments[guid];
        environment.resolution = resolution;
        environment.values.assign(values, values + GetEnvironmentFloatCount(resolution));
    });
}

void UpdateManager::ClearEnvironment(const Guid& guid)
{
    Enqueue([this, guid] { m_Environments.erase(guid); });
}

void UpdateManager::MarkAllChanged()
{
    Enqueue([this] { ++m_AllChangedCount; });
}

bool UpdateManager::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    if (info.destination == nullptr)
        return false;
    return Enqueue([this, info] {
        CpuSystem* system = FindObject<CpuSystem>(info.systemId);
        *info.destination = system != nullptr ? New<InputLightingBuffer>(system->GetInputLighting()) : nullptr;
    });
}

void UpdateManager::SetUpdateParameter(int32_t value)
{
    Enqueue([this, value] {
        for (CpuSystem* system : m_Systems)
            system->SetUpdateParameter(value);
        for (ProbeSet* probeSet : m_ProbeSets)
            probeSet->SetUpdateParameter(value);
    });
}

CpuSystem* UpdateManager::CreateSystemObject(const Guid& guid, const RadSystemCore* core)
{
    return New<CpuSystem>(guid, core);
}

CpuSystem* UpdateManager::CreateSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void*, int)
{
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
    if (system == nullptr || m_Stopped || Contains(m_ListedSystems, system->GetGuid()))
        return false;
    InsertSorted(m_ListedSystems, system->GetGuid());
    Enqueue([this, system] { InsertObject(m_Systems, system); });
    return true;
}

void UpdateManager::RemoveSystem(const Guid& guid, int)
{
    EraseSorted(m_ListedSystems, guid);
    Enqueue([this, guid] { ReleaseObject(m_Systems, guid); });
}

ProbeSet* UpdateManager::CreateProbeSet(const RadProbeSetCore* core, const void*, const void*, int coefficientCount,
                                        float* output, int outputProbeCapacity)
{
    ++m_CallCount;
    if (core == nullptr)
        return nullptr;
    const int32_t probes = ReadHeaderInt(core->header, kProbeSetCoreProbeCountOffset);
    const int32_t provided = ReadHeaderInt(core->header, kProbeSetCoreCoefficientCountOffset);
    if (probes < 0 || probes > outputProbeCapacity || provided < coefficientCount ||
        coefficientCount != ProbeSet::kCoefficientsPerChannel || (probes > 0 && output == nullptr))
        return nullptr;
    return New<ProbeSet>(GetObjectGuid(*core), core, probes, output);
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
    Enqueue([this, guid] { ReleaseObject(m_ProbeSets, guid); });
}

template<class Object>
Object* UpdateManager::FindIn(const std::vector<Object*>& objects, const Guid& guid)
{
    auto found = std::lower_bound(objects.begin(), objects.end(), guid,
                                  [](const Object* object, const Guid& wanted) { return GuidOf(object) < wanted; });
    return found != objects.end() && GuidOf(*found) == guid ? *found : nullptr;
}
template CpuSystem* UpdateManager::FindIn(const std::vector<CpuSystem*>&, const Guid&);
template ProbeSet* UpdateManager::FindIn(const std::vector<ProbeSet*>&, const Guid&);
} // namespace GIKit
