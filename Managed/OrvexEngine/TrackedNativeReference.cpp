/*
 * Compares wrappers of native records by address, so two separate wrappers of one record are equal
 * and share a hash code.
 */
#include "Managed/OrvexEngine/TrackedNativeReference.h"

namespace OrvexEngine
{
bool TrackedNativeReference::op_Equality(TrackedNativeReference* x, TrackedNativeReference* y)
{
    if (x == nullptr && y == nullptr)
        return true;
    // At most one side is null from here on, so the other can be read.
    if (y == nullptr)
        return x->m_Ptr.m_Value == 0;
    if (x == nullptr)
        return y->m_Ptr.m_Value == 0;
    return x->m_Ptr.m_Value == y->m_Ptr.m_Value;
}

bool TrackedNativeReference::Equals(System::Object* o)
{
    return op_Equality(Moxtar::As<TrackedNativeReference>(o), this);
}

int32_t TrackedNativeReference::GetHashCode()
{
    // Different addresses may collide: 0x100000010 and 0x10 both give 16.
    return static_cast<int32_t>(static_cast<uint64_t>(m_Ptr.m_Value));
}

namespace
{
const auto s_TrackedNativeReference =
    Moxtar::ClassBuilder<TrackedNativeReference>("OrvexEngine.dll", "OrvexEngine", "TrackedNativeReference")
        .Field("m_Ptr", &TrackedNativeReference::m_Ptr, Moxtar::kFieldFamily);
} // namespace
} // namespace OrvexEngine
