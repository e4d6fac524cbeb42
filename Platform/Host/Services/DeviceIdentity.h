#pragma once

// The identifiers and system facts the host reads from its platform.

#include <cstdint>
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

// The six bytes of the named network interface's link-level (hardware)
// address; false when there is no such interface or its address is not six
// bytes long.
bool QueryHardwareAddress(const char* interfaceName, uint8_t address[6]);

// Online processor cores; 0 when unknown.
int QueryProcessorCount();
// Physical memory in bytes; 0 when unknown.
unsigned long long QueryPhysicalMemoryBytes();
// The processor architecture's name ("x86_64", "aarch64"), empty when unknown.
std::string QueryProcessorArchitecture();
