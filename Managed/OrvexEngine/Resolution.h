#pragma once

// A screen mode as the engine hands it to scripts.

#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace OrvexEngine
{
struct Resolution
{
    int32_t get_width() const { return m_Width; }
    void set_width(int32_t value) { m_Width = value; }
    int32_t get_height() const { return m_Height; }
    void set_height(int32_t value) { m_Height = value; }
    int32_t get_refreshRate() const { return m_RefreshRate; }
    void set_refreshRate(int32_t value) { m_RefreshRate = value; }
    // "width x height @ refreshRateHz".
    System::String* ToString() const;

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RefreshRate;
};
} // namespace OrvexEngine
