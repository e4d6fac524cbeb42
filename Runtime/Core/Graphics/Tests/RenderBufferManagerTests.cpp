#include "Runtime/Core/Graphics/RenderBufferManager.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(RenderBufferManager, GlobalExistsOnlyBetweenCreateAndDestroy)
{
    EXPECT_EQ(GetRenderBufferManager(), nullptr);

    CreateRenderBufferManager();
    RenderBufferManager* manager = GetRenderBufferManager();
    ASSERT_NE(manager, nullptr);

    // A second creation keeps the instance and what it holds.
    manager->m_TakenTextures.insert(3);
    CreateRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), manager);
    EXPECT_EQ(manager->m_TakenTextures.count(3), 1u);

    // Entries still held at clean-up go with the instance.
    manager->m_FreeTextures.push_back({PPtr<RenderTexture>(5), 1});
    manager->m_TakenTextures.insert(7);
    DestroyRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);

    DestroyRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
}

// The free list and the handed-out map take their nodes from memory pools.
static_assert(std::is_same_v<decltype(RenderBufferManager::m_FreeTextures)::allocator_type,
                             PoolNodeAllocator<RenderBufferManager::FreeEntry>>);
static_assert(
    std::is_same_v<decltype(RenderBufferManager::m_TakenTextures)::allocator_type, PoolNodeAllocator<InstanceID>>);
