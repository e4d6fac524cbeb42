/*
 * Draws sprites through a capturing device and checks the vertices, indices, property blocks,
 * fences and warnings that result, first for single renders and then for batches. The drawing
 * tests create the device before the scene, because textures and draws go to whichever device is
 * installed. The last two tests cover class-wide setup: the default material fetched when graphics
 * come up, and the binding that lets animation switch the sprite. Both pair InitializeClass with
 * CleanupClass, since the setup reaches beyond a single renderer.
 */
#include "Runtime/Camera/Sprites/SpriteBatching.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Camera/Sprites/Tests/SpriteDrawTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/FakeAnimationModule.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Neither mask asks for colour, yet the vertices carry it: the tint is written whatever the pass
// wants.
constexpr uint32_t kPositionAndUV = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
constexpr uint32_t kWithNormals = kPositionAndUV | 1u << kShaderChannelNormal;
// The whole text is given to LogCapture::Count, so it has to change along with the renderer's
// message.
constexpr const char* kExtraMaterialWarning =
    "SpriteRenderer has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
    "SpriteRenderer's material list.";

VertexChannelBindings ChannelsOf(uint32_t mask)
{
    VertexChannelBindings channels;
    channels.channelMask = mask;
    return channels;
}

// Sprite renderers over unit quads (the given index count of a larger mesh
// when not 6), each with its own texture-backed property block.
class SpriteScene
{
public:
    explicit SpriteScene(std::initializer_list<int> indexCounts)
    {
        EXPECT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        for (int indexCount : indexCounts)
        {
            auto sprite = std::make_unique<ScopedObject<Sprite>>();
            // The resize that follows keeps the quad's list at 6 and empties it at 0. At 3000 it
            // pads with index 0, which is still a valid vertex, so a large index count needs no
            // more than the four vertices.
            MakeUnitQuadSprite(**sprite, m_Texture.object);
            (*sprite)->GetWritableRenderData().indices.resize(size_t(indexCount), 0);
            auto renderer = std::make_unique<ScopedObject<SpriteRenderer>>();
            (*renderer)->SetSprite(sprite->object);
            DrawBatchEntry entry;
            entry.worldMatrix.SetIdentity();
            entry.renderer = renderer->object;
            entries.push_back(entry);
            sprites.push_back(std::move(sprite));
            renderers.push_back(std::move(renderer));
        }
    }

    SpriteRenderer& Renderer(size_t i) { return **renderers[i]; }
    Sprite& SpriteAt(size_t i) { return **sprites[i]; }
    // Points into entries, so take it after the last change to the list: adding an entry may move
    // the storage.
    DrawBatchInstances Batch() const { return {entries.data(), int(entries.size()), true}; }

    std::vector<DrawBatchEntry> entries;
    std::vector<std::unique_ptr<ScopedObject<Sprite>>> sprites;
    std::vector<std::unique_ptr<ScopedObject<SpriteRenderer>>> renderers;

private:
    ScopedObject<Texture2D> m_Texture;
};

TEST(SpriteRendering, RenderWritesTheLocalQuadWithTintIntoTheDynamicBuffer)
{
    SpriteDrawDevice device;
    SpriteScene scene({6});
    SpriteRenderer& renderer = scene.Renderer(0);
    // Each channel is scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and
    // so 64.
    renderer.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));

    renderer.Render(0, ChannelsOf(kPositionAndUV));
    ASSERT_EQ(device.VBO().draws.size(), 1u);
    const CapturingDynamicVBO::Draw& draw = device.VBO().draws[0];
    EXPECT_EQ(draw.stride, 24u) << "position, colour, uv";
    EXPECT_EQ(draw.channelMask, kPositionAndUV) << "drawn with the pass's bindings";
    EXPECT_NE(draw.declaration, nullptr);
    ASSERT_EQ(draw.vertices.size(), 4u * 24);
    // Vertex 3 is the quad's top right corner. Position takes bytes 0 to 11, colour 12 to 15 and
    // uv 16 to 23.
    EXPECT_EQ(draw.Read<Vector3f>(3, 0), Vector3f(0.5f, 0.5f, 0)) << "local space: the device holds the world matrix";
    EXPECT_EQ(draw.Read<ColorRGBA32>(3, 12), ColorRGBA32(255, 128, 64, 255));
    EXPECT_EQ(draw.Read<Vector2f>(3, 16), Vector2f(1, 1));
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    ASSERT_EQ(device.propertyBlocks.size(), 1u);
    EXPECT_EQ(device.propertyBlocks[0], renderer.GetCustomProperties());

    // A shader that wants normals gets the sprite's facing: minus z. The
    // second draw may move the first, so its declaration is kept first.
    const VertexDeclaration* const plainDeclaration = draw.declaration;
    renderer.Render(0, ChannelsOf(kWithNormals));
    ASSERT_EQ(device.VBO().draws.size(), 2u);
    const CapturingDynamicVBO::Draw& lit = device.VBO().draws[1];
    // The normal adds 12 bytes to the 24 and sits right after the position, which pushes the
    // colour from offset 12 to 24.
    EXPECT_EQ(lit.stride, 36u);
    EXPECT_EQ(lit.Read<Vector3f>(0, 12), Vector3f(0, 0, -1));
    EXPECT_EQ(lit.Read<ColorRGBA32>(0, 24), ColorRGBA32(255, 128, 64, 255));
    EXPECT_NE(lit.declaration, plainDeclaration);
}

TEST(SpriteRendering, SecondMaterialWarnsAndOnlyTheFirstDraws)
{
    SpriteDrawDevice device;
    SpriteScene scene({6});
    SpriteRenderer& renderer = scene.Renderer(0);
    renderer.SetMaterialCount(2);
    LogCapture log;
    // Goes through the slots one by one: slot 0 draws without a warning, slot 1 warns without a
    // draw, so both counts are 1.
    for (int material = 0; material < renderer.GetMaterialCount(); ++material)
        renderer.Render(material, ChannelsOf(kPositionAndUV));
    EXPECT_EQ(device.VBO().draws.size(), 1u);
    EXPECT_EQ(log.Count(kExtraMaterialWarning), 1);
}

TEST(SpriteRendering, NothingToDrawDrawsAndLogsNothing)
{
    SpriteDrawDevice device;
    SpriteScene scene({6, 0});
    ScopedObject<SpriteRenderer> noSprite;
    // Two slots make Render(1) a case that would warn if there were a sprite; without one it has
    // to stay silent.
    noSprite->SetMaterialCount(2);
    LogCapture log;
    noSprite->Render(0, ChannelsOf(kPositionAndUV));
    noSprite->Render(1, ChannelsOf(kPositionAndUV));
    scene.Renderer(1).Render(0, ChannelsOf(kPositionAndUV));
    // Set last, since it would hide the reason for the earlier cases. Renderer 0 has a complete
    // quad, so only the refused chunk stops it.
    device.VBO().refuseChunks = true;
    scene.Renderer(0).Render(0, ChannelsOf(kPositionAndUV));
    EXPECT_TRUE(device.VBO().draws.empty());
    EXPECT_TRUE(device.propertyBlocks.empty()) << "a refused chunk sets nothing up";
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST(SpriteRendering, RenderMultipleDrawsTwoSpritesInOneWorldSpaceBatch)
{
    SpriteDrawDevice device;
    SpriteScene scene({6, 6});
    scene.Renderer(0).SetColor(ColorRGBAf(1, 0, 0, 1));
    scene.Renderer(1).SetColor(ColorRGBAf(0, 0, 1, 1));
    // Different matrices in one batch: the device can hold only one world matrix per draw, so the
    // vertices have to be transformed before they are written.
    scene.entries[0].worldMatrix.SetTranslate(Vector3f(10, 0, 0));
    scene.entries[1].worldMatrix.SetScale(Vector3f(2, 2, 2));

    scene.Renderer(0).RenderMultiple(scene.Batch(), ChannelsOf(kPositionAndUV));
    ASSERT_EQ(device.VBO().draws.size(), 1u);
    const CapturingDynamicVBO::Draw& draw = device.VBO().draws[0];
    ASSERT_EQ(draw.vertices.size(), 8u * 24);
    // The corner (0.5, 0.5) moves by 10 in x for the first sprite. Vertex 7 is the same corner of
    // the second, doubled to (1, 1).
    EXPECT_EQ(draw.Read<Vector3f>(3, 0), Vector3f(10.5f, 0.5f, 0));
    EXPECT_EQ(draw.Read<ColorRGBA32>(3, 12), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(draw.Read<Vector3f>(7, 0), Vector3f(1, 1, 0));
    EXPECT_EQ(draw.Read<ColorRGBA32>(7, 12), ColorRGBA32(0, 0, 255, 255));
    // The second sprite's indices are raised by 4, the number of vertices written before it.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.batches, 1);
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatching.objects, 2);
    ASSERT_EQ(device.propertyBlocks.size(), 1u) << "the first sprite's properties stand for the batch";
    EXPECT_EQ(device.propertyBlocks[0], scene.Renderer(0).GetCustomProperties());
    for (size_t i = 0; i < 2; ++i)
    {
        // Each sprite drawn in the batch is marked with the fence, although a single one is
        // inserted for the whole draw.
        EXPECT_TRUE(scene.SpriteAt(i).IsFencePending());
        EXPECT_EQ(scene.SpriteAt(i).GetFence(), SpriteDrawDevice::kFence);
    }
    EXPECT_EQ(device.insertedFences, 1);
}

TEST(SpriteRendering, RenderMultipleSplitsAtTheIndexCap)
{
    SpriteDrawDevice device;
    // 3000 indices over the quad's four vertices: above the cap on its own.
    SpriteScene scene({6, 3000, 6, 6});
    scene.Renderer(3).SetMaterialCount(2);
    // The slot exists, as the count is 2, but only slot 0 is drawn. Entry 3 therefore joins the
    // run of entry 2 without adding indices: 6 + 0 = 6.
    scene.entries[3].subsetIndex = 1;
    LogCapture log;
    scene.Renderer(0).RenderMultiple(scene.Batch(), ChannelsOf(kWithNormals));
    std::vector<size_t> drawnIndices;
    for (const CapturingDynamicVBO::Draw& draw : device.VBO().draws)
        drawnIndices.push_back(draw.indices.size());
    EXPECT_EQ(drawnIndices, (std::vector<size_t>{6, 3000, 6})) << "the big sprite alone; material 1 adds nothing";
    // One fence for each of the three draws. Sprite 3 was part of the last run but nothing of it
    // was drawn, so it is left without one.
    EXPECT_EQ(device.insertedFences, 3);
    EXPECT_EQ(log.Count(kExtraMaterialWarning), 1);
    EXPECT_FALSE(scene.SpriteAt(3).IsFencePending());
}

// The built-in resources as the player's finder serves them, for one test.
struct BuiltinMaterialFinder
{
    // The finder is installed as a plain function pointer and cannot carry state, so its state is
    // static. It outlasts a test, which has to set the material and clear the requests first.
    static inline Object* material = nullptr;
    static inline std::vector<std::string> requests;
    static Object* Find(int classID, const char* name)
    {
        // Noted before the name is checked, so a request that gets null shows up as well.
        requests.push_back(std::to_string(classID) + " " + name);
        return classID == Material::kClassID && std::strcmp(name, "Sprites-Default.mat") == 0 ? material : nullptr;
    }
};

TEST(SpriteRendererClass, DefaultMaterialIsAppliedOnceGraphicsAreUp)
{
    ScopedObject<Material> material;
    BuiltinMaterialFinder::material = material.object;
    BuiltinMaterialFinder::requests.clear();
    SetBuiltinObjectFinder(&BuiltinMaterialFinder::Find);
    // Other code may be on the list already, so the count is compared with this one after
    // CleanupClass and not with 0.
    const int listed = GetGlobalCallbacks().graphicsStartupDone.GetCount();
    SpriteRenderer::InitializeClass();

    // Takes its defaults before the startup callback has run: it gets its one slot, left empty,
    // and the finder is not asked.
    ScopedObject<SpriteRenderer> early;
    early->ApplyContextDefaults();
    EXPECT_EQ(early->GetMaterialCount(), 1);
    EXPECT_EQ(early->GetMaterialID(0), InstanceID(0)) << "graphics are not up yet";
    EXPECT_TRUE(BuiltinMaterialFinder::requests.empty());

    // Stands in for graphics coming up. Comparing the whole list shows that this causes exactly
    // one lookup, by class and name.
    GetGlobalCallbacks().graphicsStartupDone.Invoke();
    EXPECT_EQ(BuiltinMaterialFinder::requests,
              std::vector<std::string>{std::to_string(Material::kClassID) + " Sprites-Default.mat"});
    ScopedObject<SpriteRenderer> renderer;
    // Three slots to begin with, so the defaults are seen to cut the list to one as well as fill
    // it.
    renderer->SetMaterialCount(3);
    renderer->ApplyContextDefaults();
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterialID(0), material->GetInstanceID());

    // Has to undo both effects of the setup: the default material is let go and the startup
    // callback is taken off the list.
    SpriteRenderer::CleanupClass();
    SetBuiltinObjectFinder(nullptr);
    EXPECT_TRUE(SpriteRenderer::GetDefaultSpriteMaterial().IsNull());
    EXPECT_EQ(GetGlobalCallbacks().graphicsStartupDone.GetCount(), listed);
}

TEST(SpriteRendererClass, AnimationBindingSwitchesTheSprite)
{
    // Has to exist before InitializeClass, whose registration it records, and still does when
    // CleanupClass runs at the end.
    FakeAnimationModule animation;
    SpriteRenderer::InitializeClass();
    ASSERT_EQ(animation.registrations.size(), 1u);
    EXPECT_EQ(animation.registrations[0].classID, SpriteRenderer::kClassID);
    // The type given at registration has to be the one ParseAttribute writes into a binding, which
    // is checked again below.
    EXPECT_EQ(animation.registrations[0].customBindingType, 23);
    const IAnimationBinding& binding = *animation.registrations[0].binding;
    GenericBinding parsed;
    ASSERT_TRUE(binding.ParseAttribute("m_Sprite", true, parsed));
    EXPECT_EQ(parsed.attribute, 0u) << "one property: no attribute index";
    EXPECT_EQ(parsed.classID, SpriteRenderer::kClassID);
    EXPECT_EQ(parsed.customType, 23);
    GenericBinding unparsed;
    EXPECT_FALSE(binding.ParseAttribute("m_Sprite", false, unparsed)) << "only object-reference curves";
    // The object-reference flag alone is not enough: the attribute name has to match too.
    EXPECT_FALSE(binding.ParseAttribute("m_Color", true, unparsed));

    ScopedObject<Texture2D> texture;
    ScopedObject<Sprite> sprite;
    sprite->GetWritableRenderData().texture = texture.object;
    ScopedObject<SpriteRenderer> renderer;
    BoundCurve bound;
    // The setter and getter receive only the bound curve, so this target is how they reach the
    // renderer.
    bound.target = renderer.object;
    EXPECT_EQ(binding.BindValue(*renderer, parsed, bound), Sprite::kClassID);
    // The sprite is passed by instance ID, not by pointer, and the getter below has to give the
    // same ID back.
    binding.SetObjectReferenceValue(bound, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetSprite(), PPtr<Sprite>(sprite.object));
    EXPECT_NE(renderer->GetCustomProperties(), nullptr) << "switching the sprite rebuilds the property block";
    EXPECT_EQ(binding.GetObjectReferenceValue(bound), sprite->GetInstanceID());
    SpriteRenderer::CleanupClass();
}
} // namespace
