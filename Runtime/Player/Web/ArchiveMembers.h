#pragma once

#include <string>
#include <string_view>

// Whether an archive member is opened as a serialized file: no extension,
// "assets" or "sharedAssets".
bool IsSerializedFileExtension(std::string_view fileName);

// Makes an archive member that lies at location reachable under its archive
// path ("archive:/..."): a serialized file through the persistent manager,
// which then opens the location for that name, any other file through the
// archive file system. A later registration of the same path replaces the
// archive file system's target; the persistent manager keeps its first.
void RegisterArchiveMember(const std::string& archivePath, const std::string& location);
