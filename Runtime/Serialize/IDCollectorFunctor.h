#pragma once

#include "Runtime/Serialize/GenerateIDFunctor.h"

#include <set>

class Object;

// Gathers every object reachable through strong references (kMetaStrongReference),
// depth first; weak references are not followed. Returns every ID unchanged.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<InstanceID>& collected) : m_Collected(&collected) {}

    InstanceID GenerateInstanceID(InstanceID instanceID, uint32_t metaFlags) override;

private:
    std::set<InstanceID>* m_Collected;
};

// Inserts the object and everything it reaches through strong references.
void CollectPPtrs(Object& object, std::set<InstanceID>& collected);
