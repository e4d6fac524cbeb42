#pragma once

// The application's folders. The application contents (the bundle) are the
// folder of the running program; the writable folders lie below one sandbox
// root: "Documents", "Library" and "Library/Caches".

#include <string>

// Changes the root of the writable folders; the default is
// $XDG_DATA_HOME/orvex, else $HOME/.local/share/orvex, else "./orvex-sandbox".
void SetSandboxRoot(const std::string& root);
const std::string& GetSandboxRoot();

std::string GetSandboxBundlePath();
// These create their folder when it is missing.
std::string GetSandboxDocumentsPath();
std::string GetSandboxLibraryPath();
std::string GetSandboxCachesPath();
