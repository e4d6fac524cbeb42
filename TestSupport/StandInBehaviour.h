#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Objects/ClassList.h"

// A stand-in with a factory for a behaviour class of a later layer, under its
// listed ID and name, so that tests can put one on a game object.
template<int ID>
class StandInBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = ID;
    static constexpr int kBaseClassID = ListedClass(ID).baseClassID;
    static constexpr const char* kClassName = ListedClass(ID).name;
    static constexpr bool kIsAbstract = false;

    explicit StandInBehaviour(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
