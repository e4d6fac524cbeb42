// The text mesh cache over the static test font, and the module that
// publishes it.
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/Tests/TextTestSupport.h"

namespace
{
TEST_F(TextTest, CacheReturnsTheSameEntryForTheSameRequest)
{
    Font& font = MakeStaticFont();
    TextMeshSettings settings;
    CachedTextMesh* entry = GetCachedTextMesh(u"Hello", &font, settings);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetCachedTextMesh(u"Hello", &font, settings), entry);
    EXPECT_EQ(GetTextMeshCacheSize(), 1u);
    // Five letters of 10 on one line of 20. The mesh's bounds below are centred on half of that.
    EXPECT_EQ(entry->bounds, Rectf(0.0f, 0.0f, 50.0f, 20.0f));
    Mesh* mesh = entry->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Six quads: five letters and the end position.
    EXPECT_EQ(mesh->GetVertexCount(), 24u);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(25.0f, 10.0f, 0.0f));

    // Another colour, size scale or letter case is another entry.
    TextMeshSettings other = settings;
    other.color = ColorRGBA32(0, 0, 0, 255);
    EXPECT_NE(GetCachedTextMesh(u"Hello", &font, other), entry);
    other = settings;
    other.sizeScale = 2.0f;
    LogCapture log;
    EXPECT_NE(GetCachedTextMesh(u"Hello", &font, other), entry);
    // A scaled size is an override the static font refuses, glyph by glyph.
    EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_NE(GetCachedTextMesh(u"hello", &font, settings), entry);
    // The first entry, the other colour, the other scale and the lower case text; the repeated
    // request added none.
    EXPECT_EQ(GetTextMeshCacheSize(), 4u);

    // Alignment 3 takes the anchor's column, and anchor 9 matches any anchor.
    TextMeshSettings anchored;
    // Anchor 5 is in the last column, 5 % 3 = 2, so alignment 3 comes to the same as alignment 2.
    anchored.anchor = 5;
    anchored.alignment = 2;
    CachedTextMesh* right = GetCachedTextMesh(u"x", &font, anchored);
    anchored.alignment = 3;
    EXPECT_EQ(GetCachedTextMesh(u"x", &font, anchored), right);
    anchored.anchor = 9;
    EXPECT_EQ(GetCachedTextMesh(u"x", &font, anchored), right);
}

TEST_F(TextTest, CacheWarnsOncePerEntryAboutOverridesOnStaticFonts)
{
    Font& font = MakeStaticFont();
    TextMeshSettings settings;
    settings.sizeOverride = 32;
    LogCapture log;
    CachedTextMesh* entry = GetCachedTextMesh(u"ab", &font, settings);
    // The settings still ask for size 32, while the entry has stored 0. The lookup has to find it
    // all the same, or the warning would come a second time.
    GetCachedTextMesh(u"ab", &font, settings);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    EXPECT_EQ(entry->settings.sizeOverride, 0);
    EXPECT_EQ(entry->bounds.width, 20.0f);
}

TEST_F(TextTest, UnusedEntriesLiveFiveFrames)
{
    Font& font = MakeStaticFont();
    // The start frame is fixed so that the entry's last use falls in frame 10.
    while (m_Time->GetFrameCount() < 10)
        NextFrame();
    GetCachedTextMesh(u"frame ten", &font, TextMeshSettings());
    // This second lookup is still in frame 10 and doesn't extend the entry's life. The ID is kept
    // instead of a pointer, since the mesh is gone by the time it is checked.
    const InstanceID mesh = [&] {
        return GetCachedTextMesh(u"frame ten", &font, TextMeshSettings())->mesh.GetInstanceID();
    }();
    // Collecting in frames 11 to 15 keeps the entry, up to an age of exactly five frames. In frame
    // 16 its age is six and it goes, together with its mesh.
    while (m_Time->GetFrameCount() < 15)
    {
        NextFrame();
        CollectUnusedTextMeshes();
        EXPECT_EQ(GetTextMeshCacheSize(), 1u) << m_Time->GetFrameCount();
    }
    NextFrame();
    CollectUnusedTextMeshes();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    EXPECT_EQ(FindLiveObject(mesh), nullptr);
}

TEST_F(TextTest, CursorQueries)
{
    Font& font = MakeStaticFont();
    CachedTextMesh& entry = *GetCachedTextMesh(u"ab\ncd", &font, TextMeshSettings());
    const Rectf rect(100.0f, 50.0f, 200.0f, 100.0f);
    // Indices are clamped to the text: -5 becomes 0, and 99 becomes 5, the end, which is 20 to the
    // right and one line down from the rectangle's corner.
    EXPECT_EQ(GetCursorPosition(entry, rect, -5), Vector2f(100.0f, 50.0f));
    EXPECT_EQ(GetCursorPosition(entry, rect, 1), Vector2f(110.0f, 50.0f));
    EXPECT_EQ(GetCursorPosition(entry, rect, 99), Vector2f(120.0f, 70.0f));
    struct Case
    {
        Vector2f point;
        int index;
    };
    // The row is chosen first, then the position in it. A point 8 pixels into the 10 wide "a"
    // gives the position after it. Far right on the first line gives 2, before the line feed, and
    // the second line starts at 3. A point above the text counts as on the first line.
    const Case cases[] = {
        {{50.0f, 55.0f}, 0}, {{108.0f, 55.0f}, 1}, {{300.0f, 55.0f}, 2},
        {{50.0f, 75.0f}, 3}, {{300.0f, 75.0f}, 5}, {{100.0f, 0.0f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCursorIndexAtPosition(entry, rect, c.point), c.index) << c.point.x << "," << c.point.y;
}

// The finder is a plain function with no state of its own, so the font it returns and its call
// count are kept here.
Font* gBuiltinFont = nullptr;
int gBuiltinLookups = 0;

Object* FindBuiltinFont(int classID, const char* name)
{
    // Counted before the comparison, so lookups that find nothing are included.
    ++gBuiltinLookups;
    return classID == ClassID::Font && std::string_view(name) == "Arial.ttf" ? gBuiltinFont : nullptr;
}

// A request without a font is laid out in the built-in "Arial.ttf", which is
// looked up once and kept.
TEST_F(TextTest, ARequestWithoutAFontUsesTheBuiltinDefaultFont)
{
    // The failure adds no entry and is not remembered: the same kind of request succeeds below
    // once a finder is set.
    EXPECT_EQ(GetCachedTextMesh(u"none", nullptr, TextMeshSettings()), nullptr) << "no built-in font at all";
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);

    Font& font = MakeStaticFont();
    gBuiltinFont = &font;
    gBuiltinLookups = 0;
    SetBuiltinObjectFinder(&FindBuiltinFont);
    CachedTextMesh* entry = GetCachedTextMesh(u"default", nullptr, TextMeshSettings());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->font, font.GetInstanceID());
    EXPECT_EQ(entry->bounds.width, 70.0f);
    EXPECT_EQ(GetCachedTextMesh(u"default", nullptr, TextMeshSettings()), entry);
    // Naming the font explicitly reaches the same entry, because the entry records the font that
    // was used and not the missing one.
    EXPECT_EQ(GetCachedTextMesh(u"default", &font, TextMeshSettings()), entry);
    EXPECT_EQ(gBuiltinLookups, 1);
    // Undone so that later tests don't receive this test's font.
    SetBuiltinObjectFinder(nullptr);
    gBuiltinFont = nullptr;
}

// The module as the engine's module lists run it.
TEST_F(TextTest, ModulePublishesItselfAndClearsTheCacheAfterSceneLoads)
{
    // Taken before the module registers, to show at the end that cleanup removes what
    // initialization added.
    const int sceneCallbacks = GetGlobalCallbacks().sceneLoadComplete.GetCount();
    ModuleCallbacks callbacks;
    RegisterAllModules(callbacks);
    RunModuleCallbacks(callbacks, ModuleCallbacks::kInitialize);
    TextRendering::ITextRendering* module = GetTextRenderingModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().TextCacheCleanupHook, &CollectUnusedTextMeshes);

    Font& font = MakeStaticFont();
    ASSERT_NE(module->GetCachedTextMesh(u"scene", &font, TextMeshSettings()), nullptr);
    // Three letters take 30 of the 35 pixels; a fourth would need 40.
    EXPECT_EQ(module->CountCharactersFittingWidth(font, u"scene", 0, 0, 35.0f), 3);
    GetGlobalCallbacks().sceneLoadComplete.Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    // The cache is filled again before each event, since otherwise a size of 0 would prove
    // nothing.
    module->GetCachedTextMesh(u"device", &font, TextMeshSettings());
    GetGfxDeviceCallbacks().contextRestored.Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    // Lost textures: every dynamic font starts its texture over.
    Font& dynamic = MakeDynamicFont(16);
    // The characters must really be cached first for the empty list below to mean that the texture
    // was reset.
    ASSERT_TRUE(dynamic.CacheCharactersForText(u"abc", 0, 0, 0, {}));
    GetGfxDeviceCallbacks().texturesLost.Invoke();
    EXPECT_TRUE(dynamic.GetCharacterRects().empty());
    EXPECT_FALSE(dynamic.TouchCharacter('a', 0, 0));

    module->GetCachedTextMesh(u"cleanup", &font, TextMeshSettings());
    // Cleanup withdraws the module and its hook, and empties the cache of the entry just made.
    RunModuleCallbacks(callbacks, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetTextRenderingModule(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().TextCacheCleanupHook, nullptr);
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    EXPECT_EQ(GetGlobalCallbacks().sceneLoadComplete.GetCount(), sceneCallbacks);
}
} // namespace
