// The frame update of every listed particle system: preparation on the main
// thread, one simulation job per system, and the finish with its collision
// messages.
#include "Runtime/Particles/ParticleSystemManager.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Particles/ParticleQualitySettings.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace
{
// Null before CreateParticleSystemManager and after DestroyParticleSystemManager; the listing and
// update functions below test for that and return without work.
ParticleSystemManager* gParticleSystemManager = nullptr;

// Frames shorter than this do no particle work at all.
constexpr float kShortestParticleFrame = 0.0001f;
// No system reserves room for more particles than this when it is listed.
constexpr size_t kMostReservedParticles = 50000;
// A collision quality of 2 tests the world on one frame in five.
constexpr int kSparseCollisionQuality = 2;
// Counts the untested frames between two tested ones: the countdown passes 4, 3, 2 and 1 without a
// test and stands at 0 on the fifth frame.
constexpr int kSparseCollisionInterval = 4;
// Job entry arrays below this many bytes live on the stack.
constexpr size_t kStackJobBytes = 2000;
// With entries of 16 bytes this gives (2000 - 16) / 16 = 124 entries per group; BeginUpdateAll
// switches to heap arrays when more systems are listed.
constexpr size_t kStackJobEntries = (kStackJobBytes - 16) / sizeof(JobFunctionAndData);

// Without a time manager the frame counts as 0 seconds long, which is below
// kShortestParticleFrame, so BeginUpdateAll starts nothing.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// A system without a game object counts as inactive, so BeginUpdateAll takes it off the list.
bool IsActiveSystem(const ParticleSystem& system)
{
    const GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Sorts the entries, largest system first, and schedules them as one group.
void ScheduleSystems(JobFence& fence, JobFunctionAndData* entries, size_t count, int mode)
{
    if (count == 0)
        return;
    // The particle count stands in for the cost of a job. Starting with the costly ones keeps a
    // long job from being the last to begin while the other workers are already idle.
    std::sort(entries, entries + count, [](const JobFunctionAndData& a, const JobFunctionAndData& b) {
        return static_cast<const ParticleSystem*>(a.userData)->GetParticleCount() >
               static_cast<const ParticleSystem*>(b.userData)->GetParticleCount();
    });
    ScheduleJobListNoDepends(fence, entries, int(count), mode);
}

void SendCollisionMessage(GameObject& to, GameObject& other)
{
    MessageData data;
    data.SetData(static_cast<Object*>(&other), ClassID::GameObject);
    to.SendMessage(kOnParticleCollision, data);
}

// The events just gathered, one message pair per colliding body in a row
// (the collision module sorts them by body).
void DeliverCollisionEvents(ParticleSystem& system)
{
    // Flip has to come before the loop: it makes the array that the simulation filled the
    // Previous() one and leaves an empty Current() for the next frame.
    ParticleCollisionEvents& events = system.GetParticles().collisionEvents;
    events.Flip();
    InstanceID delivered = 0;
    bool anyDelivered = false;
    for (const ParticleCollisionEvent& event : events.Previous())
    {
        // Events of one body stand side by side, so comparing with the last delivered body is
        // enough: events for bodies 7, 7 and 9 send two message pairs, not three. The flag keeps
        // the initial 0 from passing for a body already served.
        if (anyDelivered && event.componentInstanceID == delivered)
            continue;
        // An event stores an instance ID, not a pointer, so a body destroyed since the simulation
        // is simply not found and its event is skipped.
        const auto* component = dynamic_cast<Component*>(FindLiveObject(event.componentInstanceID));
        GameObject* other = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        GameObject* self = system.GetGameObjectPtr();
        if (other == nullptr || self == nullptr)
            continue;
        SendCollisionMessage(*self, *other);
        SendCollisionMessage(*other, *self);
        delivered = event.componentInstanceID;
        anyDelivered = true;
    }
}
} // namespace

ParticleSystemManager* GetParticleSystemManager()
{
    return gParticleSystemManager;
}

void CreateParticleSystemManager()
{
    gParticleSystemManager = NewWithLabel<ParticleSystemManager>(kMemParticles);
}

void DestroyParticleSystemManager()
{
    DeleteWithLabel(gParticleSystemManager, kMemParticles);
    // Must be null again, because RemoveFromManager and the update functions decide by this
    // pointer whether a list exists.
    gParticleSystemManager = nullptr;
}

void ParticleSystem::AddToManager(ParticleSystem& system)
{
    ParticleSystemManager* manager = gParticleSystemManager;
    // An index of -1 marks an unlisted system. One that is already listed is left as it is, so it
    // cannot get two entries and two jobs in a frame.
    if (manager == nullptr || system.managerIndex != -1)
        return;
    system.managerIndex = int32_t(manager->systems.size());
    manager->systems.push_back(&system);
    const size_t budget = size_t(std::max(system.m_InitialModule.maxNumParticles, 0));
    // The smallest of three limits wins: a maximum of 100000 with an estimate of 80000 reserves
    // 50000, a maximum of 1000 reserves 1000. This is only capacity; GrowParticles may enlarge the
    // arrays later.
    system.m_Particles.Reserve(std::min(budget, std::min(system.EstimateMaxParticleCount(), kMostReservedParticles)));
}

void ParticleSystem::RemoveFromManager(ParticleSystem& system)
{
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr || system.managerIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& systems = manager->systems;
    // Fills the gap with the last entry instead of shifting the rest: removing A from A, B, C
    // leaves C, B. The moved system must get its new index, or its own removal would later hit the
    // wrong slot.
    ParticleSystem* last = systems.back();
    systems[size_t(system.managerIndex)] = last;
    last->managerIndex = system.managerIndex;
    systems.pop_back();
    // Has to come last: if the system is itself the last entry, the lines above write its old
    // index back.
    system.managerIndex = -1;
}

void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = gParticleSystemManager;
    const float dt = FrameDeltaTime();
    if (manager == nullptr || dt < kShortestParticleFrame)
        return;
    dynamic_array<ParticleSystem*>& systems = manager->systems;
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem& system = *systems[i];
        if (!IsActiveSystem(system))
        {
            // The removal puts another system into slot i, so the index stays and the same slot is
            // looked at again.
            RemoveFromManager(system);
            continue;
        }
        system.m_State->jobMode = true;
        system.BeginUpdate(dt);
        ++i;
    }
    manager->jobsInFlight = true;
    // Runs after the BeginUpdate calls, which merge added particles, because the budgets depend on
    // the particle counts, and before the jobs, which read raycastBudget.
    UpdateCollisionBudgets();

    JobFunctionAndData stackEntries[2][kStackJobEntries];
    dynamic_array<JobFunctionAndData> heapEntries[2] = {dynamic_array<JobFunctionAndData>(kMemTempAlloc),
                                                        dynamic_array<JobFunctionAndData>(kMemTempAlloc)};
    JobFunctionAndData* entries[2] = {stackEntries[0], stackEntries[1]};
    if (systems.size() > kStackJobEntries)
    {
        for (int group = 0; group < 2; ++group)
        {
            heapEntries[group].resize(systems.size());
            entries[group] = heapEntries[group].data();
        }
    }
    enum
    {
        kCollisionGroup = 0,
        kOtherGroup = 1
    };
    size_t counts[2] = {0, 0};
    for (ParticleSystem* system : systems)
    {
        // A job receives nothing but the system pointer, so the frame time travels in the system,
        // as its ray budget does.
        system->jobDeltaTime = dt;
        const int group = system->m_CollisionModule->enabled ? kCollisionGroup : kOtherGroup;
        entries[group][counts[group]++] = {&ParticleSystem::UpdateJob, system};
    }
    ScheduleSystems(manager->collisionJobs, entries[kCollisionGroup], counts[kCollisionGroup], kJobScheduleReady);
    ScheduleSystems(manager->otherJobs, entries[kOtherGroup], counts[kOtherGroup], kJobScheduleQueued);
    // Only the group with collision is waited for here. The other group may still run after the
    // return, so code that touches its systems has to call SyncJobs first.
    SyncJobFence(manager->collisionJobs);
}

void ParticleSystem::UpdateJob(void* system)
{
    ParticleSystem& self = *static_cast<ParticleSystem*>(system);
    self.Update(self.m_Particles, false, false, self.raycastBudget, self.jobDeltaTime);
}

void ParticleSystem::SyncJobs()
{
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr || !manager->jobsInFlight)
        return;
    // The collision group was already waited for in BeginUpdateAll, so this fence is the only one
    // left. EndUpdate may run only after it, since it changes the particle arrays the jobs work
    // on.
    SyncJobFence(manager->otherJobs);
    if (FrameDeltaTime() < kShortestParticleFrame)
        return;
    // Queued sub-emitter particles may list their targets behind the frame's
    // systems; those took no part in the frame.
    const size_t count = manager->systems.size();
    for (size_t i = 0; i < count; ++i)
        manager->systems[i]->EndUpdate();
    manager->jobsInFlight = false;
}

void ParticleSystem::EndUpdateAll()
{
    SyncJobs();
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& systems = manager->systems;
    // A message may change the list: each pass reads its size afresh.
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystem& system = *systems[i];
        if (IsActiveSystem(system) && system.m_CollisionModule->collisionMessages)
            DeliverCollisionEvents(system);
    }
    // A separate pass after the messages: a non-looping system that has stopped emitting and has
    // no particles left is finished and leaves the list. The index advances only when nothing was
    // removed.
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem& system = *systems[i];
        ParticleSystemState& st = *system.m_State;
        if (system.GetParticleCount() == 0 && st.playing && st.stopEmitting)
        {
            st.playing = false;
            RemoveFromManager(system);
            continue;
        }
        ++i;
    }
}

void ParticleSystem::UpdateCollisionBudgets()
{
    if (gParticleSystemManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& systems = gParticleSystemManager->systems;
    const auto eligible = [](const ParticleSystem& system) {
        const CollisionModule& collision = *system.m_CollisionModule;
        return IsActiveSystem(system) && collision.enabled && collision.type == CollisionModule::kTypeWorld &&
               system.collisionFrameCountdown == 0;
    };
    int shared = 0;
    for (ParticleSystem* system : systems)
    {
        const int quality = system->m_CollisionModule->quality;
        // A changed quality starts its interval at once. Quality 2 sets the countdown to 4, other
        // values set it to 0, which makes the system eligible on every frame.
        if (quality != system->cachedCollisionQuality)
        {
            system->collisionFrameInterval = system->collisionFrameCountdown =
                quality == kSparseCollisionQuality ? kSparseCollisionInterval : 0;
            system->cachedCollisionQuality = quality;
        }
        system->raycastBudget = 0;
        if (!eligible(*system))
            continue;
        // Quality 0 gets one ray per particle and takes nothing from the shared budget; systems
        // with a higher quality are only counted here and served below.
        if (quality == 0)
            system->raycastBudget = int32_t(system->GetParticleCount());
        else if (quality >= 1)
            ++shared;
    }
    if (shared > 0)
    {
        int budget = GetParticleQualitySettings().GetParticleRaycastBudget();
        // Two passes hand out the budget. With 1000 rays for systems of 100, 500 and 600 particles
        // the share is 333: the first pass gives 100, 333 and 333 and leaves 234.
        const int share = std::max(budget / shared, 0);
        const auto sharing = [&](const ParticleSystem& system) {
            return eligible(system) && system.m_CollisionModule->quality >= 1;
        };
        for (ParticleSystem* system : systems)
        {
            if (!sharing(*system))
                continue;
            system->raycastBudget = std::min(share, int(system->GetParticleCount()));
            budget = std::max(budget - system->raycastBudget, 0);
        }
        for (ParticleSystem* system : systems)
        {
            if (!sharing(*system))
                continue;
            // The second pass gives the rest in list order to systems that still lack rays. In the
            // example above the second system gets 167 more and has all 500, the third gets the
            // last 67 and ends with 400.
            const int more = std::min(int(system->GetParticleCount()) - system->raycastBudget, budget);
            system->raycastBudget += more;
            budget -= more;
        }
    }
    // The countdowns move only after both passes, because eligible() tests them for 0 and must
    // give the same answer throughout the frame.
    for (ParticleSystem* system : systems)
    {
        if (system->collisionFrameCountdown > 0)
            --system->collisionFrameCountdown;
        else
            system->collisionFrameCountdown = system->collisionFrameInterval;
    }
}
