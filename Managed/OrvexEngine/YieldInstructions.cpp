/*
 * Releases a coroutine's native side when its handle is finalized, and registers the yield classes
 * with Moxtar. YieldClass gives each wait class and Coroutine the parent YieldInstruction, which
 * is registered on its own.
 */
#include "Managed/OrvexEngine/YieldInstructions.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
void Coroutine::ReleaseCoroutine()
{
    InternalCall<"OrvexEngine.Coroutine::ReleaseCoroutine()", void(Coroutine*)>()(this);
}

// The base finalization runs whether or not the release raised; an exception
// of the release is raised again after it.
void Coroutine::Finalize()
{
    try
    {
        ReleaseCoroutine();
    }
    catch (...)
    {
        YieldInstruction::Finalize();
        throw;
    }
    // Stays outside the try block: inside it, an exception from the base finalization would reach
    // the handler and run that finalization a second time.
    YieldInstruction::Finalize();
}

namespace
{
template<class T>
Moxtar::ClassBuilder<T> YieldClass(const char* name)
{
    return std::move(
        Moxtar::ClassBuilder<T>("OrvexEngine.dll", "OrvexEngine", name).template Parent<YieldInstruction>());
}

const auto s_YieldInstruction =
    Moxtar::ClassBuilder<YieldInstruction>("OrvexEngine.dll", "OrvexEngine", "YieldInstruction");
// Adds its field and constructor because this wait carries a duration.
const auto s_WaitForSeconds = YieldClass<WaitForSeconds>("WaitForSeconds")
                                  .Field("seconds", &WaitForSeconds::seconds)
                                  .Constructor<&WaitForSeconds::_ctor>();
const auto s_WaitForFixedUpdate = YieldClass<WaitForFixedUpdate>("WaitForFixedUpdate");
const auto s_WaitForEndOfFrame = YieldClass<WaitForEndOfFrame>("WaitForEndOfFrame");
const auto s_Coroutine = YieldClass<Coroutine>("Coroutine");
} // namespace
} // namespace OrvexEngine
