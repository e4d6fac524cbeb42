#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"

namespace OrvexEngine
{
// The attribute that marks an assembly as an editor assembly. The scripting
// manager looks it up by name when scripts start; the player's assemblies
// never carry it.
class AssemblyIsEditorAssembly : public System::Attribute
{
};

namespace
{
const auto s_AssemblyIsEditorAssembly =
    Moxtar::ClassBuilder<AssemblyIsEditorAssembly>("OrvexEngine.dll", "OrvexEngine", "AssemblyIsEditorAssembly")
        .Parent<System::Attribute>();
} // namespace
} // namespace OrvexEngine
