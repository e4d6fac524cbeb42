#pragma once

#include <cstdint>

namespace motrix
{
// The ID of a name: the CRC-32 (the one of zlib and PNG) of its bytes up to
// the first NUL. A null name, like the empty one, is 0: no name. Parameter,
// state, path and built-in value IDs are all made with it, so an ID computed
// anywhere equals the one computed anywhere else for the same name.
uint32_t HashName(const char* name);
} // namespace motrix
