// Decodes arbitrary bytes as PNG: the header, then pictures up to a million
// pixels into each target format and through loading into a texture.
#include "Fuzz/ImageFuzzSupport.h"
#include "Runtime/Graphics/ImageCodecs/PngDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextureFormat formats[] = {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32};
    PngDecoder decoder;
    ImageFuzzSupport::DecodeAndLoad(decoder, data, size, formats[size % 3]);
    return 0;
}
