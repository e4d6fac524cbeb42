#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

// Merges vertices with equal positions so that the triangles of a collision
// mesh form a connected surface. positions are compacted in place (kept
// vertices keep the order of their first occurrence), every index is
// rewritten, and remap receives for each input vertex its new index.
// Answers true when at least one vertex was merged; false when all positions
// were distinct (positions and indices unchanged, remap the identity) or when
// the input cannot be welded (more than 65536 vertices, or an index that
// names no vertex; reported, nothing changed).
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<std::uint16_t>& indices,
                  dynamic_array<std::uint16_t>& remap);
