#pragma once

#include <string>

class Mesh;

// A mesh described in text, as Data/**/<name>.mesh holds it: one entry per
// line, '#' starting a comment.
//   vertex <x> <y> <z>               a vertex, in index order (at least one)
//   normal <x> <y> <z>               the normal of the vertex before it; every
//                                    vertex has one or none does
//   triangle <a> <b> <c>             three vertex indices (at least one)
// The mesh keeps its vertices readable, so that what emits from it (a
// particle shape) can read them in the player. False, with
// "line <n>: <problem>", when the text is not understood.
bool BuildMeshFromText(const std::string& text, Mesh& mesh, std::string& error);
