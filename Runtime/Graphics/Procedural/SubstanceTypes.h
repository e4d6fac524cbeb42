#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ProceduralKitHandle;

// Bits of SubstanceData::flags.
enum SubstanceDataFlags : uint32_t
{
    kSubstanceNeedsInitialize = 0x8,
    kSubstanceFixedSizeAndSeed = 0x20,
    kSubstanceGenerateAfterLinking = 0x40,
    kSubstanceKeepLinkedData = 0x80,
    kSubstanceVisitedByReload = 0x200,
    kSubstanceFailed = 0x800,
    kSubstanceReadable = 0x1000,
    kSubstanceHoldsUse = 0x8000,
    kSubstanceCacheWritten = 0x10000,
    kSubstanceInputChangedSinceLoad = 0x20000,
};

// Bits of SubstanceInput::flags.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHint = 1,
    kSubstanceInputChanged = 2,
    kSubstanceInputHintRequested = 4,
    kSubstanceInputApplyAgain = 8,
    kSubstanceInputClamp = 0x10,
};

// Bits of SubstanceOutput::flags.
enum SubstanceOutputFlags : uint32_t
{
    kSubstanceOutputUploaded = 2,
    kSubstanceOutputRebindMaterial = 4,
};

// Where a procedural texture's image came from.
enum SubstanceContentState : int32_t
{
    kSubstanceContentNone = 0,
    kSubstanceContentPlaceholder = 1,
    kSubstanceContentBaked = 3,
    kSubstanceContentGenerated = 4,
};

// Loading behaviours of SubstanceData::loadingBehaviour.
enum SubstanceLoadingBehaviour : int32_t
{
    kSubstanceLoadLinkOnly = 0,
    kSubstanceLoadGenerate = 1,
    kSubstanceLoadBaked = 3,
    kSubstanceLoadCache = 4,
    kSubstanceLoadCacheLinkOnly = 5,
};

// Usage modes (a texture's m_LightmapFormat) with their own channel layouts:
// a packed normal map becomes a plain one once generated.
constexpr int kSubstanceUsageNormalMapPacked = 3;
constexpr int kSubstanceUsageNormalMap = 4;

// Property types of SubstanceInput::propertyType the code looks at.
constexpr int32_t kSubstancePropertyEnum = 7;
constexpr int32_t kSubstancePropertyTexture = 8;
// The two inputs that may be fixed as constants of the linked data.
constexpr const char* kSubstanceOutputSizeInput = "$outputsize";
constexpr const char* kSubstanceRandomSeedInput = "$randomseed";
constexpr const char* kSubstanceTimeInput = "$time";

// Components of a kit input type; 0 for images, strings, fonts and unknown types.
int SubstanceInputComponentCount(int32_t kitType);
bool IsSubstanceIntegerType(int32_t kitType);
bool UsesSubstanceCache(int32_t loadingBehaviour);
// Loading behaviours 0 and 5: linked without being generated while the game runs.
bool IsSubstanceLinkOnly(int32_t loadingBehaviour);

// The description of one output, kept by the material and by its texture.
struct SubstanceOutput
{
    InstanceID texture = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    int32_t alphaSource = 0;
    uint32_t preShuffleUID = 0;
    int32_t textureFormat = 0;
    int32_t format = 0;
    uint8_t alphaSourceIsGrayscale = 1;
    uint8_t alphaInverted = 0;
    int32_t mipMaps = 0;
    // Low half the linked UID, high half the package UID.
    uint64_t textureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t contentState = kSubstanceContentNone;
    uint8_t hasContent = 0;
    int32_t usageMode = 0;

    uint32_t GetLinkedUID() const { return uint32_t(textureUID); }
    uint32_t GetPackageUID() const { return uint32_t(textureUID >> 32); }
    void SetLinkedUID(uint32_t uid) { textureUID = (textureUID & ~uint64_t(0xFFFFFFFF)) | uid; }
    void SetPackageUID(uint32_t uid) { textureUID = (textureUID & 0xFFFFFFFF) | uint64_t(uid) << 32; }
    uint32_t GetAlphaSourceLinkedUID() const { return uint32_t(alphaSourceUID); }
    uint32_t GetAlphaSourcePackageUID() const { return uint32_t(alphaSourceUID >> 32); }
    void SetAlphaSourceLinkedUID(uint32_t uid) { alphaSourceUID = (alphaSourceUID & ~uint64_t(0xFFFFFFFF)) | uid; }
};

// One rendered output: every mip level in a buffer under the label
// "Substance". The byte count travels with the pixels so that no reader of
// the buffer trusts the size and format alone.
struct GeneratedTextureData
{
    uint8_t* pixels = nullptr;
    size_t byteCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t formatBytes[2] = {0, 0};
    // 0 means the full chain for the size.
    uint8_t mipCount = 0;
    uint8_t unused = 0;

    void FreePixels();
};

struct SubstanceEnumValue
{
    int32_t value = 0;
    std::string label;
};

struct SubstanceInput
{
    std::string name;
    std::string label;
    std::string group;
    std::string visibleIf;
    int32_t propertyType = 0;
    float value[4] = {0, 0, 0, 0};
    InstanceID texture = 0;
    int32_t kitType = 0;
    int32_t kitIndex = -1;
    uint32_t packageUID = 0;
    uint32_t linkedUID = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::vector<SubstanceEnumValue> enumValues;
    uint32_t flags = 0;
    std::set<uint32_t> alteredOutputs;
};

// An image input: the texture, the view the kit reads through and the copy
// of the pixels that view points into while a generation needs it.
struct SubstanceInputImage
{
    InstanceID texture = 0;
    ImageView description;
    Image* ownedImage = nullptr;

    SubstanceInputImage() = default;
    SubstanceInputImage(const SubstanceInputImage& other) : texture(other.texture), description(other.description) {}
    SubstanceInputImage& operator=(const SubstanceInputImage& other);
    ~SubstanceInputImage() { FreeImage(); }
    void FreeImage();
};

// A package's shared data: the assembly the linker reads and the linked data
// kept under material names.
class SubstancePackageData : public ThreadSharedObject
{
public:
    std::vector<uint8_t> assembly;
    uint8_t pushed = 0;
    std::set<std::string> pushedNames;

    bool StoreLinkedData(const std::string& name, const uint8_t* data, size_t size);
    bool HasLinkedData(const std::string& name) const { return m_LinkedData.count(name) != 0; }
    // Null when none is kept; the size through the second argument.
    const uint8_t* GetLinkedData(const std::string& name, size_t* size = nullptr) const;

    static SubstancePackageData* Create();
    void Release();

protected:
    ~SubstancePackageData() override;

private:
    struct LinkedBlock
    {
        uint8_t* data = nullptr;
        size_t size = 0;
    };
    std::map<std::string, LinkedBlock> m_LinkedData;
};

// One linked data set with its kit handle, shared by every material linked
// in the same batch.
class SubstanceHandle
{
public:
    const uint8_t* linkedData = nullptr;
    size_t linkedSize = 0;
    ProceduralKitHandle* kitHandle = nullptr;
    std::atomic<int> refCount{0};
    std::atomic<int> useCount{0};
    uint8_t dataNotOwned = 0;
    int memoryLevel = 0;
    int idleLevel = 4;

    // Null when memory runs out.
    static SubstanceHandle* Create();
    // A copy under the label "Substance", aligned to 32 bytes, owned by the handle.
    bool StoreLinkedData(const uint8_t* data, size_t size);
    void AddRef() { refCount.fetch_add(1); }
    void Release();
    void AddUse() { useCount.fetch_add(1); }
    void RemoveUse() { useCount.fetch_sub(1); }
};

// A material's own data; commands carry copies of it.
class SubstanceData
{
public:
    InstanceID materialID = 0;
    SubstanceHandle* handle = nullptr;
    SubstancePackageData* packageData = nullptr;
    std::string name;
    uint32_t flags = 0;
    std::vector<SubstanceInput> inputs;
    std::vector<SubstanceInputImage> inputImages;
    std::vector<SubstanceOutput> outputs;
    std::map<uint32_t, ThreadSharedObject*> sharedImageData;
    Hash128 hash;
    int32_t loadingBehaviour = kSubstanceLoadGenerate;

    SubstanceData() = default;
    SubstanceData(const SubstanceData& other);
    SubstanceData& operator=(const SubstanceData& other);
    ~SubstanceData();

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    void SetHandle(SubstanceHandle* newHandle);
    void SetPackageData(SubstancePackageData* newPackage);
    void FreeInputImages();
    // A copy under the label "Substance" for a command; null when memory runs out.
    static SubstanceData* NewCopy(const SubstanceData& source);
    static void DeleteCopy(SubstanceData* copy);

private:
    void ReleaseReferences();
};

// Texture instance ID to its rendered output.
typedef std::map<InstanceID, GeneratedTextureData> SubstanceResultMap;
