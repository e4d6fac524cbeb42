#pragma once

#include "Platform/Moxtar/Metadata.h"

#include <cstdint>

namespace OrvexEngine
{
// The screen the player shows, from the screen manager.
class Screen : public System::Object
{
public:
    // In pixels.
    static int32_t get_width();
    static int32_t get_height();
    // Dots per inch.
    static float get_dpi();
};
} // namespace OrvexEngine
