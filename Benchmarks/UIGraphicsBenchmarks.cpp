// Rebuilding UI graphics: a frame in which 1,000 sliced images (nine quads
// each) are marked dirty and rebuilt by the canvas update, against writing
// the same vertices and triangles into a vertex helper directly; and the
// managed memory such a frame allocates once warm (none).

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <gc.h>

namespace
{
using namespace OrvexEngine::UI;
using OrvexEngine::Color32;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;

// The scene is built on first use and shared, so either benchmark can run first and the engine
// starts once. One benchmark marks the images dirty and lets the canvas update registry rebuild
// them; the other sends the same amount of geometry, 36 vertices and 18 triangles an image,
// through a single vertex helper with no image involved. Both count items in images, and main
// reports the first as a multiple of the second.
constexpr int kImageCount = 1000;

void RegisterProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCanvas();
}

// 1,000 sliced 60 x 40 images of a 30 x 30 sprite with 10-pixel borders on
// an overlay canvas, made once.
Moxtar::Array<Image*>& Images()
{
    // The initializer of the static runs on the first call alone; later calls return the same
    // array without touching the engine's set-up.
    static Moxtar::Array<Image*>* images = [] {
        StartTestEnvironment({.registerProgram = &RegisterProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        auto* manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"OrvexEngine.dll", kUIAssemblyName});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        // The native classes are initialized between building the message registry and finalizing
        // its handlers. StartUIScriptEngine keeps the same order.
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        ::RectTransform::InitializeClass();
        UI::Canvas::InitializeClass();
        UI::CanvasRenderer::InitializeClass();
        UI::CanvasGroup::InitializeClass();
        FinalizeMessageHandlers();
        // The behaviour managers, and the delayed calls that start behaviours.
        static BehaviourFrames frames;
        // The object is static because the images stay in use long after this initializer has
        // returned.
        frames.Start();
        CreateScreenManager(new FixedScreen(640, 1136));
        InitializeCameraRenderManager();
        InitializeCanvasManager();

        auto* sprite =
            static_cast<::Sprite*>(CreateObjectOfClass(::Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Reset();
        sprite->SetRect(Rectf(0, 0, 30, 30));
        // Borders of 10 on each side of a 30 x 30 sprite leave a 10 x 10 middle. On a 60 x 40
        // image the corners keep their 10 x 10 and the middle stretches to 40 x 20.
        sprite->SetBorder(Vector4f(10, 10, 10, 10));
        sprite->SetPixelsToUnits(100.0f);
        auto* scriptSprite =
            Moxtar::As<OrvexEngine::Sprite>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(sprite)));

        ::GameObject* root = CreateGameObject("Canvas", "RectTransform", nullptr);
        AddComponentByName(*root, "Canvas", nullptr);
        auto* made = Moxtar::Array<Image*>::New(kImageCount);
        for (Image*& image : *made)
        {
            ::GameObject* object = CreateGameObject("Image", "RectTransform", nullptr);
            object->GetTransform()->SetParent(root->GetTransform(), 0);
            auto* rect = Moxtar::As<OrvexEngine::RectTransform>(
                reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
            rect->set_sizeDelta(Vector2{60.0f, 40.0f});
            rect->get_gameObject()->AddComponent<OrvexEngine::CanvasRenderer>();
            image = rect->get_gameObject()->AddComponent<Image>();
            image->set_sprite(scriptSprite);
            // Slicing is what turns an image into nine quads, the count that the direct benchmark
            // writes.
            image->set_type(Image::Type::Sliced);
        }
        // Held by a strong handle: the static array lives in engine memory.
        Moxtar::NewStrongHandle(made);
        return made;
    }();
    return *images;
}

// Calls the registry's update itself instead of going through the canvas manager, so the time
// holds the marking and the rebuild but not the rest of a canvas frame.
void DirtyAndUpdate(Moxtar::Array<Image*>& images)
{
    for (Image* image : images)
        image->SetVerticesDirty();
    CanvasUpdateRegistry::get_instance()->PerformUpdate();
}

void RebuildSlicedImages(benchmark::State& state)
{
    Moxtar::Array<Image*>& images = Images();
    // Two frames before the measurement let the first rebuild and the growth of reused buffers
    // happen outside the byte count.
    DirtyAndUpdate(images);
    DirtyAndUpdate(images);
    // The collector's total of bytes allocated so far does not drop when memory is reclaimed, so
    // the difference after the loop is what the frames allocated, even if a collection ran in
    // between.
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        DirtyAndUpdate(images);
    state.counters["managed bytes per frame"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kImageCount);
}
BENCHMARK(RebuildSlicedImages);

// The nine quads of each image written straight into one helper.
void SameVerticesWrittenDirectly(benchmark::State& state)
{
    // Called for the engine start-up it brings, since the script runtime has to be there before a
    // managed vertex helper can be made. The images themselves are not used.
    Images();
    auto* vh = Moxtar::New<VertexHelper>();
    const Color32 white{255, 255, 255, 255};
    // The grid lines of a 60 x 40 image centred on the origin with borders of 10: columns of 10,
    // 40 and 10, rows of 10, 20 and 10.
    const float xs[4] = {-30, -20, 20, 30};
    const float ys[4] = {-20, -10, 10, 20};
    for (auto _ : state)
    {
        for (int i = 0; i < kImageCount; ++i)
        {
            // Emptying the helper for each image starts its indices at 0 again and keeps the list
            // from growing over the 1,000 images.
            vh->Clear();
            for (int x = 0; x < 3; ++x)
            {
                for (int y = 0; y < 3; ++y)
                {
                    // Neighbouring quads share no vertices, so each one starts four further on: 0,
                    // 4, 8 and so on up to 32 for the ninth.
                    const int32_t start = vh->get_currentVertCount();
                    // The corners run bottom left, top left, top right, bottom right.
                    vh->AddVert(Vector3{xs[x], ys[y], 0}, white, Vector2{0, 0});
                    vh->AddVert(Vector3{xs[x], ys[y + 1], 0}, white, Vector2{0, 1});
                    vh->AddVert(Vector3{xs[x + 1], ys[y + 1], 0}, white, Vector2{1, 1});
                    vh->AddVert(Vector3{xs[x + 1], ys[y], 0}, white, Vector2{1, 0});
                    // The two triangles meet along the diagonal from the first corner to the
                    // third. For the second quad, with start 4, they are 4, 5, 6 and 6, 7, 4.
                    vh->AddTriangle(start, start + 1, start + 2);
                    vh->AddTriangle(start + 2, start + 3, start);
                }
            }
            benchmark::DoNotOptimize(vh->get_currentVertCount());
        }
        // Makes the compiler treat the vertices as read, so their writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kImageCount);
}
BENCHMARK(SameVerticesWrittenDirectly);
} // namespace

int main(int argc, char** argv)
{
    // The names in the pair are those of the functions given to BENCHMARK, so renaming one of them
    // means changing it here too.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to writing the vertices directly",
                                   {{"RebuildSlicedImages", "SameVerticesWrittenDirectly"}});
}
