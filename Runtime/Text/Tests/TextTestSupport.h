#pragma once

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/FakeOSFonts.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The fonts of fonts-dejavu-core.
inline std::string TestFontPath(const char* file)
{
    return std::string(ORVEX_TEST_FONT_FOLDER) + "/" + file;
}

inline std::string ReadTestFontFile(const char* file)
{
    std::ifstream stream(TestFontPath(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A null device that keeps every sub-rectangle upload.
class SubUploadDevice final : public NullGfxDevice
{
public:
    struct Upload
    {
        int x, y, width, height;
        std::vector<uint8_t> bytes;
    };

    void UploadTextureSubData2D(GfxTextureID, const uint8_t* data, size_t dataSize, int, int x, int y, int width,
                                int height, TextureFormat, int) override
    {
        uploads.push_back({x, y, width, height, std::vector<uint8_t>(data, data + dataSize)});
    }

    std::vector<Upload> uploads;
};

// FreeType, a fake set of operating-system fonts, a device that keeps glyph
// uploads with textures up to 4096, and a time manager; the fonts and
// objects a test makes are destroyed after it, then FreeType and its tables.
class TextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        InitializeFreeType();
        m_Time = static_cast<TimeManager*>(MakeObject(ClassID::TimeManager));
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    }

    void TearDown() override
    {
        ClearTextMeshCache();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObject(*it);
        CleanupFreeType();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    Object* MakeObject(int classID)
    {
        Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }

    // A static font of 16 pixels and line height 20 (no ascent): every
    // printable ASCII character 8 x 12 pixels with an advance of 10, the
    // space an advance of 4.
    Font& MakeStaticFont()
    {
        Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
        font.SetFontSize(16);
        font.SetLineSpacing(20.0f);
        for (uint32_t c = 32; c < 127; ++c)
        {
            font.AddCharacterInfo(Rectf(float(c - 32) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f),
                                  Rectf(1.0f, 0.0f, 8.0f, -12.0f), c, false, 0, 0, c == ' ' ? 4.0f : 10.0f);
        }
        return font;
    }

    // A dynamic font over DejaVu Sans's own data, with its texture.
    Font& MakeDynamicFont(int size, const char* file = "DejaVuSans.ttf")
    {
        Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
        auto& texture = *static_cast<Texture2D*>(MakeObject(ClassID::Texture2D));
        font.SetName("Test font");
        font.SetConvertCase(Font::kDynamicFont);
        font.SetFontSize(size);
        const std::string data = ReadTestFontFile(file);
        font.SetFontData(data.data(), data.size());
        font.SetTexture(PPtr<Texture>(&texture));
        font.SetFontNames({"Test"});
        font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return font;
    }

    void NextFrame() { m_Time->Update(); }

    GraphicsCaps m_SavedCaps;
    SubUploadDevice m_Device;
    FakeOSFonts m_OSFonts;
    TimeManager* m_Time = nullptr;
    std::vector<Object*> m_Objects;
};
