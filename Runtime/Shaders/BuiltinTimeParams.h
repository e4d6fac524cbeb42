#pragma once

class BuiltinShaderParamValues;

// Refreshes the device's built-in time and colour-space vectors. A negative
// time takes the time manager's time since the last scene load; the deltas
// always come from the time manager (none counts as 0).
void SetBuiltinTimeShaderParams(float time);
// The same with every input given; colorSpace is the active colour space.
void WriteBuiltinTimeShaderParams(BuiltinShaderParamValues& values, float time, float deltaTime, float smoothDeltaTime,
                                  int colorSpace);
