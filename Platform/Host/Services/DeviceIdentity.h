#pragma once

// The identifiers and system facts the host reads from its platform.

#include <string>

// The device profile's vendor identifier. When the profile has none, the
// identifier kept in the sandbox's "Library" folder, made there once as a
// random UUID on first use; the same text on every later launch.
const std::string& GetVendorIdentifier();

// Marks (or unmarks) the file as excluded from backups by its extended
// attribute; false when the file system refuses.
bool SetFileExcludedFromBackup(const char* path, bool excluded);
// True when the file carries the mark.
bool IsFileExcludedFromBackup(const char* path);

// Online processor cores; 0 when unknown.
int QueryProcessorCount();
// Physical memory in bytes; 0 when unknown.
unsigned long long QueryPhysicalMemoryBytes();
// The processor architecture's name ("x86_64", "aarch64"), empty when unknown.
std::string QueryProcessorArchitecture();
