/*
 * Registers the serialization callback interface and its two methods under their managed names.
 */
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"

#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine
{
namespace
{
// Both methods are pure virtual, so a call through these member pointers reaches the implementing
// class's override.
const auto s_ISerializationCallbackReceiver =
    Moxtar::ClassBuilder<ISerializationCallbackReceiver>("OrvexEngine.dll", "OrvexEngine",
                                                         "ISerializationCallbackReceiver")
        .Method<&ISerializationCallbackReceiver::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&ISerializationCallbackReceiver::OnAfterDeserialize>("OnAfterDeserialize");
} // namespace
} // namespace OrvexEngine
