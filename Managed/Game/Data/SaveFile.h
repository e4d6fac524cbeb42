#pragma once

// The save files: the JSON text of one object followed by a 32-digit
// hexadecimal digest of the text and a key, so that a file edited by hand or
// copied from another device is refused. They live in a sub-folder of the
// application's persistent data folder.

#include "Managed/Game/Data/GameConstants.h"

namespace Game
{
class SaveFile : public System::Object
{
public:
    // Files above this size are refused unread; objects nest at most
    // Moxtar::kMaxJsonDepth deep and hold at most Moxtar::kMaxJsonObjectMembers.
    static constexpr int64_t kMaxSaveBytes = 1 << 20;
    static constexpr int32_t kDigestLength = 32;

    // Writes the whole file for the object through a temporary file that then
    // replaces it. Errors of the file system raise IOException to the caller.
    template<class T>
    static void Write(System::String* fileName, T* object)
    {
        WriteText(fileName, GameUtil::ToJson(object));
    }
    // The object read from the file; null when the file is missing, too
    // large, unreadable, fails its digest or does not read as a T.
    template<class T>
    static T* Read(System::String* fileName)
    {
        return static_cast<T*>(ReadObject(fileName, Moxtar::TypeOf<T>()));
    }

    static void WriteText(System::String* fileName, System::String* body);
    static System::Object* ReadObject(System::String* fileName, Moxtar::Class* klass);
    // The digest key's fixed part, the run-time data component's setting
    // (empty until one is set): the device's identifier follows it. Never
    // logged.
    static System::String* get_DigestKey();
    static void set_DigestKey(System::String* key);
    // The digest of a body as the file stores it.
    static System::String* ComputeDigest(System::String* body);
    // The path of a save file; the folder is created when asked.
    static System::String* GetPath(System::String* fileName, bool createFolder);
};
} // namespace Game
