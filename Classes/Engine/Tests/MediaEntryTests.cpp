/*
 * Checks two media paths through the entry points: finishing a movie has to reach the host's stop
 * callback, and a camera frame has to reach both its record and the device's texture map.
 */
#include "Classes/Engine/CameraFrames.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/Tests/HostCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

TEST(EngineEntryPoints, FinishingTheMovieAsksTheHostToStopItsFullScreenVideo)
{
    // The counter is shared by the whole test program, so only the difference counts.
    const int before = gHostStopFullScreenVideoCount;
    EngineFinishMovie();
    EXPECT_EQ(gHostStopFullScreenVideoCount, before + 1);
}

TEST(EngineEntryPoints, CameraFramesReachTheRecordAndTheDevicesTextureMap)
{
    CameraTextureRecord record;
    record.textureID = GetGfxDevice().CreateTextureID();
    ReceiveCameraFrame(77, &record);
    EXPECT_EQ(record.nativeTexture, 77u);
    EXPECT_TRUE(record.hasNewFrame);
    const auto mapped = GetTextureIdMap().Find(record.textureID);
    ASSERT_NE(mapped, GetTextureIdMap().end());
    EXPECT_EQ(mapped->second, 77);

    // Lowered by hand, so that only the second frame can raise it again.
    record.hasNewFrame = false;
    ReceiveCameraFrame(78, &record);
    EXPECT_TRUE(record.hasNewFrame);
    EXPECT_EQ(GetTextureIdMap().Find(record.textureID)->second, 78) << "the same identifier, the new texture";
    GetGfxDevice().UnregisterNativeTexture(record.textureID);
    // A null record has to be accepted; the call only has to return.
    ReceiveCameraFrame(79, nullptr);
}
