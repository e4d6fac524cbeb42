#pragma once

#include "Platform/Moxtar/String.h"

namespace OrvexEngine
{
// Facts about the device the game runs on.
class SystemInfo : public System::Object
{
public:
    // A text that identifies the device and stays the same between runs.
    static System::String* get_deviceUniqueIdentifier();
};
} // namespace OrvexEngine
