// The deferred shading geometry pass over 2,000 opaque objects on the null
// device against the forward loop over the same objects, per object: the
// state keys, stencil references and batching of the geometry pass against
// the forward loop's light blocks, pass entries and sort.
#include "BenchmarkRatios.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

namespace
{
// Runs two render loops over the same list of draw items with a renderer that draws nothing, so
// that the loops' own bookkeeping is what gets timed. LoopScene builds the camera, the render path
// context, the materials and the items once per benchmark run. Each iteration copies the item list
// and passes the copy either through the deferred sort and geometry pass or through the forward
// loop. Both report items processed, which makes the figures readable per object.
constexpr int kObjects = 2000;
constexpr int kMaterials = 8;

// A renderer with one material slot and no transform work. The loops take their material from the
// draw item, so the zero material ID here plays no part in building the items.
class LoopBenchRenderer final : public BaseRenderer
{
public:
    LoopBenchRenderer() : BaseRenderer(kRendererMesh) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    // The memory barrier keeps the compiler from treating the draw as having no effect, at almost
    // no cost.
    void Render(int, const VertexChannelBindings&) override { benchmark::ClobberMemory(); }
};

class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 256; }
    int GetHeight() const override { return 256; }
};

// Gives a pass whose light mode tag decides which of the two loops picks it up; the program text
// is the same for both.
std::string PassOf(const char* lightMode)
{
    return Lumacode::ProgramPass(std::string("Tags { \"LightMode\"=\"") + lightMode + "\" }", "!!GLES vp");
}

// A camera, materials with a deferred and a forward base pass, and the
// render objects of renderers spread in depth.
struct LoopScene
{
    LoopScene()
    {
        // The null device's capabilities are overridden so that deferred shading counts as
        // supported.
        GetGraphicsCaps().hasRenderPathDeferredShading = true;
        GameObject::InitializeClass();
        // The registry has to be built before Camera::InitializeClass and finalized after it, and
        // all of this must precede the creation of the camera object.
        BuildMessageRegistry();
        Camera::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen());
        InitializeCameraRenderManager();
        cameraObject = CreateGameObject("Camera", "Transform", nullptr);
        camera = static_cast<Camera*>(AddComponentByName(*cameraObject, "Camera", nullptr));
        context = std::make_unique<RenderPathContext>(*camera);
        // The context keeps a pointer to a member of this scene, so it must not outlive the scene.
        context->cullResults = &cull;
        context->worldToCamera.SetIdentity();
        context->lastRenderQueue = 2501;
        // Each material gets a shader of its own, so neighbouring items differ in shader as well
        // as in material and the loops have real state changes to sort and batch.
        for (int m = 0; m < kMaterials; ++m)
        {
            Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
            Object::AllocateAndAssignInstanceID(shader);
            shader->SetScript(Lumacode::ShaderText("Bench/Loop" + std::to_string(m),
                                                   "SubShader { " + PassOf("Deferred") + PassOf("ForwardBase") + " }"));
            shaders.push_back(shader);
            materials.push_back(Material::CreateMaterial(*shader, 0));
        }
        for (int i = 0; i < kObjects; ++i)
        {
            // Items point to nodes and nodes to renderers. Both live in deques because adding to
            // the end of a deque leaves references to earlier elements valid; a growing vector
            // would move them and break the pointers.
            VisibleEntry& node = nodes.emplace_back();
            node.renderer = &renderers.emplace_back();
            DrawItem item;
            // Materials repeat every 8 items and depths every 97. The two counts share no factor,
            // so a pair of material and depth comes back after 776 items. Item 100 gets material 4
            // and depth 3.
            item.material = materials[size_t(i % kMaterials)];
            item.shader = item.material->GetShader();
            item.renderQueue = 2000;
            item.lightmapIndices = 0xFFFFFFFFu;
            // The sort distance is the negated depth, so both fields must be derived from the same
            // value.
            item.sortDistance = -float(i % 97);
            item.negativeViewDepth = float(i % 97);
            item.visibleNode = &node;
            objects.push_back(item);
        }
    }
    ~LoopScene()
    {
        // Teardown runs against the order of construction: the context refers to the camera, and
        // the materials refer to the shaders, so each user goes before what it uses.
        context.reset();
        for (Material* material : materials)
            DeleteObject(material);
        for (Shader* shader : shaders)
            DeleteObject(shader);
        Shader::ClearPendingLists();
        DestroyGameObjectHierarchy(*cameraObject);
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
    }

    // The first member, so the device exists before the constructor body runs and is destroyed
    // after everything else here.
    ShaderTestDevice device;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    CameraCullRecord cull;
    ActiveLights lights;
    std::unique_ptr<RenderPathContext> context;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::deque<LoopBenchRenderer> renderers;
    std::deque<VisibleEntry> nodes;
    dynamic_array<DrawItem> objects = dynamic_array<DrawItem>(kMemTempAlloc);
};

void DeferredGeometryPassOnNullDevice(benchmark::State& state)
{
    LoopScene scene;
    Lumacode::GlobalShaderState& passContext = *Lumacode::GetGlobalShaderState();
    // Built once outside the loop since it does not change between iterations; the pass holds a
    // pointer to it.
    const StencilLayerTable table = BuildStencilLayerTable(0);
    for (auto _ : state)
    {
        // A new copy gives each iteration the same unsorted input. The copy is timed, but the
        // forward benchmark makes one too, so it weighs on both sides of the ratio.
        dynamic_array<DrawItem> objects = scene.objects;
        dynamic_array<DrawItem> leftovers(kMemTempAlloc);
        dynamic_array<int> order(kMemTempAlloc);
        JobFence fence;
        StartDeferredObjectSort(*scene.context, objects, order, fence, false);
        // The sort may run as a job that fills the order array, so it must be complete before the
        // geometry pass reads that array.
        SyncJobFence(fence);
        MinMaxBox bounds = EmptyReceiverBounds();
        // The pass keeps references and pointers to these locals, which therefore have to stay
        // alive until DrawDeferredGeometry returns.
        DeferredGeometryPass pass{*scene.context, objects, order};
        pass.family = Lumacode::kFamilyDeferred;
        pass.lightMode = Lumacode::kLightModeDeferred;
        pass.stencilTable = &table;
        pass.leftovers = &leftovers;
        pass.receiverBounds = &bounds;
        DrawDeferredGeometry(pass, passContext);
        benchmark::DoNotOptimize(leftovers.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void ForwardLoopOnNullDevice(benchmark::State& state)
{
    LoopScene scene;
    for (auto _ : state)
    {
        // Copied for the same reason as in the geometry pass, so that no iteration starts from a
        // list the previous one has worked on.
        dynamic_array<DrawItem> objects = scene.objects;
        RenderForwardObjects(*scene.context, objects, true, false, scene.lights, false);
        benchmark::DoNotOptimize(objects.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void RegisterDeferredBenchmarkProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterDeferredBenchmarkProgram});
    benchmark::RegisterBenchmark("ForwardLoopOnNullDevice", ForwardLoopOnNullDevice)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DeferredGeometryPassOnNullDevice", DeferredGeometryPassOnNullDevice)
        ->Unit(benchmark::kMicrosecond);
    // The pair names the measured benchmark first and its baseline second, both as registered
    // above.
    return RunBenchmarksWithRatios(argc, argv, "2,000 opaque objects, time relative to the forward loop",
                                   {{"DeferredGeometryPassOnNullDevice", "ForwardLoopOnNullDevice"}});
}
