// Fields per second of reading 4,096 records of eight primitive fields each
// through the type-tree matching reader, against the plain binary reader of
// the same bytes: with a stored tree equal to the declared one, and with a
// stored tree whose integer fields must be converted ("int" read as "float"),
// and with the equal tree but the record's size unknown, so that every record
// is found on its own instead of at its computed position.
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kRecordCount = 4096;
constexpr int kFieldsPerRecord = 8;

// Value is float today; the converted layout stored it as int.
template<class Value>
struct Record
{
    Value a{}, b{}, c{}, d{};
    int32_t e = 0, f = 0, g = 0, h = 0;
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
        transfer.Transfer(e, "e");
        transfer.Transfer(f, "f");
        transfer.Transfer(g, "g");
        transfer.Transfer(h, "h");
    }
};

template<class Value>
struct Records
{
    std::vector<Record<Value>> m_Records;
    static const char* GetTypeString() { return "Records"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Records, "m_Records");
    }
};

// The stored bytes and layout of one form, in one block.
struct Stored
{
    std::vector<uint8_t> bytes;
    TypeTree tree;
};

template<class Value>
const Stored& StoredForm()
{
    static const Stored stored = [] {
        Records<Value> records;
        records.m_Records.resize(kRecordCount);
        for (size_t i = 0; i < kRecordCount; ++i)
            records.m_Records[i].a = Value(i);
        Stored result;
        BlockMemoryCacheWriter cache(kMemTempAlloc);
        BinaryObjectWriter writer(0, cache);
        records.Serialize(writer);
        writer.End();
        result.bytes.resize(cache.TotalLength());
        MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
        ReadCacherRange(reader, result.bytes.data(), 0, result.bytes.size());
        TypeTreeBuilder builder(0, result.tree, &records, sizeof(records));
        builder.BeginNode("Base", Records<Value>::GetTypeString(), &records, 0);
        records.Serialize(builder);
        builder.EndNode();
        return result;
    }();
    return stored;
}

const Stored& WalkedForm()
{
    static const Stored walked = [] {
        Stored result = StoredForm<float>();
        for (size_t i = 0; i < result.tree.NodeCount(); ++i)
        {
            if (strcmp(result.tree.GetString(result.tree.GetNode(i).m_Type), "Record") == 0)
                result.tree.GetNode(i).m_ByteSize = -1;
        }
        return result;
    }();
    return walked;
}

void Prepare()
{
    static const bool prepared = [] {
        StartTestEnvironment({});
        return true;
    }();
    (void)prepared;
}

void CountFields(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordCount) * kFieldsPerRecord);
}

void BM_BinaryReader(benchmark::State& state)
{
    Prepare();
    const Stored& stored = StoredForm<float>();
    uint8_t* block = const_cast<uint8_t*>(stored.bytes.data());
    MemoryCacherReadBlocks cacher(&block, stored.bytes.size(), stored.bytes.size() + 1);
    for (auto _ : state)
    {
        Records<float> records;
        BinaryObjectReader reader(0, kMemTempAlloc, cacher, 0, stored.bytes.size());
        records.Serialize(reader);
        reader.End();
        benchmark::DoNotOptimize(records.m_Records.data());
    }
    CountFields(state);
}
BENCHMARK(BM_BinaryReader);

void BM_MatchingReader(benchmark::State& state, const Stored& (*form)())
{
    Prepare();
    const Stored& stored = form();
    uint8_t* block = const_cast<uint8_t*>(stored.bytes.data());
    MemoryCacherReadBlocks cacher(&block, stored.bytes.size(), stored.bytes.size() + 1);
    for (auto _ : state)
    {
        Records<float> records;
        TypeTreeMatchingReader reader;
        reader.Begin(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemTempAlloc)
            .Begin(cacher, 0, stored.bytes.size());
        reader.ReadObject(records, Records<float>::GetTypeString());
        reader.End();
        benchmark::DoNotOptimize(records.m_Records.data());
    }
    CountFields(state);
}
BENCHMARK_CAPTURE(BM_MatchingReader, EqualTree, &StoredForm<float>);
BENCHMARK_CAPTURE(BM_MatchingReader, ConvertedTree, &StoredForm<int32_t>);
BENCHMARK_CAPTURE(BM_MatchingReader, WalkedElements, &WalkedForm);
} // namespace
