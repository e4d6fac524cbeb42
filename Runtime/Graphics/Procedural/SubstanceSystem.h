#pragma once

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Procedural/SubstanceTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ProceduralMaterial;
struct ProceduralKitContext;
struct ProceduralRenderedOutput;

// Kinds of SubstanceCommand.
enum SubstanceCommandKind : int32_t
{
    kSubstanceCommandRegisterMaterial = 0,
    kSubstanceCommandReleaseBudget = 1,
    kSubstanceCommandError = 2,
    kSubstanceCommandLink = 3,
    kSubstanceCommandNone = 4,
    kSubstanceCommandEnableGeneration = 5,
    kSubstanceCommandGenerate = 6,
    kSubstanceCommandQueueRelease = 7,
    kSubstanceCommandQueueLink = 8,
    kSubstanceCommandAssignAndGenerate = 9,
    kSubstanceCommandReleaseKitHandle = 10,
    kSubstanceCommandAssign = 11,
    kSubstanceCommandResult = 12,
    kSubstanceCommandWaitFence = 13,
    kSubstanceCommandNoResults = 14,
};

struct SubstanceCommand
{
    int32_t kind = kSubstanceCommandNone;
    SubstanceData* data = nullptr;
    ProceduralKitHandle* kitHandle = nullptr;
    InstanceID materialID = 0;
    InstanceID textureID = 0;
    uint32_t code = 0;
    const char* message = nullptr;
    GeneratedTextureData generated;
};

// A list of commands under the label "Substance": appending doubles the
// capacity, and a served list that held more than 32 commands gives its
// storage back.
class SubstanceCommandList
{
public:
    SubstanceCommandList() = default;
    ~SubstanceCommandList();
    SubstanceCommandList(const SubstanceCommandList&) = delete;
    SubstanceCommandList& operator=(const SubstanceCommandList&) = delete;

    void Append(const SubstanceCommand& command);
    // After serving: size 0, storage freed above 32 commands.
    void Clear();
    void Swap(SubstanceCommandList& other);
    size_t Size() const { return m_Size; }
    size_t Capacity() const { return m_Capacity; }
    bool Empty() const { return m_Size == 0; }
    SubstanceCommand& operator[](size_t index) { return m_Commands[index]; }
    const SubstanceCommand& operator[](size_t index) const { return m_Commands[index]; }

private:
    SubstanceCommand* m_Commands = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// The progress WaitForPendingWork reports while it waits.
struct SubstanceProgress
{
    float* value = nullptr;
    float scale = 1.0f;
    int total = 0;
    int done = 0;
};

// The procedural-texture system: the kit context, the generation worker fed
// through command lists, the uploads of finished images and the kit's memory
// budget. Reached through GetSubstanceSystem, which answers null until one
// is created; the player creates none.
class SubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);

    bool IsProcessing();
    void Update(int flags);
    void WaitForPendingWork(SubstanceProgress* progress = nullptr);
    void PostToMainThread(const SubstanceCommand& command, bool takeLock);
    void PostError(const char* message, InstanceID materialID, uint32_t code);
    // Posts to the worker list; main thread only.
    void PostToWorker(const SubstanceCommand& command);
    void QueueGeneration(ProceduralMaterial& material, bool releaseForm);
    void QueueLink(ProceduralMaterial& material);

    void SetMemoryBudget(SubstanceHandle& handle, bool active, bool raiseLevel);
    void ActivateHandle(SubstanceHandle* handle);
    void UnregisterHandle(SubstanceHandle& handle);
    void ReleaseKitHandle(ProceduralKitHandle* kitHandle);
    void UnregisterMaterial(ProceduralKitHandle* kitHandle, InstanceID materialID);
    void FreeInputImagesOfHandle(ProceduralKitHandle* kitHandle);
    // What the hard-resource description says for a usage and processor count.
    static void FillHardResources(uint8_t description[], int processorUsage, int processorCount, uint64_t budget);
    static uint64_t BudgetForLevel(int level);

    ProceduralKitContext* GetKitContext() { return m_KitContext; }
    void AddAnimatedMaterial(InstanceID materialID) { m_AnimatedMaterials.insert(materialID); }
    void SetProcessorUsage(int usage) { m_ProcessorUsage = usage; }
    void RaiseLoadingCounter() { ++m_LoadingCounter; }
    int GetLoadingCounter() const { return m_LoadingCounter; }
    int GetPendingResults() { return m_PendingResults.fetch_add(0); }
    int GetPendingFences() { return m_PendingFences.fetch_add(0); }
    int GetQueuedCommands() { return m_QueuedCommands.fetch_add(0); }
    SubstanceHandle* GetActiveHandle() { return m_ActiveHandle.load(); }
    std::set<InstanceID> GetMaterialsOfHandle(ProceduralKitHandle* kitHandle);

    // The worker side, for the generation step and the linker.
    std::vector<SubstanceData*>& GetLinkList() { return m_LinkList; }
    SubstanceResultMap& GetResultMap() { return m_ResultMap; }
    std::map<uint32_t, SubstanceOutput>& GetOutputMap() { return m_OutputMap; }
    void LockMainList();
    void UnlockMainList();
    // A generation step that needs an input texture's pixels asks the main
    // thread for them and waits until it has served the request.
    void RequestInputTexture(InstanceID materialID, InstanceID textureID, const ImageView& destination);

private:
    static void* WorkerMain(void* system);
    static void DeliverOutput(ProceduralKitHandle* handle, const ProceduralRenderedOutput& output, void* system);
    void ServeWorkerCommand(SubstanceCommand& command);
    void ServeMainCommand(SubstanceCommand& command);
    void LinkPendingMaterials();
    void GenerateData(SubstanceData* data);
    void ServeInputTextureRequest();
    void UpdateAnimations();
    void UploadResults();
    bool WorkerListHas(int32_t kind, InstanceID materialID, ProceduralKitHandle* kitHandle) const;

    ProceduralKitContext* m_KitContext = nullptr;
    Semaphore m_WorkSemaphore;
    Semaphore m_ServedSemaphore;
    std::atomic<int> m_QueuedCommands{0};
    std::atomic<int> m_WorkerBusy{0};
    SubstanceCommandList m_WorkerList;
    SubstanceCommandList m_WorkerCurrentList;
    SubstanceCommandList m_MainList;
    std::atomic<int> m_MainListLock{0};
    std::atomic<int> m_MainListWaiter{0};
    std::atomic<int> m_PendingLinks{0};
    std::vector<SubstanceData*> m_LinkList;
    // The link list's size, for the progress the main thread reports.
    std::atomic<int> m_LinkListSize{0};
    SubstanceData* m_GeneratingData = nullptr;
    SubstanceResultMap m_ResultMap;
    std::map<uint32_t, SubstanceOutput> m_OutputMap;
    std::map<InstanceID, std::vector<std::pair<InstanceID, GeneratedTextureData>>> m_PendingResultMap;
    std::atomic<int> m_PendingResults{0};
    std::atomic<int> m_PendingFences{0};
    std::atomic<int> m_GenerationEnabled{0};
    InstanceID m_RequestMaterial = 0;
    InstanceID m_RequestTexture = 0;
    ImageView m_RequestDestination;
    std::atomic<int> m_RequestPending{0};
    std::set<InstanceID> m_AnimatedMaterials;
    std::atomic<SubstanceHandle*> m_ActiveHandle{nullptr};
    int m_ProcessorUsage = 0;
    std::atomic<bool> m_Waiting{false};
    int m_LoadingCounter = 0;
    // Written on the main thread, emptied of a handle wherever its last
    // reference goes.
    Mutex m_HandlesMutex;
    std::map<ProceduralKitHandle*, std::set<InstanceID>> m_Handles;
    Thread m_Worker;
    std::atomic<bool> m_Quit{false};
};

// The system, or null when none was created.
SubstanceSystem* GetSubstanceSystem();
// Creates the system with its worker and lets generation start; the texture
// code's reload then reaches procedural materials.
void CreateSubstanceSystem();
// Drains the lists, stops the worker and releases every handle.
void DestroySubstanceSystem();
