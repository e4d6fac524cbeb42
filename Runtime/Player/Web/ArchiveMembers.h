#pragma once

#include <string>
#include <string_view>

// Where the files of an archive read from sourceName live: "archive:/" + the folder name.
std::string GetArchiveRootPath(std::string_view sourceName);
// The archive's folder: the source name itself for custom bundles, its
// file name without extension for built players, otherwise empty.
std::string GetArchiveFolderName(std::string_view sourceName);

// Whether an archive member is opened as a serialized file: no extension,
// "assets" or "sharedAssets".
bool IsSerializedFileExtension(std::string_view fileName);

// Makes an archive member that lies at location reachable under its archive
// path ("archive:/..."): a serialized file through the persistent manager,
// which then opens the location for that name, any other file through the
// archive file system. A later registration of the same path replaces the
// archive file system's target; the persistent manager keeps its first.
void RegisterArchiveMember(const std::string& archivePath, const std::string& location);
