/*
 * Forwards renderer sorting, GUI hit tests and sorting layer lookups to the engine. Each method
 * body is a single InternalCall that pairs the managed signature, as text, with the matching C++
 * function type; an instance method passes itself as the first argument. The builders at the end
 * register the classes and their parents.
 */
#include "Managed/OrvexEngine/Renderer.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
int32_t Renderer::get_sortingLayerID()
{
    return InternalCall<"OrvexEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*)>()(this);
}

int32_t Renderer::get_sortingOrder()
{
    return InternalCall<"OrvexEngine.Renderer::get_sortingOrder()", int32_t(Renderer*)>()(this);
}

void Renderer::set_sortingOrder(int32_t value)
{
    InternalCall<"OrvexEngine.Renderer::set_sortingOrder(System.Int32)", void(Renderer*, int32_t)>()(this, value);
}

Behaviour* GUILayer::HitTest(Vector3 screenPosition)
{
    // The managed signature takes the vector by reference (the & after its type), so the address
    // of the by-value parameter is passed; it is valid only until this method returns.
    return InternalCall<"OrvexEngine.GUILayer::INTERNAL_CALL_HitTest(OrvexEngine.GUILayer,OrvexEngine.Vector3&)",
                        Behaviour*(GUILayer*, Vector3*)>()(this, &screenPosition);
}

int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    return InternalCall<"OrvexEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t)>()(id);
}

namespace
{
const auto s_Renderer =
    Moxtar::ClassBuilder<Renderer>("OrvexEngine.dll", "OrvexEngine", "Renderer").Parent<Component>();
const auto s_SpriteRenderer =
    Moxtar::ClassBuilder<SpriteRenderer>("OrvexEngine.dll", "OrvexEngine", "SpriteRenderer").Parent<Renderer>();
const auto s_GUILayer =
    Moxtar::ClassBuilder<GUILayer>("OrvexEngine.dll", "OrvexEngine", "GUILayer").Parent<Behaviour>();
const auto s_SortingLayer = Moxtar::ClassBuilder<SortingLayer>("OrvexEngine.dll", "OrvexEngine", "SortingLayer");
} // namespace
} // namespace OrvexEngine
