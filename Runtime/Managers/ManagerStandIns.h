#pragma once

#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Serialize/SerializeMacros.h"

// Managers whose subsystems are not built yet. Each has its real name, class
// ID and base so that the main data file and scenes load with them in their
// manager-context slots; the subsystem that owns one gives it its settings
// and replaces it here. Further arguments are members that a stand-in needs
// before its subsystem exists.
#define DECLARE_MANAGER_STAND_IN(Class, Base, ...)                                                                     \
    class Class : public Base                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        DECLARE_CLASS_CONSTANTS(Class)                                                                                 \
        static_assert(kBaseClassID == Base::kClassID);                                                                 \
                                                                                                                       \
        explicit Class(MemoryLabel label) : Base(label) {}                                                             \
        DECLARE_OBJECT_SERIALIZE()                                                                                     \
        int GetClassID() const override { return kClassID; }                                                           \
        __VA_ARGS__                                                                                                    \
    };

// One per player, read from the main data file.
DECLARE_MANAGER_STAND_IN(MasterServerInterface, GlobalGameManager)

#undef DECLARE_MANAGER_STAND_IN
