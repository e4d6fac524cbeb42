/*
 * Registers the test script classes with the runtime, so that tests can reach their fields,
 * methods, interfaces and attributes by reflection. The builders are namespace-scope constants and
 * therefore run during static initialization, before a test starts. Names given here are the ones
 * lookups use, and each one is tied to a C++ member or variable by pointer.
 */
#include "Platform/Moxtar/Tests/TestScripts.h"

namespace TestScripts
{
// Counts finalizer runs, and separately those on a thread other than the main one. The counters
// are atomic because the finalizing thread and the testing thread may differ.
void Finalizable::Finalize()
{
    ++s_Finalized;
    if (!Moxtar::IsMainThread())
        ++s_FinalizedOffMainThread;
}

namespace
{
const char* const kImage = "Game.dll";

const auto s_SerializeField = Moxtar::ClassBuilder<SerializeField>(kImage, "Tests", "SerializeField");
const auto s_IWalker = Moxtar::ClassBuilder<IWalker>(kImage, "Tests", "IWalker").Method<&IWalker::Steps>("Steps");
const auto s_Point = Moxtar::ClassBuilder<Point>(kImage, "Tests", "Point").Field("x", &Point::x).Field("y", &Point::y);
const auto s_Segment =
    Moxtar::ClassBuilder<Segment>(kImage, "Tests", "Segment").Field("from", &Segment::from).Field("to", &Segment::to);
const auto s_Mood = Moxtar::ClassBuilder<Mood>(kImage, "Tests", "Mood");
// FieldAttribute names no field; it follows m_Name directly and belongs to that one. Find is
// registered as a generic definition only, with no C++ function behind it.
const auto s_Animal = (Moxtar::ClassBuilder<Animal>(kImage, "Tests", "Animal")
                           .Field("m_Legs", &Animal::m_Legs)
                           .Field("m_Name", &Animal::m_Name, Moxtar::kFieldPrivate)
                           .FieldAttribute<SerializeField>()
                           .Field("m_Speed", &Animal::m_Speed)
                           .Constructor<&Animal::_ctor>()
                           .Method<&Animal::Speak>("Speak")
                           .Method<&Animal::AddLegs>("AddLegs")
                           .Method<&Animal::Twice>("Twice")
                           .Method<&Animal::Join>("Join")
                           .Method<&Animal::Scale>("Scale")
                           .Method<&Animal::Fail>("Fail")
                           .GenericMethodDefinition("Find", 0));
// Speak is registered again for Dog because it overrides Animal's version.
const auto s_Dog = Moxtar::ClassBuilder<Dog>(kImage, "Tests", "Dog")
                       .Parent<Animal>()
                       .Implements<IWalker>()
                       .Attribute<SerializeField>()
                       .Field("m_Friend", &Dog::m_Friend)
                       .Field("m_Position", &Dog::m_Position)
                       .Field("m_Mood", &Dog::m_Mood)
                       .Method<&Dog::Speak>("Speak")
                       .Method<&Dog::Steps>("Steps");
const auto s_EngineObject = Moxtar::ClassBuilder<EngineObject>("OrvexEngine.dll", "OrvexEngine", "Object")
                                .Field("m_InstanceID", &EngineObject::m_InstanceID, Moxtar::kFieldPrivate)
                                .Field("m_CachedPtr", &EngineObject::m_CachedPtr, Moxtar::kFieldPrivate);
const auto s_Finalizable = Moxtar::ClassBuilder<Finalizable>(kImage, "Tests", "Finalizable");
// The static is a namespace-scope variable, not a member of Node, so its address is registered for
// the collector to find.
const auto s_Node = Moxtar::ClassBuilder<Node>(kImage, "Tests", "Node")
                        .Field("m_Next", &Node::m_Next)
                        .Field("m_Value", &Node::m_Value)
                        .StaticField("s_StaticRoot", &s_StaticRoot);
} // namespace
} // namespace TestScripts
