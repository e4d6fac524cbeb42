#include "Runtime/Camera/RenderLoops/PostEffectStack.h"

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One filter callback as it ran.
struct FilterCall
{
    MoxtarBehaviour* filter;
    Object* source;
    Object* destination;
    // Textures the pool counted as taken while the filter ran.
    size_t taken;
};

std::vector<FilterCall>* gFilterCalls = nullptr;

void RecordFilter(MoxtarBehaviour& behaviour, Object* source, Object* destination)
{
    gFilterCalls->push_back({&behaviour, source, destination, GetRenderBufferManager()->m_TakenTextures.size()});
}

// While set, the erasing filter takes this behaviour's filter out of the stack.
PostEffectStack* gErasingStack = nullptr;
MoxtarBehaviour* gErasedBehaviour = nullptr;

void RecordFilterAndEraseAnother(MoxtarBehaviour& behaviour, Object* source, Object* destination)
{
    RecordFilter(behaviour, source, destination);
    if (gErasingStack != nullptr)
        gErasingStack->Erase(*gErasedBehaviour, &RecordFilter);
}

class PostEffectStackTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        gFilterCalls = &calls;
        camera = &MakeCamera();
        Manager().SetCurrentCamera(camera);
        MakeMaterial("Hidden/BlitCopy", {PlainPass()});
    }
    void TearDown() override
    {
        gFilterCalls = nullptr;
        gErasingStack = nullptr;
        gErasedBehaviour = nullptr;
        CameraFeatureTest::TearDown();
    }

    // A behaviour on the camera's game object.
    MoxtarBehaviour& AddBehaviour()
    {
        auto* behaviour =
            new (AllocateObjectStorage(sizeof(MoxtarBehaviour), kMemBaseObject)) MoxtarBehaviour(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(behaviour);
        camera->GetGameObjectPtr()->AddComponentInternal(behaviour);
        return *behaviour;
    }

    void AddFilter(bool lowRange = false, bool afterOpaque = false)
    {
        Stack().Insert({&AddBehaviour(), &RecordFilter, lowRange, afterOpaque});
    }

    PostEffectStack& Stack() { return camera->GetPostEffectStack(); }

    bool IsTaken(const Object* texture) const
    {
        return GetRenderBufferManager()->m_TakenTextures.count(texture->GetInstanceID()) == 1;
    }

    Camera* camera = nullptr;
    std::vector<FilterCall> calls;
};

TEST_F(PostEffectStackTest, OneFilterReadsTheSceneAndWritesTheTargetDirectly)
{
    AddFilter();
    RenderTexture& destination = MakeRenderTexture(32, 32);
    Stack().AcquireTargets(false, false, 1);
    RenderTexture* scene = Stack().SceneTarget();
    ASSERT_NE(scene, nullptr);
    const size_t taken = TakenTextureCount();

    Stack().RunStage(&destination, false, false, false, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source, scene);
    EXPECT_EQ(calls[0].destination, &destination);
    EXPECT_EQ(calls[0].taken, taken);
    EXPECT_EQ(Stack().ContinueTarget(), &destination);
    // The last chain returns the render's targets.
    EXPECT_EQ(TakenTextureCount(), 0u);
}

// Filter 1 writes an HDR spare, filter 2 a fresh LDR one after which the HDR
// source goes back to the pool, filter 3 the target.
TEST_F(PostEffectStackTest, AnLDRFilterReturnsTheHDRSourceAfterIt)
{
    AddFilter();
    AddFilter(true);
    AddFilter();
    RenderTexture& destination = MakeRenderTexture(32, 32);
    Stack().AcquireTargets(false, true, 1);
    RenderTexture* scene = Stack().SceneTarget();
    Stack().RunStage(&destination, false, false, false, true);

    ASSERT_EQ(calls.size(), 3u);
    auto* hdrSpare = static_cast<RenderTexture*>(calls[0].destination);
    auto* ldrSpare = static_cast<RenderTexture*>(calls[1].destination);
    EXPECT_EQ(calls[0].source, scene);
    EXPECT_EQ(calls[1].source, hdrSpare);
    EXPECT_EQ(calls[2].source, ldrSpare);
    EXPECT_EQ(calls[2].destination, &destination);
    EXPECT_NE(hdrSpare, scene);
    EXPECT_NE(ldrSpare, hdrSpare);
    EXPECT_EQ(hdrSpare->GetColorFormat(), device.GetDefaultHDRRenderTextureFormat());
    EXPECT_EQ(ldrSpare->GetColorFormat(), device.GetDefaultRenderTextureFormat());
    // While filter 2 ran: mid, the HDR source and the LDR spare, which took
    // the place of the scene target (the spare filter 1 left); the HDR
    // source is gone by filter 3.
    EXPECT_EQ(calls[1].taken, 3u);
    EXPECT_EQ(calls[2].taken, 2u);
    EXPECT_EQ(TakenTextureCount(), 0u);
}

TEST_F(PostEffectStackTest, FiltersRunInTheOrderOfTheirComponents)
{
    MoxtarBehaviour& front = AddBehaviour();
    MoxtarBehaviour& back = AddBehaviour();
    // Added out of component order: the list follows the components.
    Stack().Insert({&back, &RecordFilter, false, false});
    Stack().Insert({&front, &RecordFilter, false, false});
    Stack().AcquireTargets(false, false, 1);
    Stack().RunStage(nullptr, false, false, false, false);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].filter, &front);
    EXPECT_EQ(calls[1].filter, &back);

    // Removal takes the behaviour's filter out of the chain.
    Stack().Erase(front, &RecordFilter);
    calls.clear();
    Stack().AcquireTargets(false, false, 1);
    Stack().RunStage(nullptr, false, false, false, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].filter, &back);
}

// The chain runs a copy of the list: a filter removed by an earlier one
// still runs this frame, not the next.
TEST_F(PostEffectStackTest, AFilterRemovedWhileTheChainRunsRunsThisFrameOnly)
{
    MoxtarBehaviour& first = AddBehaviour();
    MoxtarBehaviour& second = AddBehaviour();
    Stack().Insert({&first, &RecordFilterAndEraseAnother, false, false});
    Stack().Insert({&second, &RecordFilter, false, false});
    gErasingStack = &Stack();
    gErasedBehaviour = &second;
    for (const size_t expected : {2u, 1u})
    {
        calls.clear();
        Stack().AcquireTargets(false, false, 1);
        Stack().RunStage(nullptr, false, false, false, false);
        ASSERT_EQ(calls.size(), expected);
        EXPECT_EQ(calls[0].filter, &first);
    }
    EXPECT_EQ(TakenTextureCount(), 0u);
}

// With opaque filters and none after everything, the opaque chain writes
// the final target and the camera goes on drawing there.
TEST_F(PostEffectStackTest, OpaqueFiltersAloneWriteTheFinalTargetAndTheCameraContinuesThere)
{
    AddFilter(false, true);
    RenderTexture& destination = MakeRenderTexture(32, 32);
    Stack().AcquireTargets(false, false, 1);
    RenderTexture* scene = Stack().SceneTarget();
    Stack().RunStage(&destination, false, true, false, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source, scene);
    EXPECT_EQ(calls[0].destination, &destination);
    EXPECT_EQ(Stack().ContinueTarget(), &destination);
    EXPECT_EQ(Stack().TargetAfterOpaqueStage(false, false), scene);

    Stack().RunStage(&destination, false, false, false, false);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(TakenTextureCount(), 0u);
}

TEST_F(PostEffectStackTest, ForceWithoutFiltersCopiesTheSceneThroughTheBlitCopy)
{
    RenderTexture& destination = MakeRenderTexture(32, 32);
    Stack().AcquireTargets(true, false, 1);
    ASSERT_NE(Stack().SceneTarget(), nullptr);
    device.boundColors.clear();
    Stack().RunStage(&destination, true, false, false, false);
    EXPECT_EQ(device.quads.size(), 1u);
    ASSERT_FALSE(device.boundColors.empty());
    EXPECT_EQ(device.boundColors[0], destination.GetColorSurface());
    EXPECT_EQ(Stack().ContinueTarget(), &destination);
}

TEST_F(PostEffectStackTest, WithoutRenderTexturesFiltersReportAndTakeNothing)
{
    AddFilter();
    GetGraphicsCaps().npotRT = 0;
    LogCapture log;
    Stack().AcquireTargets(false, false, 1);
    EXPECT_EQ(Stack().SceneTarget(), nullptr);
    EXPECT_EQ(TakenTextureCount(), 0u);
    EXPECT_TRUE(log.Contains("can't use image filters (npot-RT are not supported or RT are disabled completely)"));
}

TEST_F(PostEffectStackTest, BlitDrawsOneQuadPerPassAndRefusesAPassBeyondThem)
{
    Material& material = MakeMaterial("Test/ThreePasses", {PlainPass(), PlainPass(), PlainPass()});
    RenderTexture& source = MakeRenderTexture(16, 16);
    RenderTexture& destination = MakeRenderTexture(16, 16);
    PostEffectStack::DrawWithMaterial(&source, &destination, material, -1, true, -1);
    EXPECT_EQ(device.quads.size(), 3u);

    device.quads.clear();
    LogCapture log;
    PostEffectStack::DrawWithMaterial(&source, &destination, material, 3, true, -1);
    EXPECT_TRUE(device.quads.empty());
    EXPECT_TRUE(log.Contains(std::string("Invalid pass number (3) for Graphics.Blit. Material=") + material.GetName() +
                             ", npasses=3"))
        << log.Text();
}

// A source stored upside down (negative texel height) has its v exchanged.
TEST_F(PostEffectStackTest, AFlippedSourceExchangesTheVCoordinates)
{
    Material& material = MakeMaterial("Test/OnePass", {PlainPass()});
    RenderTexture& source = MakeRenderTexture(16, 16);
    for (const bool flipped : {false, true})
    {
        source.SetTexelSizeYPositive(!flipped);
        device.quads.clear();
        PostEffectStack::DrawWithMaterial(&source, nullptr, material, 0, true, -1);
        ASSERT_EQ(device.quads.size(), 1u);
        ASSERT_EQ(device.quads[0].size(), 4u);
        // The corner at (0, 0) reads v 0, or v 1 when flipped.
        EXPECT_EQ(device.quads[0][0].y, flipped ? 1.0f : 0.0f);
        EXPECT_EQ(device.quads[0][1].y, flipped ? 0.0f : 1.0f);
    }
}

// Behaviours reach the camera's stack through the camera layer's hooks.
TEST_F(PostEffectStackTest, TheHooksAddAndRemoveABehavioursFilter)
{
    MoxtarBehaviour& behaviour = AddBehaviour();
    CameraScriptHooks* hooks = GetCameraScriptHooks();
    ASSERT_NE(hooks, nullptr);
    hooks->AddImageFilter(*camera, behaviour, &RecordFilter, false, false);
    EXPECT_TRUE(Stack().HasFilters());
    EXPECT_TRUE(camera->GetUsesImageFilterPass());
    hooks->RemoveImageFilter(*camera, behaviour, &RecordFilter);
    EXPECT_FALSE(Stack().HasFilters());
}
} // namespace

// A GrabPass while the camera renders into the filters' scene texture copies
// that whole texture; rendering straight to the screen, it copies the
// camera's own part of it.
TEST_F(PostEffectStackTest, AGrabCopiesTheCamerasCurrentTarget)
{
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    SetGIPostRenderHook([] { GrabIntoPassTexture(-1); });
    const auto render = [this] {
        CameraCullRecord results;
        camera->Cull(results);
        camera->Render(results, kRenderSetViewport);
    };
    const auto grabbed = [this](size_t i) {
        const RectInt& r = device.grabbedRects[i];
        return std::vector<int>{r.x, r.y, r.width, r.height};
    };
    render();
    ASSERT_EQ(device.grabbedRects.size(), 1u);
    EXPECT_EQ(grabbed(0), (std::vector<int>{960, 0, 960, 1080}));

    AddFilter();
    render();
    ASSERT_EQ(device.grabbedRects.size(), 2u);
    EXPECT_EQ(grabbed(1), (std::vector<int>{0, 0, 960, 1080}));
    SetGIPostRenderHook(nullptr);
    EXPECT_EQ(TakenTextureCount(), 0u);
}
