#pragma once

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cstdint>
#include <vector>

// A recording null device installed for the test, with capabilities the test
// may change; both are put back when it ends.
class RecordingDeviceScope
{
public:
    RecordingDeviceScope() : m_SavedCaps(GetGraphicsCaps())
    {
        m_Device.SetRecording(true);
        SetGfxDevice(&m_Device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
    }
    ~RecordingDeviceScope()
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    RecordingDeviceScope(const RecordingDeviceScope&) = delete;
    RecordingDeviceScope& operator=(const RecordingDeviceScope&) = delete;

    NullGfxDevice& Device() { return m_Device; }
    const std::vector<NullGfxDevice::RecordedTextureUpload>& Uploads() const
    {
        return m_Device.GetRecordedTextureUploads();
    }

private:
    GraphicsCaps m_SavedCaps;
    NullGfxDevice m_Device;
};

// The pixel bytes of a texture's data block; empty without one.
inline std::vector<std::uint8_t> TextureBytes(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr)
        return {};
    return {data->GetData(), data->GetData() + data->GetDataSize()};
}
