#pragma once

// The base of the engine API classes that wrap one native record by its
// address.

#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"

namespace OrvexEngine
{
class TrackedNativeReference : public System::Object
{
public:
    // Null stands for a reference to no record: it equals one whose pointer is zero.
    static bool op_Equality(TrackedNativeReference* x, TrackedNativeReference* y);
    static bool op_Inequality(TrackedNativeReference* x, TrackedNativeReference* y) { return !op_Equality(x, y); }
    bool Equals(System::Object* o) override;
    // The low 32 bits of the pointer.
    int32_t GetHashCode() override;

    System::IntPtr m_Ptr;
};
} // namespace OrvexEngine
