// Save files of both saved types read back from the input bytes. The first
// byte picks the type (bit 0: the player data or the messenger state) and
// whether the rest is signed first (bit 1), so that signed inputs pass the
// digest and reach the JSON reader; unsigned ones exercise the digest check
// and the bounds. Whatever the file holds, the reader answers an object or
// null; an object read is written back as JSON.
#include "Fuzz/FuzzSupport.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Data/SaveFile.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string s_Folder;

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
    return u"fuzz-device"_s;
}

template<class T>
void ReadBack(System::String* name)
{
    if (T* object = Game::SaveFile::Read<T>(name))
        Game::GameUtil::ToJson(object);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    Moxtar::InitializeRuntime("Fuzz");
    char folder[] = "/tmp/SaveFileFuzzerXXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    s_Folder = folder;
    std::atexit([] { std::filesystem::remove_all(s_Folder); });
    RegisterInternalCall("OrvexEngine.Application::get_isEditor", reinterpret_cast<const void*>(&IsEditor));
    RegisterInternalCall("OrvexEngine.Application::get_persistentDataPath",
                         reinterpret_cast<const void*>(&PersistentDataPath));
    RegisterInternalCall("OrvexEngine.SystemInfo::get_deviceUniqueIdentifier",
                         reinterpret_cast<const void*>(&DeviceIdentifier));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool messenger = (data[0] & 1) != 0;
    const bool sign = (data[0] & 2) != 0;
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    if (sign)
        content +=
            Moxtar::ToUTF8(Game::SaveFile::ComputeDigest(Moxtar::NewString(content.c_str(), int(content.size()))));
    System::String* name = messenger ? u"messenger"_s : u"player"_s;
    std::ofstream(Moxtar::ToUTF8(Game::SaveFile::GetPath(name, true)), std::ios::binary | std::ios::trunc) << content;
    if (messenger)
        ReadBack<Game::ChatState>(name);
    else
        ReadBack<Game::PlayerData>(name);
    return 0;
}
