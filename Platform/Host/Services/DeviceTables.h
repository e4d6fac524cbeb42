#pragma once

// The tables that derive the device generation and screen density from the
// device's hardware model string (the device profile is Platform/Host's).

#include "Platform/Host/HostDevice.h"

#include <cstdint>

// The generation code of a hardware model string; 0 for an unknown family.
int DeviceGenerationFromModel(const char* model);
// Dots per inch of a generation; -1 when the table has no entry.
float ScreenDpiFromGeneration(int generation);
