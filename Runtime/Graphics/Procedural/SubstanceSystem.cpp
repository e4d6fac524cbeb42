/*
 * Runs material linking and texture generation on one worker thread and brings the outcome back to
 * the main thread. The main thread queues copies of material data; Update hands the queue to the
 * idle worker, serves its replies, answers its texture requests and uploads finished pixels. A
 * material without a kit handle is linked first, through LinkPendingMaterials and PackSubstances,
 * and generated once the linked data is assigned to it. Copies and pixels change owner with their
 * command. Update has to keep running, since the worker can block on it for input textures and for
 * the main list's lock.
 */
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Graphics/Procedural/SubstanceGeneration.h"
#include "Runtime/Graphics/Procedural/SubstanceLinker.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
SubstanceSystem* gSubstanceSystem = nullptr;

// A served list keeps its storage up to this many commands.
constexpr size_t kKeptCommandCapacity = 32;
// Results of at most this many materials are uploaded per update.
constexpr int kMaxMaterialUploadsPerUpdate = 40;
constexpr uint64_t kMiB = 1024 * 1024;
// Processor slots of the hard-resource description: may and must not be used.
constexpr uint8_t kProcessorAllowed = 9;
constexpr uint8_t kProcessorForbidden = 1;
constexpr double kWaitPollSeconds = 0.001;
const uint8_t kMissingInputColor[4] = {255, 0, 0, 255};
// ClearImage's channel mask: colour and alpha.
constexpr int kClearColorAndAlpha = 3;

// Reads a texture's level 0 into the destination. hasImageData tells
// whether the texture keeps pixels in memory at all.
bool ExtractTextureImage(Texture& texture, const ImageView& destination, bool* hasImageData)
{
    if (IsDerivedFrom(texture.GetClassID(), ClassID::Texture2D))
    {
        const auto& texture2D = static_cast<Texture2D&>(texture);
        const SharedTextureData* data = texture2D.GetTextureData();
        *hasImageData = data != nullptr && data->GetData() != nullptr;
        // False with hasImageData true means the pixels exist but could not be converted;
        // ServeInputTextureRequest picks its message by that difference.
        return *hasImageData && texture2D.ExtractImage(destination, 0);
    }
    if (IsDerivedFrom(texture.GetClassID(), ClassID::ProceduralTexture))
    {
        const auto& procedural = static_cast<ProceduralTexture&>(texture);
        *hasImageData = !procedural.GetBakedData().empty();
        return *hasImageData && procedural.ExtractImage(destination, 0);
    }
    *hasImageData = false;
    return false;
}

void ReloadProceduralMaterials(bool unload, bool load)
{
    ProceduralMaterial::ReloadAll(unload, load);
}
} // namespace

SubstanceCommandList::~SubstanceCommandList()
{
    FreeWithLabel(m_Commands, kMemSubstance);
}

// Capacity doubles from 1 (1, 2, 4, 8) and commands move as raw bytes. The argument must not be an
// element of this list, because growth frees the old storage before the argument is copied.
void SubstanceCommandList::Append(const SubstanceCommand& command)
{
    if (m_Size == m_Capacity)
    {
        const size_t capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
        auto* commands = static_cast<SubstanceCommand*>(
            AllocateWithLabel(capacity * sizeof(SubstanceCommand), alignof(SubstanceCommand), kMemSubstance));
        if (m_Size != 0)
            std::memcpy(static_cast<void*>(commands), m_Commands, m_Size * sizeof(SubstanceCommand));
        FreeWithLabel(m_Commands, kMemSubstance);
        m_Commands = commands;
        m_Capacity = capacity;
    }
    m_Commands[m_Size++] = command;
}

// Forgets the commands without releasing what they point to, which is up to the code that served
// them. After 32 commands the storage stays for reuse, after 33 it is freed.
void SubstanceCommandList::Clear()
{
    if (m_Size > kKeptCommandCapacity)
    {
        FreeWithLabel(m_Commands, kMemSubstance);
        m_Commands = nullptr;
        m_Capacity = 0;
    }
    m_Size = 0;
}

void SubstanceCommandList::Swap(SubstanceCommandList& other)
{
    std::swap(m_Commands, other.m_Commands);
    std::swap(m_Size, other.m_Size);
    std::swap(m_Capacity, other.m_Capacity);
}

SubstanceSystem* GetSubstanceSystem()
{
    return gSubstanceSystem;
}

void CreateSubstanceSystem()
{
    if (gSubstanceSystem != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(SubstanceSystem), alignof(SubstanceSystem), kMemSubstance);
    gSubstanceSystem = new (memory) SubstanceSystem();
    SetProceduralMaterialReloadHook(&ReloadProceduralMaterials);
    // Generation is switched on through the queue. As the first command posted, this is served
    // before later generate commands, which GenerateData would drop while generation is off.
    SubstanceCommand enable;
    enable.kind = kSubstanceCommandEnableGeneration;
    gSubstanceSystem->PostToWorker(enable);
}

void DestroySubstanceSystem()
{
    if (gSubstanceSystem == nullptr)
        return;
    gSubstanceSystem->WaitForPendingWork();
    SetProceduralMaterialReloadHook(nullptr);
    SubstanceSystem* system = gSubstanceSystem;
    system->~SubstanceSystem();
    FreeWithLabel(system, kMemSubstance);
    gSubstanceSystem = nullptr;
}

SubstanceSystem::SubstanceSystem()
{
    void* memory = AllocateWithLabel(sizeof(ProceduralKitContext), alignof(ProceduralKitContext), kMemSubstance);
    // The kit allocates through OnMalloc, so the pixel buffers it delivers can be released through
    // OnFree. The context is complete before the worker starts, because the worker's kit calls use
    // it.
    m_KitContext = new (memory) ProceduralKitContext{&OnMalloc, &OnFree, &DeliverOutput, this};
    m_Worker.SetName("SubstanceWorker");
    m_Worker.Run(&WorkerMain, this);
}

SubstanceSystem::~SubstanceSystem()
{
    // Set before the signal, so the worker sees it on waking. It finishes a list it has started
    // but drops one it has not, which is why m_WorkerCurrentList is emptied below too.
    m_Quit.store(true);
    m_WorkSemaphore.Signal();
    m_Worker.WaitForExit(false);
    // Whatever is left is dropped: copies, pixels and the handles they hold.
    // The system stays reachable while they release their handles.
    for (SubstanceCommandList* list : {&m_WorkerList, &m_WorkerCurrentList, &m_MainList})
    {
        for (size_t i = 0; i < list->Size(); ++i)
        {
            SubstanceCommand& command = (*list)[i];
            SubstanceData::DeleteCopy(command.data);
            command.generated.FreePixels();
            // A registration command carries a kit handle as well but does not own it; the release
            // command does.
            if (command.kind == kSubstanceCommandReleaseKitHandle)
                ProceduralKitReleaseHandle(command.kitHandle);
        }
        list->Clear();
    }
    for (SubstanceData* copy : m_LinkList)
        SubstanceData::DeleteCopy(copy);
    for (auto& [material, results] : m_PendingResultMap)
    {
        for (auto& [texture, data] : results)
            data.FreePixels();
    }
    // Comes after the copies are deleted, since their handles may still release kit handles made
    // from this context.
    m_KitContext->~ProceduralKitContext();
    FreeWithLabel(m_KitContext, kMemSubstance);
}

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    void* memory = AllocateWithLabel(size, int(alignment), kMemSubstance, kAllocateMayFail);
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return memory;
}

void SubstanceSystem::OnFree(void* pointer)
{
    FreeWithLabel(pointer, kMemSubstance);
}

// A served command is taken off its count after its follow-up work is counted, so work moving from
// the worker to the main list or the results does not look finished in between. fetch_add(0)
// serves as a read.
bool SubstanceSystem::IsProcessing()
{
    return m_QueuedCommands.fetch_add(0) > 0 || m_PendingResults.fetch_add(0) > 0 || m_PendingFences.fetch_add(0) > 0;
}

// m_WorkerList has no lock, so posts must come from the thread that runs Update, which searches
// and swaps the list.
void SubstanceSystem::PostToWorker(const SubstanceCommand& command)
{
    m_QueuedCommands.fetch_add(1);
    m_WorkerList.Append(command);
}

// takeLock is false for a caller that already holds the lock, as GenerateData does to post a
// group; taking it again would leave that thread waiting for itself.
void SubstanceSystem::PostToMainThread(const SubstanceCommand& command, bool takeLock)
{
    m_QueuedCommands.fetch_add(1);
    if (takeLock)
        LockMainList();
    m_MainList.Append(command);
    if (takeLock)
        UnlockMainList();
}

// Stores the message pointer and not the text, so the string must live until Update serves the
// command. A literal does.
void SubstanceSystem::PostError(const char* message, InstanceID materialID, uint32_t code)
{
    SubstanceCommand command;
    command.kind = kSubstanceCommandError;
    command.materialID = materialID;
    command.code = code;
    command.message = message;
    PostToMainThread(command, true);
}

// A failed exchange overwrites expected with the value it found, so it goes back to 0 before the
// next try. The waiter flag makes Update signal after it frees the lock; if the flag is set too
// late for one Update, the next one wakes the worker.
void SubstanceSystem::LockMainList()
{
    int expected = 0;
    while (!m_MainListLock.compare_exchange_strong(expected, 1))
    {
        m_MainListWaiter.store(1);
        m_ServedSemaphore.WaitForSignal();
        expected = 0;
    }
}

// Nobody is signalled, because Update just tries the lock and leaves the list for a later call
// when it is taken.
void SubstanceSystem::UnlockMainList()
{
    m_MainListLock.store(0);
}

void SubstanceSystem::Update(int flags)
{
    // However many materials were queued, one link command follows them. Linking them together
    // lets PackSubstances put them on one handle.
    if (m_PendingLinks.exchange(0) > 0)
    {
        SubstanceCommand link;
        link.kind = kSubstanceCommandLink;
        PostToWorker(link);
    }

    int expected = 0;
    // Commands are served with the lock held, so a handler that posted to the main list with
    // takeLock would wait for itself.
    if (m_MainListLock.compare_exchange_strong(expected, 1))
    {
        for (size_t i = 0; i < m_MainList.Size(); ++i)
        {
            ServeMainCommand(m_MainList[i]);
            m_QueuedCommands.fetch_sub(1);
        }
        m_MainList.Clear();
        m_MainListLock.store(0);
        if (m_MainListWaiter.exchange(0) == 1)
            m_ServedSemaphore.Signal();
    }

    expected = 0;
    // The worker clears its list before it resets m_WorkerBusy, so winning this exchange means the
    // current list is empty and can be swapped. While the worker is busy, new commands gather in
    // m_WorkerList.
    if (!m_WorkerList.Empty() && m_WorkerBusy.compare_exchange_strong(expected, 1))
    {
        m_WorkerList.Swap(m_WorkerCurrentList);
        m_WorkSemaphore.Signal();
    }

    ServeInputTextureRequest();
    // Animations stand still while WaitForPendingWork drains the queue, and for a call with
    // nonzero flags.
    if (!m_Waiting.load() && flags == 0)
        UpdateAnimations();
    UploadResults();
}

void SubstanceSystem::UpdateAnimations()
{
    TimeManager* timeManager = GetTimeManagerPtr();
    if (m_AnimatedMaterials.empty() || timeManager == nullptr)
        return;
    const float time = float(timeManager->GetCurTime());
    for (auto it = m_AnimatedMaterials.begin(); it != m_AnimatedMaterials.end();)
    {
        ProceduralMaterial* material = FindProceduralMaterial(*it);
        if (material == nullptr)
        {
            it = m_AnimatedMaterials.erase(it);
            continue;
        }
        material->UpdateAnimation(time);
        ++it;
    }
}

void SubstanceSystem::UploadResults()
{
    // The count is fixed up front and each pass erases the entry it took, so begin() is the next
    // one. With 100 materials waiting, three updates upload 40, 40 and 20.
    const int count = std::min(int(m_PendingResultMap.size()), kMaxMaterialUploadsPerUpdate);
    for (int i = 0; i < count; ++i)
    {
        auto entry = m_PendingResultMap.begin();
        ProceduralMaterial* material = FindProceduralMaterial(entry->first);
        std::vector<std::pair<InstanceID, GeneratedTextureData>>& results = entry->second;
        if (material == nullptr)
        {
            for (auto& [texture, data] : results)
                data.FreePixels();
            // These results get no upload to count them down, and IsProcessing would stay true if
            // they were not subtracted here.
            m_PendingResults.fetch_sub(int(results.size()));
            m_PendingResultMap.erase(entry);
            continue;
        }
        for (auto& [textureID, data] : results)
        {
            if (ProceduralTexture* texture = FindProceduralTexture(textureID))
                texture->UploadGeneratedTexture(data);
            else
                data.FreePixels();
            m_PendingResults.fetch_sub(1);
        }
        SubstanceData& materialData = material->GetData();
        // PackSubstances took this use when it linked the copy. Clearing the flag keeps later
        // results from giving it back a second time.
        if (materialData.HasFlag(kSubstanceHoldsUse))
        {
            materialData.flags &= ~kSubstanceHoldsUse;
            if (materialData.handle != nullptr)
                materialData.handle->RemoveUse();
        }
        material->AddPendingGenerations(-1);
        for (auto& [texture, data] : results)
            data.FreePixels();
        m_PendingResultMap.erase(entry);
    }
    // When the last waiting result is uploaded, the worker is sent to wait on a device fence.
    // IsProcessing stays true until the fence has passed, so a wait covers the uploads too.
    // Testing count keeps idle updates from posting fences.
    if (count > 0 && m_PendingResults.fetch_add(0) == 0)
    {
        m_PendingFences.fetch_add(1);
        SubstanceCommand fence;
        fence.kind = kSubstanceCommandWaitFence;
        fence.code = GetGfxDevice().InsertCPUFence();
        PostToWorker(fence);
    }
}

void SubstanceSystem::ServeInputTextureRequest()
{
    int expected = 1;
    // Swapping 1 for 0 claims the request. The worker sleeps in RequestInputTexture meanwhile, so
    // the request fields can be read without a lock.
    if (!m_RequestPending.compare_exchange_strong(expected, 0))
        return;
    Object* object = FindLiveObject(m_RequestTexture);
    Texture* texture = object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Texture)
                           ? static_cast<Texture*>(object)
                           : nullptr;
    bool extracted = false;
    if (texture != nullptr && ExtractTextureImage(*texture, m_RequestDestination, &extracted))
    {
        m_RequestDestination.FlipImageY();
    }
    else
    {
        // An object that is gone or is no texture gets the fill colour without a message; a
        // texture that could not be read is reported as well.
        if (texture != nullptr)
        {
            ProceduralMaterial* material = FindProceduralMaterial(m_RequestMaterial);
            const char* name = material != nullptr ? material->GetName() : "";
            char message[512];
            if (!extracted)
                std::snprintf(message, sizeof(message),
                              "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                              name);
            else
                std::snprintf(message, sizeof(message),
                              "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you "
                              "should switch it to RAW, then reimport the material",
                              name);
            ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, texture->GetInstanceID());
        }
        m_RequestDestination.ClearImage(kMissingInputColor, kClearColorAndAlpha);
    }
    // Sent after success and failure alike, since the worker would otherwise stay blocked in
    // RequestInputTexture.
    m_ServedSemaphore.Signal();
}

// The fields are filled before m_RequestPending is set, because that store lets Update read them.
// The thread that runs Update must not call this: it would wait for its own answer. The
// destination's pixels must stay valid until the wait ends.
void SubstanceSystem::RequestInputTexture(InstanceID materialID, InstanceID textureID, const ImageView& destination)
{
    m_RequestMaterial = materialID;
    m_RequestTexture = textureID;
    m_RequestDestination = destination;
    m_RequestPending.store(1);
    m_ServedSemaphore.WaitForSignal();
}

// On the main thread this drives Update itself; on another thread it sleeps between checks and
// relies on the main thread to run Update.
void SubstanceSystem::WaitForPendingWork(SubstanceProgress* progress)
{
    m_Waiting.store(true);
    int linking = m_LinkListSize.load();
    if (progress != nullptr)
        progress->total += linking;
    while (IsProcessing())
    {
        if (IsMainThread())
            Update(0);
        if (progress != nullptr)
        {
            // Progress counts copies leaving the link list. With 4 copies listed at the start and
            // a fresh progress, total is 4; once the list is emptied, done becomes 0 + (4 - 0) = 4
            // and the value reaches scale. A total of 0 gives 1.
            progress->done = std::min(progress->done + (linking - m_LinkListSize.load()), progress->total);
            if (progress->value != nullptr)
                *progress->value =
                    progress->total == 0 ? 1.0f : float(progress->done) * progress->scale / float(progress->total);
        }
        linking = m_LinkListSize.load();
        Thread::Sleep(kWaitPollSeconds);
    }
    m_Waiting.store(false);
}

// Searches commands not yet handed to the worker; one in its current list may already be running
// on older data, so it does not count as a duplicate. When a kit handle is given, the material ID
// is ignored.
bool SubstanceSystem::WorkerListHas(int32_t kind, InstanceID materialID, ProceduralKitHandle* kitHandle) const
{
    for (size_t i = 0; i < m_WorkerList.Size(); ++i)
    {
        const SubstanceCommand& command = m_WorkerList[i];
        if (command.kind != kind || command.data == nullptr)
            continue;
        if (kitHandle != nullptr ? command.data->handle != nullptr && command.data->handle->kitHandle == kitHandle
                                 : command.data->materialID == materialID)
            return true;
    }
    return false;
}

void SubstanceSystem::QueueGeneration(ProceduralMaterial& material, bool releaseForm)
{
    SubstanceData& data = material.GetData();
    if (data.HasFlag(kSubstanceFailed))
        return;
    if (data.handle == nullptr)
    {
        // A link-only material would otherwise just be assigned after linking. The flag must be
        // set before QueueLink, which takes the copy that LinkPendingMaterials inspects.
        if (IsSubstanceLinkOnly(data.loadingBehaviour))
            data.flags |= kSubstanceGenerateAfterLinking;
        QueueLink(material);
        return;
    }
    SubstanceCommand command;
    if (releaseForm)
    {
        // The release form acts on the handle, not on one material: input images of the materials
        // registered for it are freed, and one queued budget release per kit handle is enough.
        FreeInputImagesOfHandle(data.handle->kitHandle);
        if (WorkerListHas(kSubstanceCommandReleaseBudget, 0, data.handle->kitHandle))
            return;
        command.kind = kSubstanceCommandReleaseBudget;
    }
    else
    {
        if (WorkerListHas(kSubstanceCommandGenerate, data.materialID, nullptr))
        {
            // The generate command already queued stands for this call too, so one pending
            // generation is taken back.
            material.AddPendingGenerations(-1);
            return;
        }
        command.kind = kSubstanceCommandGenerate;
    }
    // The worker gets a copy of its own, whose ownership goes with the command. If no copy can be
    // made, nothing is posted.
    command.data = SubstanceData::NewCopy(data);
    if (command.data != nullptr)
        PostToWorker(command);
}

void SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    SubstanceData& data = material.GetData();
    if (data.HasFlag(kSubstanceFailed) || data.handle != nullptr ||
        WorkerListHas(kSubstanceCommandQueueLink, data.materialID, nullptr))
        return;
    SubstanceCommand command;
    command.kind = kSubstanceCommandQueueLink;
    command.data = SubstanceData::NewCopy(data);
    if (command.data == nullptr)
        return;
    PostToWorker(command);
    m_PendingLinks.fetch_add(1);
}

void SubstanceSystem::ServeMainCommand(SubstanceCommand& command)
{
    switch (command.kind)
    {
    case kSubstanceCommandRegisterMaterial:
    {
        MutexLock lock(m_HandlesMutex);
        m_Handles[command.kitHandle].insert(command.materialID);
        break;
    }
    case kSubstanceCommandError:
    {
        ProceduralMaterial* material = FindProceduralMaterial(command.materialID);
        const std::string text = std::string(command.message != nullptr ? command.message : "") + " Material(" +
                                 (material != nullptr ? material->GetName() : "INVALID") + ") Error Code (" +
                                 std::to_string(command.code) + ")";
        ReportMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                      material != nullptr ? material->GetInstanceID() : 0);
        break;
    }
    case kSubstanceCommandQueueRelease:
        if (ProceduralMaterial* material = FindProceduralMaterial(command.materialID))
            QueueGeneration(*material, true);
        break;
    case kSubstanceCommandAssignAndGenerate:
    case kSubstanceCommandAssign:
        if (ProceduralMaterial* material = FindProceduralMaterial(command.data->materialID))
        {
            // Assigned first, because QueueGeneration reads the material's own data and would
            // queue another link while its handle is null. The copy is deleted below even when the
            // material no longer exists.
            material->AssignData(*command.data);
            if (command.kind == kSubstanceCommandAssignAndGenerate)
                QueueGeneration(*material, false);
        }
        SubstanceData::DeleteCopy(command.data);
        break;
    case kSubstanceCommandResult:
        // The pending map takes over the pixels, grouped by material so that UploadResults can
        // finish a generation as a whole.
        m_PendingResultMap[command.materialID].emplace_back(command.textureID, command.generated);
        m_PendingResults.fetch_add(1);
        break;
    case kSubstanceCommandNoResults:
        // A run without results leaves no entry for UploadResults, so its pending generation is
        // taken back here.
        if (ProceduralMaterial* material = FindProceduralMaterial(command.materialID))
            material->AddPendingGenerations(-1);
        break;
    default: break;
    }
}

void* SubstanceSystem::WorkerMain(void* self)
{
    auto& system = *static_cast<SubstanceSystem*>(self);
    for (;;)
    {
        system.m_WorkSemaphore.WaitForSignal();
        if (system.m_Quit.load())
            return nullptr;
        for (size_t i = 0; i < system.m_WorkerCurrentList.Size(); ++i)
        {
            system.ServeWorkerCommand(system.m_WorkerCurrentList[i]);
            system.m_QueuedCommands.fetch_sub(1);
        }
        // Cleared before m_WorkerBusy turns 0, because from then on Update may swap in the next
        // list.
        system.m_WorkerCurrentList.Clear();
        system.m_WorkerBusy.store(0);
    }
}

void SubstanceSystem::ServeWorkerCommand(SubstanceCommand& command)
{
    switch (command.kind)
    {
    case kSubstanceCommandReleaseBudget:
        if (command.data->handle != nullptr)
            SetMemoryBudget(*command.data->handle, false, false);
        SubstanceData::DeleteCopy(command.data);
        break;
    case kSubstanceCommandLink: LinkPendingMaterials(); break;
    case kSubstanceCommandEnableGeneration: m_GenerationEnabled.store(1); break;
    case kSubstanceCommandGenerate: GenerateData(command.data); break;
    case kSubstanceCommandQueueLink:
        m_LinkList.push_back(command.data);
        // Mirrors the length so that WaitForPendingWork can follow it without touching the
        // worker's list.
        m_LinkListSize.store(int(m_LinkList.size()));
        break;
    case kSubstanceCommandReleaseKitHandle: ProceduralKitReleaseHandle(command.kitHandle); break;
    case kSubstanceCommandWaitFence:
        GetGfxDevice().WaitOnCPUFence(command.code);
        m_PendingFences.fetch_sub(1);
        break;
    default: break;
    }
    // The copy was deleted or passed on above, so the command must not keep a pointer that the
    // destructor could delete again.
    command.data = nullptr;
}

void SubstanceSystem::LinkPendingMaterials()
{
    if (!m_LinkList.empty())
        PackSubstances(m_LinkList);
    // Accepted copies share one handle, so a single budget release, served after their generations
    // are queued, does for the batch. Link-only materials do not ask for one.
    bool releaseAfter = false;
    for (SubstanceData* copy : m_LinkList)
    {
        SubstanceCommand command;
        command.data = copy;
        if (copy->handle != nullptr && !copy->HasFlag(kSubstanceFailed))
        {
            // Posted before the assignment, so the handle's material set is up to date when the
            // material receives its data.
            SubstanceCommand registration;
            registration.kind = kSubstanceCommandRegisterMaterial;
            registration.kitHandle = copy->handle->kitHandle;
            registration.materialID = copy->materialID;
            PostToMainThread(registration, true);
        }
        if (copy->HasFlag(kSubstanceFailed) ||
            (IsSubstanceLinkOnly(copy->loadingBehaviour) && !copy->HasFlag(kSubstanceGenerateAfterLinking)))
        {
            command.kind = kSubstanceCommandAssign;
        }
        else
        {
            command.kind = kSubstanceCommandAssignAndGenerate;
            releaseAfter = releaseAfter || !IsSubstanceLinkOnly(copy->loadingBehaviour);
        }
        PostToMainThread(command, true);
    }
    if (releaseAfter)
    {
        SubstanceCommand release;
        release.kind = kSubstanceCommandQueueRelease;
        release.materialID = m_LinkList.back()->materialID;
        PostToMainThread(release, true);
    }
    m_LinkList.clear();
    m_LinkListSize.store(0);
}

void SubstanceSystem::GenerateData(SubstanceData* data)
{
    if (m_GenerationEnabled.load() == 0)
    {
        SubstanceData::DeleteCopy(data);
        return;
    }
    m_GeneratingData = data;
    m_ResultMap.clear();
    const bool produced = GenerateSubstanceData(*data, m_ResultMap);
    // Held across the whole group. Posted piece by piece, results of one run could be served in
    // two updates, and UploadResults would count two generations. The lock also keeps Update from
    // deleting data, which is still read for its material ID after the assignment is posted.
    LockMainList();
    SubstanceCommand assign;
    assign.kind = kSubstanceCommandAssign;
    assign.data = data;
    PostToMainThread(assign, false);
    if (produced)
    {
        for (auto& [textureID, generated] : m_ResultMap)
        {
            SubstanceCommand result;
            result.kind = kSubstanceCommandResult;
            result.materialID = data->materialID;
            result.textureID = textureID;
            result.generated = generated;
            PostToMainThread(result, false);
        }
    }
    else
    {
        for (auto& [textureID, generated] : m_ResultMap)
            generated.FreePixels();
        SubstanceCommand none;
        none.kind = kSubstanceCommandNoResults;
        none.materialID = data->materialID;
        PostToMainThread(none, false);
    }
    UnlockMainList();
    m_ResultMap.clear();
    m_GeneratingData = nullptr;
}

void SubstanceSystem::DeliverOutput(ProceduralKitHandle*, const ProceduralRenderedOutput& output, void* self)
{
    auto& system = *static_cast<SubstanceSystem*>(self);
    const auto found = system.m_OutputMap.find(output.uid);
    // The buffer belongs to this callback once delivered, so one that matches no output or has no
    // texture is freed at once.
    if (found == system.m_OutputMap.end() || found->second.texture == 0)
    {
        OnFree(output.pixels);
        return;
    }
    GeneratedTextureData& data = system.m_ResultMap[found->second.texture];
    // If a texture is delivered twice in one run, the later buffer stays and the earlier one is
    // freed here.
    data.FreePixels();
    data.pixels = output.pixels;
    data.byteCount = output.size;
    data.width = output.width;
    data.height = output.height;
    data.formatBytes[0] = output.formatBytes[0];
    data.formatBytes[1] = output.formatBytes[1];
    data.mipCount = output.mipCount;
}

// Levels outside 0 to 3 give 1. SetMemoryBudget turns that into 64 MiB for an active handle and
// passes it on unchanged for an idle one.
uint64_t SubstanceSystem::BudgetForLevel(int level)
{
    switch (level)
    {
    case 0: return 64 * kMiB;
    case 1: return 128 * kMiB;
    case 2: return 256 * kMiB;
    case 3: return 0;
    default: return 1;
    }
}

// The array must hold kProceduralHardResourcesSize bytes. Usage 1 allows one processor slot, usage
// 2 half the processors but at least one: 8 processors allow 4 slots, 1 allows 1. Other usages
// allow all slots.
void SubstanceSystem::FillHardResources(uint8_t description[], int processorUsage, int processorCount, uint64_t budget)
{
    std::memset(description, 0, kProceduralHardResourcesSize);
    int allowed = kProceduralHardResourcesProcessorSlots;
    if (processorUsage == 1)
        allowed = 1;
    else if (processorUsage == 2)
        allowed = std::max(1, std::max(processorCount, 0) / 2);
    for (int slot = 0; slot < kProceduralHardResourcesProcessorSlots; ++slot)
        description[kProceduralHardResourcesProcessorOffset + slot] =
            slot < allowed ? kProcessorAllowed : kProcessorForbidden;
    // Lowest byte first, whatever the machine's own order: 64 MiB is 0x04000000 and is stored as
    // 0, 0, 0, 4, 0, 0, 0, 0.
    for (int i = 0; i < 8; ++i)
        description[kProceduralHardResourcesBudgetOffset + i] = uint8_t(budget >> (8 * i));
}

void SubstanceSystem::SetMemoryBudget(SubstanceHandle& handle, bool active, bool raiseLevel)
{
    uint8_t description[kProceduralHardResourcesSize];
    // Raised before the lookup, so an active handle at level 0 goes from 64 to 128 MiB in this
    // call.
    if (raiseLevel)
        ++handle.memoryLevel;
    uint64_t budget = BudgetForLevel(active ? handle.memoryLevel : handle.idleLevel);
    if (active && budget == 1)
        budget = 64 * kMiB;
    FillHardResources(description, m_ProcessorUsage, GetProcessorCount(), budget);
    if (ProceduralKitSetHardResources(handle.kitHandle, description) != kProceduralKitOk)
        ErrorString("Failed to set substance memory budget");
    // Without raiseLevel the kit is started with 0 to take up the new budget; a raise sets the
    // budget and issues no start here.
    if (!raiseLevel && ProceduralKitStart(handle.kitHandle, 0) != kProceduralKitOk)
        ErrorString("Failed to update substance memory budget");
}

void SubstanceSystem::ActivateHandle(SubstanceHandle* handle)
{
    // Another handle that was active drops to its idle budget before the new one gets its active
    // budget. Passing null just clears m_ActiveHandle and leaves the previous handle's budget as
    // it is.
    SubstanceHandle* previous = m_ActiveHandle.exchange(nullptr);
    if (previous != nullptr && handle != nullptr && previous->kitHandle != handle->kitHandle)
        SetMemoryBudget(*previous, false, false);
    if (handle != nullptr)
        SetMemoryBudget(*handle, true, false);
    m_ActiveHandle.store(handle);
}

void SubstanceSystem::UnregisterHandle(SubstanceHandle& handle)
{
    {
        MutexLock lock(m_HandlesMutex);
        m_Handles.erase(handle.kitHandle);
    }
    // Clears the pointer if it is this handle and leaves another active handle alone. A stale
    // pointer would let ActivateHandle reach a handle that is gone.
    SubstanceHandle* expected = &handle;
    m_ActiveHandle.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ReleaseKitHandle(ProceduralKitHandle* kitHandle)
{
    // A busy worker may be inside the kit, so the release is queued behind its work. An idle
    // worker stays idle during this call, because Update, on this same thread, is what makes it
    // busy.
    if (IsMainThread() && m_WorkerBusy.load() != 0)
    {
        SubstanceCommand release;
        release.kind = kSubstanceCommandReleaseKitHandle;
        release.kitHandle = kitHandle;
        PostToWorker(release);
        return;
    }
    ProceduralKitReleaseHandle(kitHandle);
}

void SubstanceSystem::UnregisterMaterial(ProceduralKitHandle* kitHandle, InstanceID materialID)
{
    MutexLock lock(m_HandlesMutex);
    const auto found = m_Handles.find(kitHandle);
    // An emptied set stays in the map until UnregisterHandle removes the entry.
    if (found != m_Handles.end())
        found->second.erase(materialID);
}

void SubstanceSystem::FreeInputImagesOfHandle(ProceduralKitHandle* kitHandle)
{
    std::set<InstanceID> materials;
    {
        // The IDs are copied so that the mutex is not held while materials are looked up and
        // changed. A material destroyed in between fails the lookup and is skipped.
        MutexLock lock(m_HandlesMutex);
        const auto found = m_Handles.find(kitHandle);
        if (found != m_Handles.end())
            materials = found->second;
    }
    for (InstanceID materialID : materials)
    {
        if (ProceduralMaterial* material = FindProceduralMaterial(materialID))
            material->GetData().FreeInputImages();
    }
}

// Returns a copy, which stays usable after the mutex is released; an unknown handle gives an empty
// set.
std::set<InstanceID> SubstanceSystem::GetMaterialsOfHandle(ProceduralKitHandle* kitHandle)
{
    MutexLock lock(m_HandlesMutex);
    const auto found = m_Handles.find(kitHandle);
    return found != m_Handles.end() ? found->second : std::set<InstanceID>();
}
