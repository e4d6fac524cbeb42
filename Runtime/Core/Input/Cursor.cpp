/*
 * Keeps the single default cursor record; setting a texture marks it changed, and nothing here
 * takes that mark back.
 */
#include "Runtime/Core/Input/Cursor.h"

#include "Runtime/Core/Objects/Object.h"

namespace
{
DefaultCursor gDefaultCursor;
} // namespace

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    if (texture == nullptr)
        return;
    gDefaultCursor.texture = texture->GetInstanceID();
    gDefaultCursor.hotspot = hotspot;
    gDefaultCursor.changed = true;
}

const DefaultCursor& GetDefaultCursor()
{
    return gDefaultCursor;
}
