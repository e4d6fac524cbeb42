#pragma once

namespace Sample
{
// The assembly of the behaviours that the player's end-to-end tests put in
// data of their own.
inline constexpr const char* kSampleAssemblyName = "Sample.dll";
} // namespace Sample
