// Reads an object of every field kind from arbitrary bytes with the native and
// the byte-swapped binary readers, over blocks of a size the input chooses;
// then an animation curve whose keys come from a resource image, at a count
// and offset the input gives (as may the object's first array).
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace
{
using FuzzSupport::Element;

struct Everything
{
    bool m_Flag = false;
    int16_t m_Short = 0;
    double m_Double = 0;
    Quaternionf m_Rotation;
    Hash128 m_Hash;
    EngineString m_Text;
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemDefault);
    std::vector<Element> m_Elements;
    std::map<int32_t, EngineString> m_Map;
    std::set<uint64_t> m_Set;
    std::vector<uint8_t> m_Pixels;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Set, "m_Set");
        int32_t count = int32_t(m_Pixels.size());
        transfer.TypelessDataHeader(&count, "m_Pixels");
        m_Pixels.resize(size_t(count));
        transfer.TypelessDataBytes(count, m_Pixels.data());
    }
};

// 64 bytes of a known pattern in the default slot.
ResourceImageSlots gImageSlots = {};

template<class Reader, class T>
void Read(CacheReaderBase& cacher, size_t start, size_t size, bool activeImage)
{
    T object;
    Reader reader(kSerializeFileReferences, kMemDefault, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    if (activeImage)
        reader.GetStream().SetActiveResourceImage(kResourceImageDefault);
    object.Serialize(reader);
    reader.End();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        const size_t start = input.start;
        const size_t rangeSize = input.rangeSize;
        const bool imageForFirstArray = input.imageForFirstArray;
        Read<BinaryObjectReader, Everything>(cacher, start, rangeSize, imageForFirstArray);
        Read<SwappedBinaryObjectReader, Everything>(cacher, start, rangeSize, imageForFirstArray);
        Read<BinaryObjectReader, AnimationCurve>(cacher, start, rangeSize, true);
        Read<SwappedBinaryObjectReader, AnimationCurveQuat>(cacher, start, rangeSize, true);
    });
    return 0;
}
