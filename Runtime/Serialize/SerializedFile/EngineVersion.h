#pragma once

// The engine's release: major.minor.fix, the release letter, then the build
// number. Serialized files without type trees must carry exactly this string.
inline constexpr const char* kEngineVersion = "1.0.0f1";
