// Starts the memory manager for the test program's main thread, as the
// player's start-up does: until then every label is served by the fallback heap.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

namespace
{
class MemoryTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThread();
        InitializeThreadMemory();
    }
};

const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MemoryTestEnvironment);
} // namespace
