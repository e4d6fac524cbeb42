#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/Tests/ScriptFieldTestScripts.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace FieldScripts
{
namespace
{
using Moxtar::NewString;

typedef std::vector<uint8_t> Bytes;

// An engine value holding a script object: its own field, then the script fields.
struct ScriptHolder
{
    int32_t m_Native = 0;
    ScriptObject* m_Script = nullptr;

    static const char* GetTypeString() { return "ScriptHolder"; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Native, "m_Native");
        TransferScriptFields(transfer, m_Script, ScriptObjectClass(m_Script), nullptr);
    }
};

// One line per node below the holder's own: depth, type, name, byte size, meta flags, array flag.
std::string Dump(const TypeTree& tree, size_t first = 2)
{
    std::string text;
    for (size_t i = first; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        char line[160];
        std::snprintf(line, sizeof(line), "%d %s %s %d 0x%x%s\n", node.Node().m_Depth, node.Type(), node.Name(),
                      node.Node().m_ByteSize, node.Node().m_MetaFlag, node.Node().m_IsArray ? " array" : "");
        text += line;
    }
    return text;
}

TEST_F(ScriptFieldTest, TypeTreeNodesCarryTheFieldFlagsAndTheAlignmentMarks)
{
    ScriptHolder holder{0, New<Narrow>()};
    TypeTree tree;
    BuildTypeTree(holder, tree);
    EXPECT_EQ(Dump(tree), "1 UInt8 b 1 0x4900\n"
                          "1 UInt16 c 2 0x2004800\n"
                          "1 int i 4 0x800\n"
                          "1 vector bytes -1 0xc800\n"
                          "2 Array Array -1 0x4800 array\n"
                          "3 int size 4 0x800\n"
                          "3 UInt8 data 1 0x800\n"
                          "1 vector ints -1 0x800\n"
                          "2 Array Array -1 0x800 array\n"
                          "3 int size 4 0x800\n"
                          "3 int data 4 0x800\n"
                          "1 Inner inners -1 0x8800\n"
                          "2 Array Array -1 0x8800 array\n"
                          "3 int size 4 0x800\n"
                          "3 Generic Moxtar data -1 0x8800\n"
                          "4 int value 4 0x800\n"
                          "4 string label -1 0x8800\n"
                          "5 Array Array -1 0x4801 array\n"
                          "6 int size 4 0x801\n"
                          "6 char data 1 0x801\n"
                          "1 Vector3f v3 12 0x200800\n"
                          "2 float x 4 0x200800\n"
                          "2 float y 4 0x200800\n"
                          "2 float z 4 0x200800\n"
                          "1 PPtr<$Texture> texture 12 0x800\n"
                          "2 int m_FileID 4 0x801\n"
                          "2 SInt64 m_PathID 8 0x801\n");
}
} // namespace
} // namespace FieldScripts
