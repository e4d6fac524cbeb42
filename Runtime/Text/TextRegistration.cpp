/*
 * Connects the text code to the engine in stages. RegisterText only hands over two registrars;
 * these in turn register the font class with FreeType's start and stop functions, and the module's
 * initialise and cleanup steps. Initialising creates the module object, publishes it and hooks the
 * cache into frame, scene and graphics device events, and cleanup takes all of that back.
 */
#include "Runtime/Text/TextRegistration.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include <new>

namespace
{
// The text module: stateless, it forwards to the text mesh cache and the font.
class TextRenderingModule final : public TextRendering::ITextRendering
{
public:
    CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, const TextMeshSettings& settings) override
    {
        // The leading :: is needed: without it the name would find this method again and recurse
        // without end.
        return ::GetCachedTextMesh(text, font, settings);
    }
    Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index) override
    {
        return ::GetCursorPosition(entry, rect, index);
    }
    int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point) override
    {
        return ::GetCursorIndexAtPosition(entry, rect, point);
    }
    void ClearTextMeshCache() override { ::ClearTextMeshCache(); }
    int CountCharactersFittingWidth(Font& font, std::u16string_view text, int size, int style, float width) override
    {
        return font.CountCharactersFittingWidth(text, size, style, width);
    }
};

// Owned here, and set only between initialisation and cleanup.
TextRenderingModule* gTextRenderingModule = nullptr;

// The clearing every list shares: lists hold plain functions.
void ClearTextMeshes()
{
    ClearTextMeshCache();
}

void InitializeTextRenderingModule()
{
    // Built by placement new in labelled memory, so cleanup must call the destructor and
    // FreeWithLabel itself instead of delete.
    gTextRenderingModule = new (AllocateWithLabel(sizeof(TextRenderingModule), 16, kMemFont)) TextRenderingModule();
    SetTextRenderingModule(gTextRenderingModule);
    GetPlayerLoopHooks().TextCacheCleanupHook = &CollectUnusedTextMeshes;
    GetGlobalCallbacks().sceneLoadComplete.Register(&ClearTextMeshes);
    GetGfxDeviceCallbacks().texturesLost.Register(&RebuildAllFontTextures);
    // Entries are dropped rather than repaired here; the next request for a text builds its mesh
    // again.
    GetGfxDeviceCallbacks().contextRestored.Register(&ClearTextMeshes);
}

// Callbacks and the published pointer go first, so that neither leads to the module or the cache
// while they are torn down. The cache is emptied last, which frees the entries that are left.
void CleanupTextRenderingModule()
{
    GetGfxDeviceCallbacks().contextRestored.Unregister(&ClearTextMeshes);
    GetGfxDeviceCallbacks().texturesLost.Unregister(&RebuildAllFontTextures);
    GetGlobalCallbacks().sceneLoadComplete.Unregister(&ClearTextMeshes);
    GetPlayerLoopHooks().TextCacheCleanupHook = nullptr;
    SetTextRenderingModule(nullptr);
    gTextRenderingModule->~TextRenderingModule();
    FreeWithLabel(gTextRenderingModule, kMemFont);
    gTextRenderingModule = nullptr;
    ClearTextMeshCache();
}

// The module's second-stage step has nothing to do.
void NothingToDo() {}

void RegisterTextRenderingModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InitializeTextRenderingModule);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&CleanupTextRenderingModule);
}

void RegisterFontCallbacks()
{
    // FreeType's lifetime is tied to the font class, not to the module.
    RegisterClassCallbacks(Font::kClassID, &RegisterObjectClass<Font>, &InitializeFreeType, nullptr, &CleanupFreeType);
}
} // namespace

void RegisterText()
{
    SetClassRegistrar(Font::kClassID, &RegisterFontCallbacks);
    SetModuleRegistrar(kModuleTextRendering, &RegisterTextRenderingModule);
}
