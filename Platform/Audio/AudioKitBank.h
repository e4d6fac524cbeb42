#pragma once

// Our bank container (sound type 8): a table of PCM sub-sounds, all numbers
// little-endian. The header (16 bytes) holds the magic "OVXB", the version,
// the sub-sound count and a reserved 0; each entry (32 bytes) holds the
// format (1 to 5), channels, frequency, frame count, loop start and loop end
// (frames; an end of 0 loops the whole sub-sound), and the offset from the
// bank's start and byte size of the sub-sound's samples. The writer is in
// Tools/AudioBank; docs/ARCHITECTURE.md shows the layout.

#include <cstddef>
#include <cstdint>

namespace AudioKitBank
{
constexpr char kMagic[4] = {'O', 'V', 'X', 'B'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 32;
} // namespace AudioKitBank
