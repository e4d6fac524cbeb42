// The scripting API's hot paths as script code calls them: the transform's
// position getter through its internal-call wrapper against the engine's own
// call, the generic component lookup on game objects with 1, 8 and 32
// components against a plain C++ walk of the component list, and filling a
// 4,000-vertex mesh from script lists (as the UI's vertex builder does)
// against the same Mesh calls made directly on arrays; and a text
// generator's cached layout of an unchanged label against comparing the
// label's string alone, with the managed allocations of a warm relayout.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr char kGameImage[] = "ScriptingBench.dll";

class Filler : public OrvexEngine::MoxtarBehaviour
{
};
class Target : public OrvexEngine::MoxtarBehaviour
{
};

const auto s_Filler =
    Moxtar::ClassBuilder<Filler>(kGameImage, "Bench", "Filler").Parent<OrvexEngine::MoxtarBehaviour>();
const auto s_Target =
    Moxtar::ClassBuilder<Target>(kGameImage, "Bench", "Target").Parent<OrvexEngine::MoxtarBehaviour>();

void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterText();
}

// The engine and a scripting manager over the engine's script classes, once
// per program.
struct Engine
{
    Engine()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"OrvexEngine.dll", "", kGameImage});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        BuildMessageRegistry();
        MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        CreateBehaviourManagers();
    }

    MoxtarManager* manager = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

void BM_TransformPositionThroughWrapper(benchmark::State& state)
{
    GetEngine();
    OrvexEngine::Transform* transform = Moxtar::New<OrvexEngine::GameObject>(u"Moved"_s)->get_transform();
    transform->set_position({1, 2, 3});
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->get_position());
}
BENCHMARK(BM_TransformPositionThroughWrapper)->Iterations(10'000'000);

void BM_TransformPositionDirect(benchmark::State& state)
{
    GetEngine();
    OrvexEngine::Transform* script = Moxtar::New<OrvexEngine::GameObject>(u"Moved"_s)->get_transform();
    ::Transform* transform = static_cast<::Transform*>(script->GetCachedPtr());
    transform->SetPosition(Vector3f(1, 2, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->GetPosition());
}
BENCHMARK(BM_TransformPositionDirect)->Iterations(10'000'000);

// A game object with `count` components: its transform, fillers, and the
// component looked for last.
OrvexEngine::GameObject* GameObjectWithComponents(int count)
{
    GetEngine();
    OrvexEngine::GameObject* gameObject = Moxtar::New<OrvexEngine::GameObject>(u"Crowded"_s);
    for (int i = 2; i < count; ++i)
        gameObject->AddComponent<Filler>();
    if (count > 1)
        gameObject->AddComponent<Target>();
    return gameObject;
}

// With one component the transform is the one looked for.
void BM_GetComponentThroughWrapper(benchmark::State& state, int count)
{
    OrvexEngine::GameObject* gameObject = GameObjectWithComponents(count);
    if (count == 1)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(gameObject->GetComponent<OrvexEngine::Transform>());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->GetComponent<Target>());
}
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 1, 1);
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 8, 8);
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 32, 32);

// The same search written in C++: the first component whose script class
// (or engine class) matches, and its cached script object.
void BM_GetComponentDirect(benchmark::State& state, int count)
{
    ::GameObject* gameObject = static_cast<::GameObject*>(GameObjectWithComponents(count)->GetCachedPtr());
    ScriptClass* target = Moxtar::TypeOf<Target>();
    for (auto _ : state)
    {
        ScriptingObjectPtr found = nullptr;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const ComponentPair& pair = gameObject->GetComponentPairAtIndex(i);
            const bool matches = count == 1
                                     ? IsTransformClassID(pair.classID)
                                     : pair.classID == ClassID::MoxtarBehaviour &&
                                           static_cast<MoxtarBehaviour*>(pair.component)->GetScriptClass() == target;
            if (matches)
            {
                found = pair.component->GetCachedScriptingObject();
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(BM_GetComponentDirect, 1, 1);
BENCHMARK_CAPTURE(BM_GetComponentDirect, 8, 8);
BENCHMARK_CAPTURE(BM_GetComponentDirect, 32, 32);
// A 4,000-vertex mesh of 1,000 quads with positions, normals, one UV
// channel and colours, as arrays and as the script lists holding them.
constexpr int kMeshVertices = 4000;

struct MeshData
{
    MeshData()
    {
        for (int i = 0; i < kMeshVertices; ++i)
        {
            positions.push_back(Vector3f(float(i % 40), float(i / 40), 0.0f));
            normals.push_back(Vector3f(0.0f, 0.0f, -1.0f));
            uvs.push_back(float(i % 40) / 40.0f);
            uvs.push_back(float(i / 40) / 100.0f);
            colors.push_back(ColorRGBA32(255, uint8_t(i), 0, 255));
        }
        for (uint32_t quad = 0; quad < kMeshVertices / 4; ++quad)
            for (uint32_t corner : {0u, 1u, 2u, 2u, 3u, 0u})
                indices.push_back(quad * 4 + corner);
        using namespace System::Collections::Generic;
        scriptPositions = List<OrvexEngine::Vector3>::New();
        scriptNormals = List<OrvexEngine::Vector3>::New();
        scriptUVs = List<OrvexEngine::Vector2>::New();
        scriptColors = List<OrvexEngine::Color32>::New();
        scriptIndices = List<int32_t>::New();
        for (int i = 0; i < kMeshVertices; ++i)
        {
            scriptPositions->Add({positions[i].x, positions[i].y, positions[i].z});
            scriptNormals->Add({normals[i].x, normals[i].y, normals[i].z});
            scriptUVs->Add({uvs[2 * i], uvs[2 * i + 1]});
            scriptColors->Add({colors[i].r, colors[i].g, colors[i].b, colors[i].a});
        }
        for (uint32_t index : indices)
            scriptIndices->Add(int32_t(index));
    }

    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<float> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint32_t> indices;
    // Kept alive by the static below, which the collector scans.
    System::Collections::Generic::List<OrvexEngine::Vector3>* scriptPositions;
    System::Collections::Generic::List<OrvexEngine::Vector3>* scriptNormals;
    System::Collections::Generic::List<OrvexEngine::Vector2>* scriptUVs;
    System::Collections::Generic::List<OrvexEngine::Color32>* scriptColors;
    System::Collections::Generic::List<int32_t>* scriptIndices;
};

MeshData& GetMeshData()
{
    GetEngine();
    static MeshData data;
    return data;
}

void BM_MeshFillThroughWrapper(benchmark::State& state)
{
    MeshData& data = GetMeshData();
    OrvexEngine::Mesh* mesh = Moxtar::New<OrvexEngine::Mesh>();
    for (auto _ : state)
    {
        mesh->Clear();
        mesh->SetVertices(data.scriptPositions);
        mesh->SetNormals(data.scriptNormals);
        mesh->SetUVs(0, data.scriptUVs);
        mesh->SetColors(data.scriptColors);
        mesh->SetTriangles(data.scriptIndices, 0);
    }
    OrvexEngine::Object::DestroyImmediate(mesh);
}
BENCHMARK(BM_MeshFillThroughWrapper);

void BM_MeshFillDirect(benchmark::State& state)
{
    MeshData& data = GetMeshData();
    OrvexEngine::Mesh* script = Moxtar::New<OrvexEngine::Mesh>();
    ::Mesh& mesh = *static_cast<::Mesh*>(script->GetCachedPtr());
    for (auto _ : state)
    {
        mesh.Clear(true);
        mesh.SetVertices(data.positions.data(), kMeshVertices);
        mesh.SetNormals(data.normals.data(), kMeshVertices);
        mesh.SetUV(0, data.uvs.data(), 2, kMeshVertices);
        mesh.SetColors32(data.colors.data(), kMeshVertices);
        mesh.SetTriangles(data.indices.data(), uint32_t(data.indices.size()), 0);
    }
    OrvexEngine::Object::DestroyImmediate(script);
}
BENCHMARK(BM_MeshFillDirect);

// A text generator over a static font (every character 8 x 12, advance 10)
// and the settings of a UI label.
struct TextData
{
    TextData()
    {
        font = static_cast<::Font*>(CreateObjectOfClass(::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->SetFontSize(16);
        font->SetLineSpacing(20.0f);
        for (uint32_t c = 32; c < 127; ++c)
            font->AddCharacterInfo(Rectf(0, 0, 0.01f, 0.01f), Rectf(1, 0, 8, -12), c, false, 0, 0, 10.0f);
        settings.font = Moxtar::As<OrvexEngine::Font>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(font)));
        settings.color = OrvexEngine::Color::get_white();
        settings.scaleFactor = 1.0f;
        settings.lineSpacing = 1.0f;
        settings.generationExtents = {300, 40};
        settings.pivot = {0.5f, 0.5f};
        text = Moxtar::NewString(u"Score: 12345 / Best: 67890 / Level 7");
        sameText = Moxtar::NewString(u"Score: 12345 / Best: 67890 / Level 7");
        generator = Moxtar::New<OrvexEngine::TextGenerator>();
    }

    ::Font* font;
    // Kept alive by the static below, which the collector scans.
    OrvexEngine::TextGenerationSettings settings{};
    System::String* text;
    System::String* sameText;
    OrvexEngine::TextGenerator* generator;
};

TextData& GetTextData()
{
    GetEngine();
    static TextData data;
    return data;
}

// An unchanged label asks again: one string and one settings comparison.
void BM_TextPopulateCached(benchmark::State& state)
{
    TextData& data = GetTextData();
    data.generator->Populate(data.text, data.settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(data.generator->Populate(data.sameText, data.settings));
}
BENCHMARK(BM_TextPopulateCached)->Iterations(10'000'000);

void BM_TextCompareSameString(benchmark::State& state)
{
    TextData& data = GetTextData();
    for (auto _ : state)
        benchmark::DoNotOptimize(System::String::Equals(data.sameText, data.text));
}
BENCHMARK(BM_TextCompareSameString)->Iterations(10'000'000);

// A label laid out again each time and its vertices read: once the list has
// grown, no managed memory is allocated.
void BM_TextPopulateAndReadVerts(benchmark::State& state)
{
    TextData& data = GetTextData();
    data.generator->PopulateAlways(data.text, data.settings);
    data.generator->get_verts();
    Moxtar::RuntimeThread& thread = *Moxtar::CurrentThread();
    const uint64_t before = thread.m_Allocations;
    for (auto _ : state)
    {
        data.generator->PopulateAlways(data.text, data.settings);
        benchmark::DoNotOptimize(data.generator->get_verts());
    }
    state.counters["managed allocations"] = double(thread.m_Allocations - before);
}
BENCHMARK(BM_TextPopulateAndReadVerts);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the direct C++ call",
                                   {{"BM_TransformPositionThroughWrapper", "BM_TransformPositionDirect"},
                                    {"BM_GetComponentThroughWrapper/1", "BM_GetComponentDirect/1"},
                                    {"BM_GetComponentThroughWrapper/8", "BM_GetComponentDirect/8"},
                                    {"BM_GetComponentThroughWrapper/32", "BM_GetComponentDirect/32"},
                                    {"BM_MeshFillThroughWrapper", "BM_MeshFillDirect"},
                                    {"BM_TextPopulateCached", "BM_TextCompareSameString"}});
}
