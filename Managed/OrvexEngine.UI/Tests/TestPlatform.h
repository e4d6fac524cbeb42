#pragma once

// The platform code the script API reports to the UI library: this
// player's (8, a mobile platform) unless a test switches to another for its
// lifetime.

#include <cstdint>

namespace UITests
{
inline constexpr int32_t kPlayerPlatform = 8;
// A desktop player's code: not mobile, control is the action modifier.
inline constexpr int32_t kDesktopPlatform = 2;

// Registers the test's answer to the platform query in place of the
// player's; the registration program calls it once.
void RegisterTestPlatform();

class ScopedPlatform
{
public:
    explicit ScopedPlatform(int32_t code);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    int32_t m_Saved;
};
} // namespace UITests
