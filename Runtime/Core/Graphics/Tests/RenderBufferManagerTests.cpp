#include "Runtime/Core/Graphics/RenderBufferManager.h"

#include <gtest/gtest.h>

TEST(RenderBufferManager, GlobalExistsOnlyBetweenCreateAndDestroy)
{
    EXPECT_EQ(GetRenderBufferManager(), nullptr);

    CreateRenderBufferManager();
    RenderBufferManager* manager = GetRenderBufferManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->m_FreeTextures.empty());
    EXPECT_TRUE(manager->m_TakenTextures.empty());
    EXPECT_EQ(manager->m_CreatedCount, 0);
    EXPECT_EQ(manager->m_CurrentFrame, 0);

    CreateRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), manager);

    // Entries still held at clean-up go with the instance.
    manager->m_FreeTextures.push_back({PPtr<RenderTexture>(5), 1});
    manager->m_TakenTextures.insert(7);
    DestroyRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);

    DestroyRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
}
