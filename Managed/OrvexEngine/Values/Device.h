#pragma once

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine::iOS
{
class Device : public System::Object
{
public:
    // The device-generation code of the hardware model; 0 when unknown.
    static int32_t get_generation();
};
} // namespace OrvexEngine::iOS
