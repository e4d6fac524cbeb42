// Feeds arbitrary bytes to the stored type-tree reader (blob and legacy forms)
// and walks whatever it accepts.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Touches every node's names and neighbours so that a bad tree shows up here.
size_t Walk(const TypeTree& tree)
{
    size_t total = 0;
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        total += strlen(node.Name()) + strlen(node.Type());
        total += node.FirstChild().IsEnd() + node.NextSibling().IsEnd() + node.Parent().IsEnd();
    }
    return total + TypeTreesEqual(tree.Root(), tree.Root());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the file version (blob or one of the legacy layouts) and the byte order.
    const int fileVersion = 1 + (data[0] & 0x0F);
    const bool swapped = (data[0] & 0x10) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree;
    if (tree.Read(cursor, end, fileVersion, swapped))
    {
        if (cursor < data + 1 || cursor > end)
            __builtin_trap();
        Walk(tree);
    }
    return 0;
}
