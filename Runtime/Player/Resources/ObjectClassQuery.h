#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

// The class of the object behind an ID without loading it: the live object's
// class, else the class its serialized file records for it; -1 when neither
// is known.
int ObjectClassID(InstanceID instanceID);
