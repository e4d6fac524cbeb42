/*
 * Stores an object as JSON text with a digest at its end, and reads it back only when the digest
 * still fits. WriteText and ReadObject take the path from GetPath and the digest from
 * ComputeDigest, so a change to either affects both sides. The digest key is shared by all files
 * and must be the same at reading as it was at writing, so it has to be set before the first load.
 */
#include "Managed/Game/Data/SaveFile.h"

#include "Managed/Game/Misc/DigestHelper.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/SystemInfo.h"
#include "Platform/Moxtar/Encoding.h"
#include "Platform/Moxtar/IO.h"
#include "Platform/Moxtar/Json.h"

namespace Game
{
namespace
{
using namespace System::IO;

// The base folder inside the development editor; the player has none.
constexpr const char16_t* kEditorSaveFolder = u"EditorSaves";
constexpr const char16_t* kSaveFolderName = u"Saves";
constexpr const char16_t* kSaveSuffix = u".sav";
constexpr const char16_t* kTemporarySuffix = u".tmp";

System::String* s_DigestKey = nullptr;

System::String* BaseFolder()
{
    if (OrvexEngine::Application::get_isEditor())
        return Moxtar::NewString(kEditorSaveFolder);
    System::String* base = OrvexEngine::Application::get_persistentDataPath();
    // Without a persistent folder a relative path would put the saves in
    // whatever folder the process runs in.
    if (System::String::IsNullOrEmpty(base))
        Moxtar::Throw<IOException>(u"The application has no persistent data folder."_s);
    return base;
}
} // namespace

System::String* SaveFile::get_DigestKey()
{
    // The key is the game's data (the run-time data component's setting),
    // never text built into the program.
    return s_DigestKey != nullptr ? s_DigestKey : u""_s;
}

void SaveFile::set_DigestKey(System::String* key)
{
    s_DigestKey = key;
}

System::String* SaveFile::ComputeDigest(System::String* body)
{
    // A change of the fixed part or of the device's identifier changes the key, and files written
    // before it are then refused.
    return DigestHelper::KeyedHexDigest(
        body, System::String::Concat(get_DigestKey(), OrvexEngine::SystemInfo::get_deviceUniqueIdentifier()));
}

System::String* SaveFile::GetPath(System::String* fileName, bool createFolder)
{
    System::String* folder = Path::Combine(BaseFolder(), Moxtar::NewString(kSaveFolderName));
    if (createFolder && !Directory::Exists(folder))
        Directory::CreateDirectory(folder);
    // The name player gives Saves/player.sav below the base folder.
    return System::String::Concat(Path::Combine(folder, fileName), Moxtar::NewString(kSaveSuffix));
}

void SaveFile::WriteText(System::String* fileName, System::String* body)
{
    System::String* path = GetPath(fileName, true);
    System::String* temporary = System::String::Concat(path, Moxtar::NewString(kTemporarySuffix));
    File::WriteAllBytes(
        temporary, System::Text::Encoding::get_UTF8()->GetBytes(System::String::Concat(body, ComputeDigest(body))));
    // The complete temporary file takes the old one's place in one step, so a write that fails
    // earlier leaves the former save as it was.
    File::Move(temporary, path, true);
}

System::Object* SaveFile::ReadObject(System::String* fileName, Moxtar::Class* klass)
{
    try
    {
        System::String* path = GetPath(fileName, false);
        // The size is tested before the read, so an oversized file is not brought into memory.
        if (!File::Exists(path) || Moxtar::New<FileInfo>(path)->get_Length() > kMaxSaveBytes)
            return nullptr;
        System::String* text = System::Text::Encoding::get_UTF8()->GetString(File::ReadAllBytes(path));
        // A text of 100 characters splits into a body of 68 and a digest of 32. A text shorter
        // than the digest gives a negative length, which Substring refuses with an exception, and
        // the catch below turns that into null.
        const int32_t bodyLength = text->get_Length() - kDigestLength;
        System::String* body = text->Substring(0, bodyLength);
        if (!System::String::Equals(text->Substring(bodyLength), ComputeDigest(body)))
            return nullptr;
        return Moxtar::FromJson(body, klass);
    }
    catch (const Moxtar::ManagedException&)
    {
        return nullptr;
    }
}

namespace
{
const auto s_SaveFile = Moxtar::ClassBuilder<SaveFile>(kGameAssemblyName, "", "SaveFile");
} // namespace
} // namespace Game
