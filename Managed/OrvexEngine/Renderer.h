#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Vector.h"

#include <cstdint>

namespace OrvexEngine
{
// Where a renderer draws among the others: its sorting layer and its order
// within the layer.
class Renderer : public Component
{
public:
    int32_t get_sortingLayerID();
    // Stored in 16 bits: values outside -32768 to 32767 wrap.
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
};

class SpriteRenderer : public Renderer
{
};

// The legacy GUI elements a camera draws, hit-tested at screen points.
class GUILayer : public Behaviour
{
public:
    // The element under the point (x and y; z is ignored), or null.
    Behaviour* HitTest(Vector3 screenPosition);
};

// The sorting layers of the tag manager.
class SortingLayer : public System::Object
{
public:
    // The layer's position relative to the default layer; 0 for ID 0 and
    // for an unknown ID.
    static int32_t GetLayerValueFromID(int32_t id);
};
} // namespace OrvexEngine
