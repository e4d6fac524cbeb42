#pragma once

// The value records that the core API passes to its natives by address.
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Managed/OrvexEngine/Values/Vector.h"
