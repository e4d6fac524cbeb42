// Saving the player data as every rule of the game model does, against
// writing the same number of bytes to a temporary file and renaming it over
// the save: the JSON text, its digest and the file work of one save.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Data/SaveFile.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Runs the game's real save path outside the game by answering the few engine calls the model
// needs from the globals below. StartModel fills those globals, registers the answering functions
// and loads the tables, once for both benchmarks. SavePlayerData times the model's own save, and
// RawWriteAndRename times the bare file work for a file of the same size. Both write under one
// temporary folder, which main removes after the run.
std::string s_Folder;
std::string s_Tables;
std::string s_ExtraTables;
// TextOf recognises the main tables by comparing against this pointer; every other asset gets the
// messenger tables.
OrvexEngine::TextAsset* s_TablesAsset;

bool IsEditor()
{
    return false;
}

System::String* PersistentDataPath()
{
    return Moxtar::NewString(s_Folder.c_str());
}

System::String* DeviceIdentifier()
{
    return u"benchmark-device"_s;
}

// The text assets stand for themselves: the tables, or the messenger tables.
System::String* TextOf(OrvexEngine::TextAsset* asset)
{
    return Moxtar::NewString(asset == s_TablesAsset ? s_Tables.c_str() : s_ExtraTables.c_str());
}

std::string ReadText(const char* fileName)
{
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened yields an empty
    // string, not an error.
    std::ifstream stream(std::string(ORVEX_GAME_TABLES_FOLDER "/").append(fileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The model started on the authored tables, as the game starts it.
void StartModel()
{
    static bool started = [] {
        StartTestEnvironment({});
        Moxtar::InitializeRuntime("Save benchmarks");
        // mkdtemp replaces the trailing X characters in place, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/SaveFileBenchmarksXXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        s_Folder = folder;
        s_Tables = ReadText("GameTables.json");
        s_ExtraTables = ReadText("MessengerTables.json");
        // The cast drops the function's type, so each registered function must keep the signature
        // that callers of that name expect.
        RegisterInternalCall("OrvexEngine.Application::get_isEditor", reinterpret_cast<const void*>(&IsEditor));
        RegisterInternalCall("OrvexEngine.Application::get_persistentDataPath",
                             reinterpret_cast<const void*>(&PersistentDataPath));
        RegisterInternalCall("OrvexEngine.SystemInfo::get_deviceUniqueIdentifier",
                             reinterpret_cast<const void*>(&DeviceIdentifier));
        RegisterInternalCall("OrvexEngine.TextAsset::get_text", reinterpret_cast<const void*>(&TextOf));
        auto* component = Moxtar::New<Game::RuntimeData>();
        // Sets the global in the same statement, so TextOf can already tell the two assets apart
        // when InitTables runs.
        component->tablesText = s_TablesAsset = Moxtar::New<OrvexEngine::TextAsset>();
        component->extraTablesText = Moxtar::New<OrvexEngine::TextAsset>();
        Game::RuntimeData::InitTables(component);
        return true;
    }();
    (void)started;
}

void SavePlayerData(benchmark::State& state)
{
    StartModel();
    for (auto _ : state)
        Game::RuntimeData::SavePlayerData();
    // The size is read after the loop, when at least one save has written the file, and stands for
    // every iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(s_Folder + "/Saves/player.sav")));
}
BENCHMARK(SavePlayerData);

void RawWriteAndRename(benchmark::State& state)
{
    StartModel();
    // An untimed save creates the Saves folder and the file whose size is copied, so this
    // benchmark also works when it is run alone.
    Game::RuntimeData::SavePlayerData();
    const std::string path = s_Folder + "/Saves/raw.sav";
    const std::string temporary = path + ".tmp";
    const std::string bytes(std::filesystem::file_size(s_Folder + "/Saves/player.sav"), 'x');
    for (auto _ : state)
    {
        FILE* file = std::fopen(temporary.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        // From the second iteration on, the rename replaces the file left by the one before.
        std::rename(temporary.c_str(), path.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(RawWriteAndRename);
} // namespace

int main(int argc, char** argv)
{
    // The result is kept so that the folder can be removed after the last benchmark and before the
    // program returns.
    const int result = RunBenchmarksWithRatios(argc, argv, "Time relative to a raw write and rename",
                                               {{"SavePlayerData", "RawWriteAndRename"}});
    std::filesystem::remove_all(s_Folder);
    return result;
}
