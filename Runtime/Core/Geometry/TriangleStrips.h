#pragma once

#include <cstdint>

// The number of non-degenerate triangles of a strip of 16-bit indices: the
// positions i < count - 2 whose indices i, i + 1 and i + 2 all differ.
int CountStripTriangles(const std::uint16_t* indices, int count);

// Writes the non-degenerate triangles of the strip as a list, three indices
// each, flipping every odd triangle so that all keep the winding of the
// first. out must hold 3 * CountStripTriangles(indices, count) indices.
void StripToTriangles(const std::uint16_t* indices, int count, std::uint16_t* out);
