#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

#include <utility>

class Object;

// (source instance ID, clone instance ID) of every object one clone copied,
// sorted by source ID once the copies exist.
class TempRemapTable
{
public:
    typedef std::pair<InstanceID, InstanceID> Pair;

    TempRemapTable() : m_Pairs(kMemTempAlloc) { m_Pairs.reserve(64); }

    void Add(InstanceID source, InstanceID clone) { m_Pairs.push_back(Pair(source, clone)); }
    void Sort();
    // The clone of a source, or 0 when the source was not copied.
    InstanceID FindClone(InstanceID source) const;

    size_t size() const { return m_Pairs.size(); }
    const Pair* begin() const { return m_Pairs.begin(); }
    const Pair* end() const { return m_Pairs.end(); }

private:
    dynamic_array<Pair> m_Pairs;
};

// Redirects references into the copied set to the copies; every other
// reference (assets, objects elsewhere in the scene) keeps its target.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// A copy of an object named as the source with "(Clone)" appended, awoken as
// if created from code. A game object or a component attached to one is
// copied with its whole game object, every component and every child; the
// result is the copy of the source. Null for null.
Object* CloneObject(Object* source);
// The same, with the copy's root transform placed at a world position and
// rotation.
Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation);

// The two halves of a clone, for callers that work on the copy before it is
// awoken: the copies with their data and references (unnamed, not awoken),
// then their awakening.
Object* CloneObjectImpl(Object* source, TempRemapTable& table);
// InstantiateObject without the awakening: named and placed, not awoken.
Object* InstantiateObjectUnawoken(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                  TempRemapTable& table);
void AwakeAndActivateClonedObjects(const TempRemapTable& table);
