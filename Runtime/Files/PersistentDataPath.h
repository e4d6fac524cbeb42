#pragma once

#include <string>

// Where the host reports the application's documents folder; empty when it has none.
typedef std::string (*DocumentsFolderProvider)();
// The host layer installs its provider when it initialises; until then there is no folder.
void SetDocumentsFolderProvider(DocumentsFolderProvider provider);

// Where the host reports the application's user library folder; empty when it has none.
typedef std::string (*LibraryFolderProvider)();
void SetLibraryFolderProvider(LibraryFolderProvider provider);
// The library folder the host reports; empty before it installs its provider.
std::string GetUserLibraryFolder();

// The folder where the game keeps data across launches, created when missing;
// empty when the host reports none or it cannot be created.
std::string GetPersistentDataPath();

// Makes sure the folder exists, creating missing parent folders first; false
// when it does not exist afterwards.
bool CreateDirectoryRecursive(const std::string& path);
