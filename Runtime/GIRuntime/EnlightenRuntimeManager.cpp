/*
 * Keeps a real-time global illumination kit in step with the loaded scenes. UpdateGIData works out
 * which systems and probe sets the scenes want, loads their data, brings the kit to that set and
 * publishes the output textures; it also brings the update manager into being when there is none.
 * From then on Update runs once a frame: it gathers changed inputs, advances the solver and
 * uploads the textures it wrote. Two kinds of key run through the code, the hash of the data a kit
 * object was made from and the object's identifier in the kit, with m_SystemHashes leading from
 * the second to the first. The functions at the end tie one manager to engine start-up and
 * shutdown.
 */
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/GIDebugView.h"
#include "Runtime/GIRuntime/HLRTThreadGroup.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace
{
// The update parameter issued after every change of the kit's population and
// every hand-over of the settings.
constexpr int32_t kRefreshParameter = -1;
// What a removal from the kit asks of it.
constexpr int kRemoveFlags = 0;
// The systems are created with their visibility data in use.
constexpr int kCreateSystemFlags = 1;
constexpr int kRequestedProbeCoefficients = GIKit::ProbeSet::kCoefficientsPerChannel;

// Uses the temporary allocation label, so the sets are scratch for one call and must not be kept
// in members.
HashedGuidSet MakeGuidSet()
{
    return HashedGuidSet(kMemTempAlloc);
}

void ReportMissingOutput(const EnlightenSystemInformation& system)
{
    WarningString(Format("GI output for inputsystem: %s (%s) is missing.",
                         Hash128ToString(system.inputSystemHash).c_str(),
                         Hash128ToString(system.radiositySystemHash).c_str())
                      .c_str());
}
} // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager(ScenePathLookup scenePaths, int processorCount)
    : m_ScenePaths(scenePaths), m_ProcessorCount(processorCount)
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The probes hold a raw pointer into m_ProbeCoefficients, which dies with this object, so they
    // are detached before anything else is torn down.
    if (LightProbes* probes = GetCurrentLightProbes())
        probes->SetRealtimeProbeBuffer(nullptr, 0);
    // Needs a live update manager to take the systems and probe sets out of the kit, which is why
    // the manager is released only afterwards.
    Shutdown();
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Release();
    FreeWithLabel(m_EnvironmentBuffer, kMemGI);
    DeleteWithLabel(m_FalloffTable, kMemGI);
}

// Looks the settings up again on each call, so the reference belongs to whichever settings are
// current and should not be held across a scene change.
const EnlightenSceneMapping& EnlightenRuntimeManager::GetSceneMapping() const
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetEnlightenSceneMapping() : m_EmptyMapping;
}

// Static with an untyped owner because HLRTManager::Create takes it as a plain function pointer;
// RecreateUpdateManager passes this as the owner. The mapping is fetched per call, so a change of
// lightmap settings is picked up without a new manager.
AtlasOutputContext EnlightenRuntimeManager::MakeAtlasOutputContext(void* owner)
{
    auto& manager = *static_cast<EnlightenRuntimeManager*>(owner);
    return {manager.GetSceneMapping(), manager.m_RadiosityData, manager.m_AtlasTextures};
}

GIDebugTextureSources EnlightenRuntimeManager::GetDebugTextureSources()
{
    return {GetSceneMapping(), m_RadiosityData, m_SystemHashes, m_SystemObjects, m_UpdateManager};
}

Hash128 EnlightenRuntimeManager::GetDebugTextureHash(const Hash128& inputSystemHash, int type)
{
    // Both counters go into the hash: one moves when albedo is issued to the kit, the other when
    // output textures are uploaded, so the hash can follow changes of either.
    return GetGIDebugTextureHash(inputSystemHash, type, m_AlbedoUploadFrameCount, m_TextureUploadFrameCount);
}

Texture2D* EnlightenRuntimeManager::CreateDebugTexture(const Hash128& inputSystemHash, int type)
{
    return CreateGIDebugTexture(GetDebugTextureSources(), inputSystemHash, type);
}

// --- The interface -----------------------------------------------------------

bool EnlightenRuntimeManager::SetRendererEmissive(Renderer& renderer, const ColorRGBAf& color)
{
    const EnlightenSceneMapping& mapping = GetSceneMapping();
    const EnlightenRendererInformation* record = mapping.FindRendererInformation(renderer.GetInstanceID());
    const auto& systems = mapping.GetSystems();
    // A renderer without a record, or with a system index outside the table, belongs to no system
    // and has no emission texels to rewrite.
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= systems.size())
        return false;
    const EnlightenSystemInformation& system = systems[size_t(record->systemId)];
    if (!UpdateRendererEmission(record->instanceHash, m_RadiosityData.FindSystemData(system.radiositySystemHash),
                                color))
        return false;
    // The stored emission image has just been rewritten in place, so the system goes straight to
    // the upload queue and skips the render queue that UpdateRendererMaterials uses. The queue
    // holds kit identifiers, and the input system hash is that identifier.
    InsertSortedGuid(m_AlbedoUploadQueue, HashToGuid(system.inputSystemHash));
    return true;
}

bool EnlightenRuntimeManager::UpdateRendererMaterials(InstanceID renderer)
{
    // The zero hash stands for a renderer that no system contains.
    const Hash128 system = GetSceneMapping().GetInputSystemHashOfRenderer(renderer);
    if (system == Hash128())
        return false;
    InsertSortedGuid(m_AlbedoRenderQueue, HashToGuid(system));
    return true;
}

void EnlightenRuntimeManager::LoadSceneGIData(int sceneHandle)
{
    std::string scenePath;
    if (m_ScenePaths == nullptr || !m_ScenePaths(sceneHandle, scenePath))
        return;
    const std::string folder = AppendPathName(AppendPathName(ParentPathName(scenePath), "GI"),
                                              DeletePathNameExtension(GetLastPathNameComponent(scenePath)));
    UpdateGIData(folder.c_str());
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    // Walks the systems now in the kit, not those of the scene mapping, so a system that failed to
    // be added is not queued.
    for (const auto& [dataHash, system] : m_SystemObjects)
        InsertSortedGuid(m_AlbedoRenderQueue, system->GetGuid());
}

// --- Loading and synchronisation ----------------------------------------------

void EnlightenRuntimeManager::UpdateGIData(const char* path)
{
    // A null path becomes an empty folder, since a std::string must not be built from a null
    // pointer.
    const std::string folder = path != nullptr ? path : "";
    LightProbes* probes = GetCurrentLightProbes();

    // The wanted systems come from the scene mapping and the wanted probe sets from the light
    // probes. Whatever is absent from these two sets is taken out of the kit and unloaded below,
    // so a missing LightProbes object empties the probe sets.
    HashedGuidSet targetSystems = MakeGuidSet();
    dynamic_array<Hash128> systemHashes(kMemTempAlloc);
    GetSceneMapping().GetRadiositySystemHashes(systemHashes);
    for (const Hash128& hash : systemHashes)
        targetSystems.Append(HashToGuid(hash));

    HashedGuidSet targetProbeSets = MakeGuidSet();
    if (probes != nullptr)
    {
        for (const ProbeSetIndex& probeSet : probes->GetData().m_ProbeSets)
            targetProbeSets.Append(HashToGuid(probeSet.m_Hash));
        // AddProbeSet asks this lookup for each set's first probe, so it is built before the
        // synchronisation further down.
        probes->BuildProbeSetLookup();
    }

    LoadMissingSystemData(folder, targetSystems);
    LoadMissingProbeSetData(folder, targetProbeSets);

    const int probeCount = probes != nullptr ? probes->GetData().GetProbeCount() : 0;
    // An equal probe count is not enough to keep the array: another collection of sets may place
    // its probes differently. With the same count and the same sets, the solved coefficients stay
    // and lighting does not restart from zero.
    if (size_t(probeCount) != m_ProbeCoefficients.size() ||
        !(targetProbeSets.GetContentHash() == m_RadiosityData.GetLoadedProbeSets().GetContentHash()))
        ResizeProbeCoefficients(probeCount);

    // The kit lets go of what is about to be unloaded before its memory goes.
    RemoveUnwanted(targetSystems, targetProbeSets);
    m_RadiosityData.CommitNewlyLoaded();
    m_RadiosityData.UnloadSystemsNotIn(targetSystems);
    m_RadiosityData.UnloadProbeSetsNotIn(targetProbeSets);

    // Comes after the loading and unloading because it takes the store's loaded sets as its
    // target.
    SyncWithLoadedData(probes);
    // The array may have been reallocated by ResizeProbeCoefficients, so pointer and size are
    // handed over again on each load.
    if (probes != nullptr)
        probes->SetRealtimeProbeBuffer(m_ProbeCoefficients.data(), m_ProbeCoefficients.size());
    // All bits set differs from the zero hash that means no sky lighting, so the stored state does
    // not pass for the current one. It must follow SyncWithLoadedData, because a manager created
    // there resets the state to zero.
    std::memset(m_EnvironmentState.bytes, 0xFF, sizeof(m_EnvironmentState.bytes));
    PublishOutputTextures();
}

void EnlightenRuntimeManager::LoadMissingSystemData(const std::string& folder, HashedGuidSet& hashes)
{
    for (const GIKit::Guid& guid : hashes)
    {
        // A record without its core is what an earlier failed load left.
        const Hash128 hash = GuidToHash(guid);
        const RadiosityData* found = m_RadiosityData.FindSystemData(hash);
        if (found != nullptr && found->systemCore != nullptr)
            continue;
        // All four always run, so that one report covers the system.
        bool loaded = m_RadiosityData.LoadInputWorkspace(folder, hash);
        loaded &= m_RadiosityData.LoadVisibilityData(folder, hash);
        loaded &= m_RadiosityData.LoadSystemCore(folder, hash);
        loaded &= m_RadiosityData.LoadAlbedoWorkspace(folder, hash);
        if (!loaded)
            ErrorString(Format("Failed loading system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
    }
}

void EnlightenRuntimeManager::LoadMissingProbeSetData(const std::string& folder, HashedGuidSet& hashes)
{
    for (const GIKit::Guid& guid : hashes)
    {
        const Hash128 hash = GuidToHash(guid);
        if (m_RadiosityData.FindProbeSetData(hash) == nullptr)
            m_RadiosityData.LoadProbeSetCore(folder, hash);
    }
}

// Every probe starts again from zero, even when the count is unchanged. Callers must synchronise
// the probe sets afterwards, or the kit is left with none.
void EnlightenRuntimeManager::ResizeProbeCoefficients(int count)
{
    // The kit's probe sets write into the array: they are taken out and
    // added again with the new storage by the synchronisation that follows.
    if (m_UpdateManager != nullptr)
    {
        HashedGuidSet none = MakeGuidSet();
        SyncProbeSets(none, false, nullptr);
        // The removals above are only queued, so they are flushed before the resize can move the
        // storage the sets write to.
        m_UpdateManager->Flush();
    }
    m_ProbeCoefficients.resize(size_t(count));
    std::fill(m_ProbeCoefficients.begin(), m_ProbeCoefficients.end(), SphericalHarmonicsL1());
}

void EnlightenRuntimeManager::RemoveUnwanted(HashedGuidSet& systems, HashedGuidSet& probeSets)
{
    if (m_UpdateManager == nullptr)
        return;
    // The records are copied out first because RemoveSystem and RemoveProbeSet alter the very sets
    // being walked here.
    std::vector<GIKitObjectRecord> systemsGoing, probeSetsGoing;
    for (const GIKitObjectRecord& record : m_CurrentSystems)
    {
        if (!systems.Contains(record.dataHash))
            systemsGoing.push_back(record);
    }
    for (const GIKitObjectRecord& record : m_CurrentProbeSets)
    {
        if (!probeSets.Contains(record.dataHash))
            probeSetsGoing.push_back(record);
    }
    // With nothing to remove, the flush and its wait on the kit are avoided.
    if (systemsGoing.empty() && probeSetsGoing.empty())
        return;
    for (const GIKitObjectRecord& record : systemsGoing)
        RemoveSystem(record);
    for (const GIKitObjectRecord& record : probeSetsGoing)
        RemoveProbeSet(record);
    m_UpdateManager->SetUpdateParameter(kRefreshParameter);
    m_UpdateManager->Flush();
}

void EnlightenRuntimeManager::SyncWithLoadedData(const LightProbes* lookup)
{
    if (m_UpdateManager == nullptr)
    {
        // Re-adds everything loaded itself.
        RecreateUpdateManager();
        return;
    }
    SyncSystems(m_RadiosityData.GetLoadedSystems(), true);
    SyncProbeSets(m_RadiosityData.GetLoadedProbeSets(), true, lookup);
}

// Erases the system from all three tables, which must stay in step: m_SystemHashes is keyed by kit
// identifier, the other two by data hash. The record must be a copy, not a reference into
// m_CurrentSystems, since its entry is removed here.
void EnlightenRuntimeManager::RemoveSystem(const GIKitObjectRecord& record)
{
    m_UpdateManager->RemoveSystem(record.kitGuid, kRemoveFlags);
    m_SystemHashes.erase(GuidToHash(record.kitGuid));
    m_SystemObjects.erase(GuidToHash(record.dataHash));
    m_CurrentSystems.Remove(record.dataHash);
}

void EnlightenRuntimeManager::RemoveProbeSet(const GIKitObjectRecord& record)
{
    m_UpdateManager->RemoveProbeSet(record.kitGuid, kRemoveFlags);
    m_SystemHashes.erase(GuidToHash(record.kitGuid));
    // Keyed by the kit identifier, unlike m_SystemObjects, which is keyed by the data hash.
    m_ProbeSetObjects.erase(GuidToHash(record.kitGuid));
    m_CurrentProbeSets.Remove(record.dataHash);
}

// Compares by data hash and removes before it adds. The order matters when a system's data
// changes: if the kit holds G made from data A and the target names data B of the same G, adding B
// first would be refused as a duplicate, and removing A afterwards would erase G's entry in
// m_SystemHashes.
void EnlightenRuntimeManager::SyncSystems(HashedGuidSet& target, bool unload)
{
    HashedSetChanges changes;
    if (m_UpdateManager == nullptr || HashedSetDifference(m_CurrentSystems, target, changes) == 0)
        return;
    std::vector<GIKitObjectRecord> removed;
    // Find returns a pointer into the set, so the record is copied before RemoveSystem changes
    // that set.
    for (const GIKit::Guid& dataHash : changes.removed)
        removed.push_back(*m_CurrentSystems.Find(dataHash));
    for (const GIKitObjectRecord& record : removed)
        RemoveSystem(record);
    for (const GIKit::Guid& dataHash : changes.added)
        AddSystem(dataHash);
    m_UpdateManager->SetUpdateParameter(kRefreshParameter);
    if (!unload)
        return;
    for (const GIKitObjectRecord& record : removed)
    {
        // The removal must have gone through the kit before the data the system was made from is
        // unloaded.
        m_UpdateManager->Flush();
        m_RadiosityData.UnloadSystemData(GuidToHash(record.dataHash));
    }
}

void EnlightenRuntimeManager::AddSystem(const GIKit::Guid& dataHash)
{
    // Dereferenced without a test: the caller must pass only hashes whose data record is in the
    // store. A record may still lack its core, in which case the identifier below stays empty.
    RadiosityData& data = *m_RadiosityData.FindSystemData(GuidToHash(dataHash));
    const GIKit::Guid guid = data.systemCore != nullptr ? GIKit::GetObjectGuid(*data.systemCore) : GIKit::Guid();
    GIKit::CpuSystem* system =
        m_UpdateManager->CreateSystem(data.systemCore, data.inputWorkspace, data.visibilityData, kCreateSystemFlags);
    if (system == nullptr)
    {
        ErrorString("Error adding system: Failed to allocate system.");
        return;
    }
    if (!m_UpdateManager->AddSystem(system))
    {
        // The kit refuses a system whose identifier it holds already (another
        // data hash of the same system): that one stays, this one goes.
        system->Release();
        ErrorString("Error adding system: Failed to add system to manager.");
        return;
    }
    // Later requests reach the system through its identifier rather than the pointer, so this one
    // is made only after the kit has accepted the system.
    m_UpdateManager->SetParameter(guid, &GIKit::CpuSystem::SetEnvironmentGuid, m_EnvironmentGuid);
    m_CurrentSystems.Append({dataHash, guid});
    m_SystemObjects.try_emplace(GuidToHash(dataHash), static_cast<AtlasedSystem*>(system));
    m_SystemHashes[GuidToHash(guid)] = GuidToHash(dataHash);
    // A system new to the kit has its surface albedo queued at once, so a coming Update can supply
    // it without waiting for a material change.
    InsertSortedGuid(m_AlbedoRenderQueue, guid);
}

// Follows the same order as SyncSystems, removals first. The lookup is needed only for additions,
// so callers that pass an empty target can give null.
void EnlightenRuntimeManager::SyncProbeSets(HashedGuidSet& target, bool unload, const LightProbes* lookup)
{
    HashedSetChanges changes;
    if (m_UpdateManager == nullptr || HashedSetDifference(m_CurrentProbeSets, target, changes) == 0)
        return;
    std::vector<GIKitObjectRecord> removed;
    for (const GIKit::Guid& dataHash : changes.removed)
        removed.push_back(*m_CurrentProbeSets.Find(dataHash));
    for (const GIKitObjectRecord& record : removed)
        RemoveProbeSet(record);
    for (const GIKit::Guid& dataHash : changes.added)
        AddProbeSet(dataHash, lookup);
    m_UpdateManager->SetUpdateParameter(kRefreshParameter);
    if (!unload)
        return;
    for (const GIKitObjectRecord& record : removed)
    {
        m_UpdateManager->Flush();
        m_RadiosityData.UnloadProbeSetData(GuidToHash(record.dataHash));
    }
}

void EnlightenRuntimeManager::AddProbeSet(const GIKit::Guid& dataHash, const LightProbes* lookup)
{
    const Hash128 hash = GuidToHash(dataHash);
    GIKit::RadProbeSetCore* core = *m_RadiosityData.FindProbeSetData(hash);
    const int offset = lookup != nullptr ? lookup->FindProbeSetOffset(hash) : -1;
    // Without a lookup, or for a set the lookup does not know, there is no place in the array to
    // write to, and the set is left out without an error.
    if (offset < 0)
        return;
    // A set that would write past the scene's probes is not made.
    const int room = int(m_ProbeCoefficients.size()) - offset;
    // Room is counted in probes. With 100 probes and an offset of 96, the kit gets a pointer to
    // probe 96 and room for 4; with an offset of 100, room is 0 and the pointer is null, which
    // also avoids indexing past the end.
    float* output = room > 0 ? m_ProbeCoefficients[size_t(offset)].sh[0] : nullptr;
    GIKit::ProbeSet* probeSet =
        m_UpdateManager->CreateProbeSet(core, nullptr, nullptr, kRequestedProbeCoefficients, output, room);
    if (probeSet == nullptr)
    {
        ErrorString("Error adding probe set: Failed to allocate probe set.");
        return;
    }
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        probeSet->Release();
        ErrorString("Error adding probe set: Failed to add probe set to manager.");
        return;
    }
    // Taken from the finished object, whereas AddSystem reads the identifier from the core data.
    const GIKit::Guid guid = probeSet->GetGuid();
    m_UpdateManager->SetParameter(guid, &GIKit::ProbeSet::SetEnvironmentGuid, m_EnvironmentGuid);
    m_ProbeSetObjects[GuidToHash(guid)] = probeSet;
    m_SystemHashes[GuidToHash(guid)] = hash;
    m_CurrentProbeSets.Append({dataHash, guid});
}

// Builds one entry per system atlas, in the mapping's order, from the textures of the atlas's
// first system.
void EnlightenRuntimeManager::PublishOutputTextures()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const auto& systems = mapping.GetSystems();
    std::vector<RealtimeLightmapTextureIDs> ids;
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        RealtimeLightmapTextureIDs entry;
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < systems.size())
        {
            const EnlightenSystemInformation& system = systems[size_t(atlas.firstSystemId)];
            for (int kind = 0; kind < AtlasTextureSet::kSlotCount; ++kind)
            {
                Texture2D* texture = GetOutputTexture(system.radiositySystemHash, kind);
                // Only the main output slot is worth a warning; the other kinds are replaced
                // without a message when absent.
                if (texture == nullptr && kind == AtlasTextureSet::kSlotOutput)
                    ReportMissingOutput(system);
                entry.textures[kind] = GetTextureIDOrBlack(texture);
            }
        }
        // Pushed even when the atlas has no valid first system, so that table positions keep
        // matching atlas positions.
        ids.push_back(entry);
    }
    settings->SetRealtimeLightmapTextureIDs(ids.data(), int(ids.size()));
}

Hash128 EnlightenRuntimeManager::FindSystemDataHash(const Hash128& kitGuid) const
{
    // The leading :: selects the free function; without it, name lookup would stop at this member,
    // which takes different arguments.
    return ::FindSystemDataHash(m_SystemHashes, kitGuid);
}

Texture2D* EnlightenRuntimeManager::GetOutputTexture(const Hash128& dataHash, int kind) const
{
    return ::GetOutputTexture(m_SystemObjects, dataHash, kind);
}

const float* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_FalloffTable == nullptr)
    {
        m_FalloffTable = NewWithLabel<GIKit::LightFalloffTable>(kMemGI);
        FillLightFalloffTable(*m_FalloffTable);
    }
    return m_FalloffTable->entries;
}

// --- The update manager and the frame -----------------------------------------

int EnlightenRuntimeManager::CalculateWorkerThreadCount(int processorCount)
{
    // Without settings a usage of 25 percent applies. The product is truncated, then held between
    // 1 and the processor count: 16 processors at 25 percent give 4 threads, while 2 processors
    // give 0.5, cut to 0 and raised to 1.
    const LightmapSettings* settings = GetLightmapSettings();
    const float usage = settings != nullptr ? float(settings->GetRuntimeCPUUsage()) : 25.0f;
    const float share = std::clamp(usage / 100.0f, 0.0f, 1.0f);
    return std::max(std::min(int(float(processorCount) * share), processorCount), 1);
}

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    // The loaded data is kept, because the new manager is filled from it at the end.
    RemoveAllSystemsAndProbeSets(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // A new manager has been given no lights and no environment, so the record of what was sent is
    // cleared with the old one. Otherwise unchanged lights would count as known and not be sent
    // again.
    m_Lights.Clear();
    m_EnvironmentState = Hash128();

    m_WorkerThreadCount = CalculateWorkerThreadCount(m_ProcessorCount);
    GIKit::UpdateManagerProperties properties;
    properties.textureAllocator = &m_TextureAllocator;
    properties.threadGroup = HLRTThreadGroup::Create(m_WorkerThreadCount);
    m_UpdateManager = HLRTManager::Create(properties, &MakeAtlasOutputContext, this);
    // Forced because m_WorkerProperties still holds the values sent to the previous manager, and
    // an equal comparison would leave the new one without them.
    ApplyGISettings(true);
    // With m_UpdateManager now set, this takes the synchronising branch rather than calling back
    // into this method.
    SyncWithLoadedData(GetCurrentLightProbes());
}

void EnlightenRuntimeManager::RemoveAllSystemsAndProbeSets(bool unload)
{
    // An empty target makes every current object count as removed.
    HashedGuidSet none = MakeGuidSet();
    SyncSystems(none, unload);
    SyncProbeSets(none, unload, nullptr);
}

void EnlightenRuntimeManager::ApplyGISettings(bool force)
{
    if (m_UpdateManager == nullptr)
        return;
    const LightmapSettings* settings = GetLightmapSettings();
    const GISettings values = settings != nullptr ? settings->GetGISettings() : GISettings();
    const float bounce = settings != nullptr ? values.m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? values.m_IndirectOutputScale : 1.0f;
    const float coherence = settings != nullptr ? values.m_TemporalCoherenceThreshold : 1.0f;
    GIKit::WorkerProperties& properties = m_WorkerProperties;
    // m_WorkerProperties doubles as the memory of what was last sent, so an unforced call with
    // unchanged settings costs only this comparison.
    if (!force && properties.bounceScale == bounce && properties.indirectOutputScale == indirect &&
        properties.temporalCoherenceThreshold == coherence && properties.forceHandOver == 0 &&
        properties.solveMode == 2)
        return;
    properties.inputChangeThreshold = 0.2f;
    properties.forceHandOver = 0;
    properties.bounceScale = bounce;
    properties.indirectOutputScale = indirect;
    properties.directOnly = 0;
    properties.temporalCoherenceThreshold = coherence;
    properties.solveMode = 2;
    m_UpdateManager->SetWorkerProperties(properties);
    m_UpdateManager->SetUpdateParameter(kRefreshParameter);
}

// Does nothing until a first load has created the manager. The inputs are all handed over before
// the manager's own Update, so one solver step sees them together, and textures are uploaded after
// it.
void EnlightenRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr)
        return;
    // A changed CPU usage setting takes effect here, by replacing the manager and its thread
    // group.
    if (CalculateWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount)
        RecreateUpdateManager();
    // While the solver is still working the rest of the frame's step is skipped; the queues keep
    // their entries for a later frame.
    if (m_UpdateManager->IsBusy())
        return;

    ProcessAlbedoRenderQueue();
    UpdateEnvironment();
    SyncLights();
    ApplyGISettings(false);
    if (!m_AlbedoUploadQueue.empty())
    {
        for (const GIKit::Guid& system : m_AlbedoUploadQueue)
            if (!IssueAlbedoUpdate(system))
                ErrorString("Failed to issue albedo update.");
        // Counts frames with albedo issued, not systems: three systems in one frame add 1.
        ++m_AlbedoUploadFrameCount;
        m_AlbedoUploadQueue.clear();
    }
    m_UpdateManager->Update();
    ++m_UpdateCount;
    UploadDirtyTextures();
    ReleaseUnusedAtlasTextureSets();
}

void EnlightenRuntimeManager::UploadDirtyTextures()
{
    bool uploaded = false;
    for (auto& [atlasHash, set] : m_AtlasTextures)
    {
        for (int slot = 0; slot < AtlasTextureSet::kSlotCount; ++slot)
        {
            // Reading and clearing in one atomic step means that a flag set by the solver during
            // the upload survives for the next frame.
            if (!set->dirty[slot].exchange(false))
                continue;
            // The set stores identifiers, not pointers, so a texture destroyed elsewhere is found
            // missing here instead of being touched.
            if (Object* object = FindLiveObject(set->textures[slot]))
            {
                static_cast<Texture2D*>(object)->UploadToGfxDevice(false, false);
                uploaded = true;
            }
        }
    }
    // Nothing in this engine listens for updated probe outputs; the flags
    // are cleared so that the next update sets them afresh.
    for (auto& [guid, probeSet] : m_ProbeSetObjects)
        probeSet->TakeOutputUpdated();
    if (uploaded)
        ++m_TextureUploadFrameCount;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlasTextureSets()
{
    for (auto it = m_AtlasTextures.begin(); it != m_AtlasTextures.end();)
    {
        AtlasTextureSet* set = it->second;
        // Both counts must be zero before a set may go, as either kind of user still needs its
        // textures.
        if (set->useCount.load() != 0 || set->secondCount.load() != 0)
        {
            ++it;
            continue;
        }
        ReleaseAtlasTextureSet(*set);
        DeleteWithLabel(set, kMemGI);
        // The map holds plain pointers, so the set is deleted by hand first; erase then yields the
        // next valid iterator.
        it = m_AtlasTextures.erase(it);
    }
}

// Ignores the use counts, so it may run only once the kit has let go of its systems, as Shutdown
// arranges.
void EnlightenRuntimeManager::ReleaseAllAtlasTextureSets()
{
    for (auto& [atlasHash, set] : m_AtlasTextures)
    {
        ReleaseAtlasTextureSet(*set);
        DeleteWithLabel(set, kMemGI);
    }
    m_AtlasTextures.clear();
}

// Empties the manager but leaves the update manager in place, so a later UpdateGIData can fill it
// again; the destructor releases it.
void EnlightenRuntimeManager::Shutdown()
{
    RemoveAllSystemsAndProbeSets(true);
    if (m_UpdateManager != nullptr)
    {
        // The queued removals run before the sets go.
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_AlbedoRenderQueue.clear();
    m_AlbedoUploadQueue.clear();
    ReleaseAllAtlasTextureSets();
    m_Lights.Clear();
    m_EnvironmentState = Hash128();
}

// --- Start-up and clean-up ----------------------------------------------------

namespace
{
// The kit's memory, under the label GI.
class GIKitEngineAllocator final : public GIKit::Allocator
{
public:
    // The description stands where the allocation's source file would.
    void* Allocate(size_t size, size_t alignment, const char* description) override
    {
        return AllocateRequired(size, int(alignment), kMemGI, description, 0);
    }
    void Free(void* ptr) override { FreeWithLabel(ptr, kMemGI); }
};

GIKitEngineAllocator* gGIKitAllocator = nullptr;
// Set from start-up until DestroyGIRuntime. The player loop hook is installed after it and removed
// before it is cleared, so UpdateGIRuntime needs no null test.
EnlightenRuntimeManager* gGIRuntime = nullptr;
EnlightenRuntimeManager::ScenePathLookup gScenePaths = nullptr;

void UpdateGIRuntime()
{
    gGIRuntime->Update();
}

// After each camera's render loop: the GI debug view, when it exists.
void DrawGIDebugViewAfterRender()
{
    if (GIDebugViewExists())
        GetGIDebugView()->Draw();
}

void DestroyGIRuntime();

// The allocator is installed first because the manager and everything it makes in the kit come
// after it; DestroyGIRuntime undoes this in the opposite order. Shutdown is registered here as
// well, so that the runtime goes while engine objects still exist.
void CreateEnlightenRuntimeManager(void*)
{
    gGIKitAllocator = NewWithLabel<GIKitEngineAllocator>(kMemGI);
    GIKit::SetAllocator(gGIKitAllocator);
    gGIRuntime = NewWithLabel<EnlightenRuntimeManager>(kMemGI, gScenePaths, GetProcessorCount());
    SetEnlightenRuntimeManager(gGIRuntime);
    SetGIDebugTextureSource(gGIRuntime);
    GetPlayerLoopHooks().GIUpdateHook = &UpdateGIRuntime;
    SetGIPostRenderHook(&DrawGIDebugViewAfterRender);
    // The systems and their kit objects go before the objects they were made from.
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Register(&DestroyGIRuntime);
}

// Shutdown destroys the runtime before every object goes; the clean-up pass
// only finds it gone then.
void DestroyGIRuntime()
{
    if (gGIRuntime == nullptr)
        return;
    // The hooks and global pointers are cleared first, so nothing can reach the manager while it
    // is being deleted.
    GetPlayerLoopHooks().GIUpdateHook = nullptr;
    SetGIPostRenderHook(nullptr);
    SetEnlightenRuntimeManager(nullptr);
    SetGIDebugTextureSource(nullptr);
    DeleteWithLabel(gGIRuntime, kMemGI);
    gGIRuntime = nullptr;
    // The manager's destructor still releases kit objects, so the allocator is withdrawn and
    // deleted only after it.
    GIKit::SetAllocator(nullptr);
    DeleteWithLabel(gGIKitAllocator, kMemGI);
    gGIKitAllocator = nullptr;
}

void DestroyEnlightenRuntimeManager(void*)
{
    // Unregistered first, so that no callback stays behind when clean-up runs without the shutdown
    // event having come before.
    GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.Unregister(&DestroyGIRuntime);
    DestroyGIRuntime();
}
} // namespace

// Creates nothing itself. The lookup is parked in a global because the start-up callback reads it
// from there, so this must be called before the start-up callbacks run.
void RegisterGIRuntime(EnlightenRuntimeManager::ScenePathLookup scenePaths)
{
    gScenePaths = scenePaths;
    RegisterStartupCleanupCallbacks(&CreateEnlightenRuntimeManager, &DestroyEnlightenRuntimeManager, 0, nullptr);
}
