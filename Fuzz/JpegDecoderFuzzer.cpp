// Decodes arbitrary bytes as JPEG: the header, then pictures up to a million
// pixels into each target format and through loading into a texture.
#include "Fuzz/ImageFuzzSupport.h"
#include "Runtime/Graphics/ImageCodecs/JpegDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextureFormat formats[] = {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGR24,
                                     kTexFormatBGRA32};
    JpegDecoder decoder;
    ImageFuzzSupport::DecodeAndLoad(decoder, data, size, formats[size % 5]);
    return 0;
}
