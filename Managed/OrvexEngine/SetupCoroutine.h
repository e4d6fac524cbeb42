#pragma once

// Runs a script method chosen by text: the engine calls these by name when
// it cannot pass an argument to a message itself.

#include "Platform/Moxtar/String.h"

namespace OrvexEngine
{
class SetupCoroutine : public System::Object
{
public:
    // The named instance method of the target's class (public or not) that
    // takes the argument, or no argument when it is null; its result. The
    // runtime's errors and the method's exceptions propagate.
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable);
    // The same with the class's static methods.
    static System::Object* InvokeStatic(System::Type* klass, System::String* name, System::Object* variable);
};
} // namespace OrvexEngine
