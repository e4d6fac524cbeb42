#pragma once

#include "Runtime/Core/Math/GammaConversion.h"

// Linear colour space is active colour space 1.
bool IsLinearColorSpaceActive();
