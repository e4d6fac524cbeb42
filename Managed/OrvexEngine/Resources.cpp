#include "Managed/OrvexEngine/Resources.h"

#include "Managed/OrvexEngine/InternalCall.h"

namespace OrvexEngine
{
OrvexEngine::Object* Resources::Load(System::String* path, System::Type* systemTypeInstance)
{
    return InternalCall<"OrvexEngine.Resources::Load(System.String,System.Type)",
                        OrvexEngine::Object*(System::String*, System::Type*)>()(path, systemTypeInstance);
}

namespace
{
const auto s_Resources = Moxtar::ClassBuilder<Resources>("OrvexEngine.dll", "OrvexEngine", "Resources");
} // namespace
} // namespace OrvexEngine
