#include "Runtime/Core/Graphics/RenderBufferManager.h"

#include <gtest/gtest.h>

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
