/*
 * Checks the map from shader names to shaders: lookup, the table of renamed shaders, which of two
 * shaders with one name wins, and the stored form. A lookup tries the stored names first and then,
 * once, the replacement name from the table. Storage is compared with a separately written layout
 * of reference and name pairs, ordered by reference, followed by a preload flag. Since that order
 * decides which duplicate wins, the tests sort their shaders by instance ID before stating what
 * they expect.
 */
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"

#include <utility>

namespace
{
using Lumacode::ShaderText;

// The two shaders with the lower reference first.
std::pair<Shader&, Shader&> InReferenceOrder(Shader& x, Shader& y)
{
    // Callers build both shaders as arguments of one call, and C++ leaves the order of evaluating
    // arguments open. Sorting by ID makes the result independent of which was created first.
    if (x.GetInstanceID() < y.GetInstanceID())
        return {x, y};
    return {y, x};
}

TEST_F(ShaderAssetTest, ShadersAreFoundByNameOrOnceThroughTheRenameTable)
{
    Shader& legacy = AddNamedShader(ShaderText("Legacy Shaders/Diffuse", RunnableSubShader()));
    Shader& skybox = AddNamedShader(ShaderText("Skybox/6 Sided", RunnableSubShader()));
    struct Case
    {
        const char* name;
        Shader* expected;
    };
    // "Diffuse" is not stored, so it is found through its replacement "Legacy Shaders/Diffuse". "
    // Diffuse" has a table entry of its own, while a trailing space or a lower-case first letter
    // matches nothing. "RenderFX/Skybox" leads to "Skybox/6 Sided".
    const Case cases[] = {
        {"Legacy Shaders/Diffuse", &legacy},
        {"Diffuse", &legacy},
        {" Diffuse", &legacy},
        {"Diffuse ", nullptr},
        {"diffuse", nullptr},
        {"RenderFX/Skybox", &skybox},
        {"RenderFX/Skybox Cubed", nullptr},
        {"Alpha/Diffuse", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapper->FindShader(c.name), c.expected) << c.name;
    EXPECT_EQ(Shader::Find("Diffuse"), &legacy);
}

TEST_F(ShaderAssetTest, RenameTableKeepsLeadingSpacesAndMapsLegacyNames)
{
    // The leading space in " Diffuse (fast)" is part of the key. It and "Diffuse Fast" lead to the
    // same replacement, so several old names may share one new name.
    const std::pair<const char*, const char*> cases[] = {
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };
    for (const auto& [name, replacement] : cases)
    {
        const std::string* renamed = ScriptMapper::GetRenamedShaderName(name);
        ASSERT_NE(renamed, nullptr) << name;
        EXPECT_EQ(*renamed, replacement);
    }
    // A current name is not itself a key, so null means there is no replacement, not that the
    // shader is missing.
    EXPECT_EQ(ScriptMapper::GetRenamedShaderName("Legacy Shaders/Diffuse"), nullptr);
}

TEST_F(ShaderAssetTest, AHiddenBuiltinShaderNeverReplacesAnEarlierOneOfTheSameName)
{
    for (int laterFlags : {61, 0})
    {
        // The flag value goes into the name, giving "Twin61" and "Twin0", so the two rounds do not
        // compete for one name.
        const std::string text = ShaderText("Twin" + std::to_string(laterFlags), RunnableSubShader());
        auto [earlier, later] = InReferenceOrder(AddNamedShader(text), AddNamedShader(text));
        // The flags change after both shaders are in the map, so the lookup has to use them as
        // they stand then. With 61 the earlier shader stays; with 0 the later one replaces it.
        later.SetHideFlags(laterFlags);
        EXPECT_EQ(mapper->FindShader(earlier.GetName()), laterFlags == 61 ? &earlier : &later);
    }
}

TEST_F(ShaderAssetTest, StoredNameWhoseShaderIsGoneFallsThroughToTheRenameTable)
{
    Shader& gone = AddNamedShader(ShaderText("Diffuse", RunnableSubShader()));
    Shader& legacy = AddNamedShader(ShaderText("Legacy Shaders/Diffuse", RunnableSubShader()));
    EXPECT_EQ(mapper->FindShader("Diffuse"), &gone);
    // Deleting the shader does not take its name out through any call here. The lookup must notice
    // that the object is gone and go on to the rename table, not return a dead pointer.
    Destroy(gone);
    EXPECT_EQ(mapper->FindShader("Diffuse"), &legacy);
}

// The stored layout of the name map, written independently of the manager.
struct StoredScriptMapper
{
    // A list of pairs, unlike a map keyed by reference, can hold the same reference twice, which
    // the duplicate test below relies on.
    std::vector<std::pair<PPtr<Shader>, std::string>> shaders;
    bool preload = false;

    static const char* GetTypeString() { return "ScriptMapper"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(shaders, "m_ObjectToName");
        transfer.Transfer(preload, "m_PreloadShaders");
        // The flag takes one byte, and aligning pads it to four.
        transfer.Align();
    }
};

TEST_F(ShaderAssetTest, NameMapIsWrittenInReferenceOrderAndReadBackIntoTheIndex)
{
    auto [first, second] = InReferenceOrder(MakeShader(ShaderText("B", RunnableSubShader())),
                                            MakeShader(ShaderText("A", RunnableSubShader())));
    // The shaders are added in reverse, so equal bytes show that writing sorts by reference and
    // does not follow the order of adding.
    mapper->AddShader(&second, "A");
    mapper->AddShader(&first, "B");
    StoredScriptMapper stored{{{&first, "B"}, {&second, "A"}}, false};
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*mapper);
    EXPECT_EQ(bytes, WriteToBytes(stored));

    ScopedObject<ScriptMapper> read;
    ASSERT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    EXPECT_EQ(read->FindShader("A"), &second);
    EXPECT_EQ(read->FindShader("B"), &first);
}

TEST_F(ShaderAssetTest, ReadKeepsTheFirstNameOfAReferenceAndEveryReferenceOfAName)
{
    auto [a, b] = InReferenceOrder(MakeShader(ShaderText("One", RunnableSubShader())),
                                   MakeShader(ShaderText("Two", RunnableSubShader())));
    // The first shader appears twice, so its second name, "Other", is dropped. "Shared" belongs to
    // both references, both are kept, and the lookup gives the later one.
    StoredScriptMapper stored{{{&a, "Shared"}, {&a, "Other"}, {&b, "Shared"}}, true};
    ScopedObject<ScriptMapper> read;
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    ASSERT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    EXPECT_EQ(read->FindShader("Other"), nullptr);
    EXPECT_EQ(read->FindShader("Shared"), &b) << "the later of two visible shaders";
    EXPECT_TRUE(read->GetPreloadShaders());
}

TEST_F(ShaderAssetTest, ReferenceWalkLeavesTheMapOutUnlessShadersArePreloaded)
{
    // Whether the map is there depends on the flag before the read.
    ScopedObject<ScriptMapper> notPreloading;
    // This is the flag alone: one byte for true and three of padding. The reader's flag was still
    // false when the read began, so no map is expected in front of it.
    const std::vector<uint8_t> flagOnly = {1, 0, 0, 0};
    EXPECT_EQ(ReadObjectFromBytes(flagOnly, *notPreloading, kSerializeReferenceWalk), flagOnly.size());
    EXPECT_TRUE(notPreloading->GetPreloadShaders());

    Shader& shader = MakeShader(ShaderText("Walked", RunnableSubShader()));
    StoredScriptMapper stored{{{&shader, "Walked"}}, true};
    const std::vector<uint8_t> bytes = WriteToBytes(stored);
    ScopedObject<ScriptMapper> preloading;
    // The flag must be set before reading. Otherwise the walk would take the start of the map for
    // the flag.
    preloading->SetPreloadShaders(true);
    ASSERT_EQ(ReadObjectFromBytes(bytes, *preloading, kSerializeReferenceWalk), bytes.size());
    EXPECT_EQ(preloading->FindShader("Walked"), &shader);
}
} // namespace

namespace
{
// The field keys and type names other readers of the global settings file
// match by, in order.
TEST(ScriptMapperTypeTree, FieldsAreDescribedAsStored)
{
    ScopedObject<ScriptMapper> mapper;
    TypeTree tree;
    BuildObjectTypeTree(*mapper, sizeof(ScriptMapper), tree);
    std::string fields;
    // Counting starts at 1 to leave out the root node, which stands for the object itself. Each
    // line then reads as depth, type and name.
    for (size_t i = 1; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        fields += std::to_string(node.Node().m_Depth) + " " + node.Type() + " " + node.Name() + "\n";
    }
    EXPECT_NE(fields.find("1 NameToObjectMap m_Shaders\n"
                          "2 map m_ObjectToName\n"
                          "3 Array Array\n"
                          "4 int size\n"
                          "4 pair data\n"
                          "5 PPtr<Shader> first\n"),
              std::string::npos)
        << fields;
    // The name field is looked for separately because the nodes that describe the inside of the
    // reference come before it.
    EXPECT_NE(fields.find("5 string second\n"), std::string::npos) << fields;
    const size_t preload = fields.find("1 bool m_PreloadShaders\n");
    ASSERT_NE(preload, std::string::npos) << fields;
    EXPECT_GT(preload, fields.find("5 string second\n"));
}
} // namespace
