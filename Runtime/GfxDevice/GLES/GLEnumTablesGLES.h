#pragma once

#include <cstdint>

// Engine enumerations as GL enums. Values outside a table, and engine values
// that GL cannot express, give the invalid value, which GL rejects with an
// error when it reaches it.
constexpr uint32_t kGLInvalidEnum = 0xBEEFBEEFu;

uint32_t GLCompareFunction(int function);
uint32_t GLStencilOperation(int operation);
uint32_t GLBlendFactor(int factor);
uint32_t GLBlendEquation(int operation);
// Stage indexes 0 vertex, 1 tessellation control, 2 tessellation evaluation,
// 3 geometry, 4 fragment, 5 compute.
uint32_t GLShaderType(int stage);
// The stage of a GL shader type; the invalid value when it is none.
uint32_t ShaderStageForGLType(uint32_t type);
// Topologies 0 triangles, 1 triangle strip, 2 quads (no GL form: the
// invalid value), 3 lines, 4 line strip, 5 points.
uint32_t GLTopology(int topology);
// GLCapabilityGLES index to the GL capability.
uint32_t GLCapability(int capability);

// Buffer target kinds: 0 element array, 1 array, 2 copy write, 3 copy read,
// 4 pixel pack, 5 pixel unpack, 6 dispatch indirect, 7 draw indirect,
// 8 parameter, 9 query, 10 uniform, 11 transform feedback, 12 shader
// storage, 13 atomic counter.
uint32_t GLBufferTarget(int kind);
// Vertex channel formats 0 float, 1 half float, 2 unsigned byte, 3 byte,
// 4 unsigned int; half floats use the extension's enum on ES 2.0 contexts.
uint32_t GLVertexAttributeType(int format, bool openGLES2);
