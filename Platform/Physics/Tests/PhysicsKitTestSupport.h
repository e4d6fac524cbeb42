/*
 * Runs the kit in one thread with its callbacks recorded, so tests can compare exact lists of
 * tasks, errors and events. The fixture hands its recorders to the foundation and the scene,
 * builds actors through small helpers, and advances time in steps of 0.02 seconds. Events reach
 * the recorder during those steps, filtered by the shader below. Teardown releases scene, physics
 * and foundation in that order and then requires the allocator to hold no blocks, which turns a
 * leak into a test failure.
 */
#pragma once

// What the kit's tests share: an allocator that counts live blocks, error,
// task and report recorders, a filter shader, a byte stream and the fixture
// with a foundation, a physics object, a material and a scene.
#include "Platform/Physics/PhysicsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Counts the kit's live blocks.
class CountingAllocator : public PhysicsKitAllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 17 bytes
        // become 32.
        void* block = std::aligned_alloc(16, (size + 15) / 16 * 16);
        live.insert(block);
        return block;
    }
    void Deallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return;
        // Erasing first tells whether the pointer came from this allocator and has not been freed
        // already; a second free of the same block would erase nothing and fail here.
        EXPECT_EQ(live.erase(ptr), 1u) << "freed a block the kit did not allocate here";
        std::free(ptr);
    }
    std::set<void*> live;
};

// Keeps its own copies of the texts, with the three lists in step: entry i of each belongs to the
// same error. The texts must not be null, since they become std::string.
class RecordingErrors : public PhysicsKitErrorCallback
{
public:
    void ReportError(int code, const char* message, const char* file, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
        files.push_back(file);
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
    std::vector<std::string> files;
};

// Runs each task at once and records the order.
class RecordingDispatcher : public PhysicsKitCpuDispatcher
{
public:
    void SubmitTask(PhysicsKitTask& task) override
    {
        // The name is taken before the task runs and is released, so a task submitted from within
        // it is listed after it.
        names.push_back(task.GetName());
        task.Run();
        task.Release();
    }
    uint32_t GetWorkerCount() const override { return 0; }
    std::vector<std::string> names;
};

// The completion task handed to Simulate; its flag shows that it ran.
class DoneTask : public PhysicsKitTask
{
public:
    void Run() override { done = true; }
    const char* GetName() const override { return "Done"; }
    bool done = false;
};

// One recorded event. The defaulted comparison lets tests match whole lists of reports at once.
struct Report
{
    std::string what;
    uint16_t flags;
    bool operator==(const Report&) const = default;
};

class RecordingEvents : public PhysicsKitSimulationEventCallback
{
public:
    // Adds up broken constraints over all calls; a test compares the total.
    void OnConstraintBreak(PhysicsKitConstraintInfo*, uint32_t count) override { breaks += int(count); }
    void OnWake(PhysicsKitActor**, uint32_t) override {}
    void OnSleep(PhysicsKitActor**, uint32_t) override {}
    void OnContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                   uint32_t count) override
    {
        // The event bits are written as a decimal number, so a found touch reads "contact 4".
        // Header and pair flags are merged into one word, where a removed actor and its removed
        // shape show together.
        for (uint32_t i = 0; i < count; ++i)
            reports.push_back({"contact " + std::to_string(pairs[i].events), uint16_t(header.flags | pairs[i].flags)});
    }
    void OnTrigger(PhysicsKitTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // A test sets the expected trigger shape beforehand; a report from another shape gets
            // " unnamed" added and no longer matches.
            const bool named = pairs[i].triggerShape == trigger;
            reports.push_back({std::string("trigger ") + std::to_string(pairs[i].status) + (named ? "" : " unnamed"),
                               pairs[i].flags});
        }
    }
    std::vector<Report> reports;
    int breaks = 0;
    PhysicsKitShape* trigger = nullptr;
};

// Suppresses pairs whose word 2 has bit 0; otherwise reports every touch.
inline uint16_t TestShader(uint32_t attributes0, PhysicsKitFilterData data0, uint32_t attributes1,
                           PhysicsKitFilterData data1, uint16_t& pairFlags, const void*, uint32_t)
{
    // One marked shape is enough to suppress the pair, and the pair flags are left as they came.
    if ((data0.word2 | data1.word2) & 1)
        return kPhysicsKitFilterSuppress;
    // A pair with a trigger asks for found and lost touches only; solving contacts and reporting
    // persisting ones is kept for solid pairs.
    const bool trigger = ((attributes0 | attributes1) & kPhysicsKitFilterObjectTrigger) != 0;
    pairFlags = kPhysicsKitPairNotifyTouchFound | kPhysicsKitPairNotifyTouchLost |
                (trigger ? 0 : kPhysicsKitPairSolveContact | kPhysicsKitPairNotifyTouchPersists);
    return kPhysicsKitFilterDefault;
}

// Cooked bytes in memory: written at the end, read from the read position.
class ByteStream : public PhysicsKitOutputStream, public PhysicsKitInputData
{
public:
    uint32_t Write(const void* source, uint32_t count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    uint32_t Read(void* destination, uint32_t count) override
    {
        // Cuts the count to what is left: with 96 bytes and the position at 90, a read of 12
        // returns 6. At the end it returns 0 and the copy is skipped, as an empty vector may have
        // a null data pointer.
        const uint32_t copied = std::min<uint32_t>(count, GetLength() - position);
        if (copied > 0)
            std::memcpy(destination, data.data() + position, copied);
        position += copied;
        return copied;
    }
    uint32_t GetLength() const override { return uint32_t(data.size()); }
    uint32_t Tell() const override { return position; }

    std::vector<uint8_t> data;
    // Writing does not move this, so a stream just cooked into can be read from its start.
    uint32_t position = 0;
};

// Base fixture for the kit's tests; a derived fixture must call its SetUp first and its TearDown
// last.
class PhysicsKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The allocator and error recorder are members, so they outlive the foundation that uses
        // them.
        m_Foundation = PhysicsKitCreateFoundation(kPhysicsKitVersion, m_Allocator, m_Errors);
        ASSERT_NE(m_Foundation, nullptr);
        m_Physics = PhysicsKitCreatePhysics(kPhysicsKitVersion, PhysicsKitToleranceScale());
        m_Material = m_Physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        PhysicsKitSceneDesc desc;
        desc.gravity = {0, -9.81f, 0};
        desc.filterShader = &TestShader;
        desc.cpuDispatcher = &m_Dispatcher;
        desc.simulationEventCallback = &m_Events;
        m_Scene = m_Physics->CreateScene(desc);
    }
    void TearDown() override
    {
        // Reverse order of creation. The material is not released by hand, so it has to go with
        // the physics object for the block count to reach zero.
        m_Scene->Release();
        m_Physics->Release();
        PhysicsKitReleaseFoundation(m_Foundation);
        EXPECT_TRUE(m_Allocator.live.empty()) << m_Allocator.live.size() << " blocks left";
    }

    // Takes the new actor by pointer and returns a reference for chaining. The pointer must not be
    // null.
    PhysicsKitActor& Add(PhysicsKitActor* actor)
    {
        m_Scene->AddActor(*actor);
        return *actor;
    }
    // The box has half extents, so its top is at y = 0.5, and a ball of radius 0.5 rests on it at
    // y = 1.
    PhysicsKitActor& Floor()
    {
        PhysicsKitActor& floor = Add(m_Physics->CreateRigidStatic({}));
        floor.CreateShape(PhysicsKitGeometry::Box({5, 0.5f, 5}), *m_Material);
        return floor;
    }
    // The height is that of the ball's centre.
    PhysicsKitActor& Ball(float height, uint32_t flags = kPhysicsKitShapeSimulation)
    {
        PhysicsKitActor& ball = Add(m_Physics->CreateRigidDynamic({{}, {0, height, 0}}));
        ball.CreateShape(PhysicsKitGeometry::Sphere(0.5f), *m_Material, flags);
        return ball;
    }
    // An ASSERT in here ends only this function, not the test that called it.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            DoneTask done;
            done.SetContinuation(m_Scene->GetTaskManager(), nullptr);
            ASSERT_TRUE(m_Scene->Simulate(0.02f, &done));
            // Gives up the test's own hold on the task. The dispatcher runs tasks inline, so the
            // flag can be checked on the next line without waiting.
            done.RemoveReference();
            ASSERT_TRUE(done.done);
            // Closes the step; without it the next Simulate would start while this one is still
            // open.
            ASSERT_TRUE(m_Scene->FetchResults(true));
        }
    }

    CountingAllocator m_Allocator;
    RecordingErrors m_Errors;
    RecordingDispatcher m_Dispatcher;
    RecordingEvents m_Events;
    PhysicsKitFoundation* m_Foundation = nullptr;
    PhysicsKitPhysics* m_Physics = nullptr;
    PhysicsKitMaterial* m_Material = nullptr;
    PhysicsKitScene* m_Scene = nullptr;
};
