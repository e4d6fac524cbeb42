#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"

namespace OrvexEngine
{
// A class of the engine assembly that the scripting manager looks up by name
// when scripts start; no script call of the download cache makes one yet.
class CacheIndex : public System::Object
{
};

namespace
{
const auto s_CacheIndex = Moxtar::ClassBuilder<CacheIndex>("OrvexEngine.dll", "OrvexEngine", "CacheIndex");
} // namespace
} // namespace OrvexEngine
