#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/InstanceID.h"

class Object;

// The cursor shown while no script sets one: a texture, kept by instance ID,
// and the hotspot inside it. The host shows it when it is marked changed.
struct DefaultCursor
{
    InstanceID texture = 0;
    Vector2f hotspot{0.0f, 0.0f};
    bool changed = false;
};

// Null changes nothing.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
const DefaultCursor& GetDefaultCursor();
