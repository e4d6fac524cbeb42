// Elements per second of reading a script object's two arrays of 4,096
// elements (numbers and three-float points) through the converting read,
// against the plain binary reader of the same bytes: under the stored tree
// equal to the declared one, where array elements lie at computed positions,
// and under the same layout with every element looked up on its own (numbers
// stored as a type that converts without loss, points of a size left unknown).
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// The same bytes are read in three ways into a Points object. GetStored writes one object into a
// byte buffer and derives two type trees from it, once per program. BM_PlainRead walks the fields
// with no tree, while the two converting benchmarks share ConvertingRead and differ only in the
// tree they pass. Writer, tree builder and both readers go through TransferScriptFields, so the
// field walk is common to all.
constexpr int32_t kElementCount = 4096;
constexpr char kEngineImage[] = "BenchEngine.dll";
constexpr char kGameImage[] = "BenchGame.dll";

class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class Behaviour : public EngineObject
{
};
struct Vector3
{
    float x, y, z;
};
class Points : public Behaviour
{
public:
    Moxtar::Array<int32_t>* ints;
    Moxtar::Array<Vector3>* points;
};

// Namespace-scope constants are initialised in the order they stand, so each parent class is built
// before the class that names it.
const auto s_Object = Moxtar::ClassBuilder<EngineObject>(kEngineImage, "OrvexEngine", "Object");
const auto s_Behaviour =
    Moxtar::ClassBuilder<Behaviour>(kEngineImage, "OrvexEngine", "MoxtarBehaviour").Parent<EngineObject>();
const auto s_Vector3 = Moxtar::ClassBuilder<Vector3>(kEngineImage, "OrvexEngine", "Vector3");
const auto s_Points = Moxtar::ClassBuilder<Points>(kGameImage, "Bench", "Points")
                          .Parent<Behaviour>()
                          .Field("ints", &Points::ints)
                          .Field("points", &Points::points);

void RegisterNoInternalCalls() {}

// The stored object's bytes in one block and its two layouts.
struct Stored
{
    std::vector<uint8_t> bytes;
    TypeTree tree;
    TypeTree oneByOne;
    // Acquired once in GetStored, then passed to the writer, the tree builder and the readers
    // alike.
    MoxtarScriptCache* cache = nullptr;
};

// Runs the same field transfer with a builder in place of a reader or writer, so the layout
// follows the fields the bytes were written from. The enclosing "Base" node of type "Points" is
// the one ConvertingRead enters first.
void BuildTree(ScriptObject* object, MoxtarScriptCache* cache, TypeTree& tree)
{
    TypeTreeBuilder builder(0, tree, object, 0);
    builder.BeginNode("Base", "Points", object, 0);
    TransferScriptFields(builder, object, ScriptObjectClass(object), cache);
    builder.EndNode();
}

const Stored& GetStored()
{
    // The lambda runs on the first call only. Each benchmark calls GetStored before its timed
    // loop, so this setup is not measured.
    static const Stored stored = [] {
        StartTestEnvironment({.registerProgram = &RegisterMoxtarBridge});
        SetInternalCallRegistrationList(&RegisterNoInternalCalls);
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        auto* manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({kEngineImage, "", kGameImage});
        manager->LoadAssemblies();
        CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
        common.object = Moxtar::TypeOf<EngineObject>();
        common.moxtarBehaviour = Moxtar::TypeOf<Behaviour>();
        common.systemObject = Moxtar::TypeOf<System::Object>();
        common.vector3 = Moxtar::TypeOf<Vector3>();

        Stored result;
        result.cache = MoxtarScriptCache::Acquire(Moxtar::TypeOf<Points>(), nullptr);
        auto* source = static_cast<Points*>(ScriptObjectNew(Moxtar::TypeOf<Points>()));
        // Both arrays have the same length, which CountElements relies on.
        source->ints = Moxtar::Array<int32_t>::New(kElementCount);
        source->points = Moxtar::Array<Vector3>::New(kElementCount);
        for (int32_t i = 0; i < kElementCount; ++i)
        {
            (*source->ints)[i] = i;
            (*source->points)[i] = {float(i), 1.0f, 2.0f};
        }
        BlockMemoryCacheWriter cache(kMemTempAlloc);
        BinaryObjectWriter writer(0, cache);
        TransferScriptFields(writer, source, ScriptObjectClass(source), result.cache);
        // The writer is ended before the length is taken, because the buffer is sized and copied
        // by that length.
        writer.End();
        result.bytes.resize(cache.TotalLength());
        MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
        // Joins the writer's blocks into one contiguous buffer, which the benchmarks then present
        // as a single block.
        ReadCacherRange(reader, result.bytes.data(), 0, result.bytes.size());

        BuildTree(source, result.cache, result.tree);
        BuildTree(source, result.cache, result.oneByOne);
        for (size_t i = 0; i < result.oneByOne.NodeCount(); ++i)
        {
            const TypeTreeIterator node(&result.oneByOne, i);
            // Array elements are the nodes named "data". A point's element has children and gets
            // the size -1; its x, y and z keep their sizes, as their names differ. An int element
            // is a leaf and only changes type: the stored values 0 to 4095 mean the same signed or
            // unsigned, so the bytes stay valid.
            if (strcmp(node.Name(), "data") != 0)
                continue;
            if (!node.FirstChild().IsEnd())
                result.oneByOne.GetNode(i).m_ByteSize = -1;
            else if (strcmp(node.Type(), "int") == 0)
                result.oneByOne.SetType(i, "unsigned int");
        }
        return result;
    }();
    return stored;
}

void CountElements(benchmark::State& state)
{
    // Two arrays per iteration: 2 * 4096 = 8192 elements.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kElementCount);
}

void BM_PlainRead(benchmark::State& state)
{
    const Stored& stored = GetStored();
    uint8_t* block = const_cast<uint8_t*>(stored.bytes.data());
    // The block list has one entry, and the block size is one more than the length. Every position
    // up to and including the end thus lies within block 0; with a block size equal to the length,
    // the end would be the start of a block 1 that the list lacks.
    MemoryCacherReadBlocks cacher(&block, stored.bytes.size(), stored.bytes.size() + 1);
    ScriptObject* target = ScriptObjectNew(Moxtar::TypeOf<Points>());
    for (auto _ : state)
    {
        // Built anew in each iteration, so the reader's setup is part of the measured time, as it
        // is in ConvertingRead.
        BinaryObjectReader reader(0, kMemTempAlloc, cacher, 0, stored.bytes.size());
        TransferScriptFields(reader, target, ScriptObjectClass(target), stored.cache);
        reader.End();
    }
    CountElements(state);
}
BENCHMARK(BM_PlainRead);

// The tree must be one of the two in Stored, since it has to describe the bytes read here.
void ConvertingRead(benchmark::State& state, const TypeTree& tree)
{
    const Stored& stored = GetStored();
    uint8_t* block = const_cast<uint8_t*>(stored.bytes.data());
    MemoryCacherReadBlocks cacher(&block, stored.bytes.size(), stored.bytes.size() + 1);
    ScriptObject* target = ScriptObjectNew(Moxtar::TypeOf<Points>());
    for (auto _ : state)
    {
        TypeTreeMatchingReader reader;
        reader.Begin(tree.Root(), 0, stored.bytes.size(), 0, kMemTempAlloc).Begin(cacher, 0, stored.bytes.size());
        TypeConverterFunction converter;
        // Name and type repeat those given in BuildTree. The result is not checked, as both trees
        // have this root.
        reader.BeginField("Base", "Points", &converter, true);
        TransferScriptFields(reader, target, ScriptObjectClass(target), stored.cache);
        reader.EndField();
        reader.End();
    }
    CountElements(state);
}

void BM_ConvertingReadAtComputedPositions(benchmark::State& state)
{
    ConvertingRead(state, GetStored().tree);
}
BENCHMARK(BM_ConvertingReadAtComputedPositions);

void BM_ConvertingReadOneByOne(benchmark::State& state)
{
    ConvertingRead(state, GetStored().oneByOne);
}
BENCHMARK(BM_ConvertingReadOneByOne);
} // namespace

int main(int argc, char** argv)
{
    // Each pair names a benchmark and its baseline, spelled as the registered functions are.
    return RunBenchmarksWithRatios(
        argc, argv, "Time relative to the plain binary read",
        {{"BM_ConvertingReadAtComputedPositions", "BM_PlainRead"}, {"BM_ConvertingReadOneByOne", "BM_PlainRead"}});
}
