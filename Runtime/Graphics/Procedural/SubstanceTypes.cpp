/*
 * Keeps the data behind procedural textures alive while materials and commands share it, and gives
 * it back when the last holder lets go. Copying a SubstanceData takes a reference on its handle,
 * package and shared images, and destroying it drops them. Handles and packages own copies of
 * linked data, so the caller's buffer need not outlive a store. Memory comes from the labelled
 * allocator with placement new, so teardown runs the destructor and then frees under the same
 * label.
 */
#include "Runtime/Graphics/Procedural/SubstanceTypes.h"

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kLinkedDataAlignment = 32;

// Asks for at least one byte, so an empty block still gives a non-null pointer and null means only
// that the allocation failed.
uint8_t* CopyLinkedData(const uint8_t* data, size_t size)
{
    auto* copy = static_cast<uint8_t*>(
        AllocateWithLabel(size == 0 ? 1 : size, kLinkedDataAlignment, kMemSubstance, kAllocateMayFail));
    if (copy != nullptr && size != 0)
        std::memcpy(copy, data, size);
    return copy;
}
} // namespace

int SubstanceInputComponentCount(int32_t kitType)
{
    // Types 8 to 10 mirror 1 to 3 with integer components: type 9 gives 3, as type 2 does. Types 5
    // to 7 fall to the default and give 0.
    switch (kitType)
    {
    case 0:
    case 4: return 1;
    case 1:
    case 8: return 2;
    case 2:
    case 9: return 3;
    case 3:
    case 10: return 4;
    default: return 0;
    }
}

bool IsSubstanceIntegerType(int32_t kitType)
{
    return kitType == 4 || (kitType >= 8 && kitType <= 10);
}

// Behaviour 5 answers true both here and in IsSubstanceLinkOnly; 4 answers true only here.
bool UsesSubstanceCache(int32_t loadingBehaviour)
{
    return loadingBehaviour == kSubstanceLoadCache || loadingBehaviour == kSubstanceLoadCacheLinkOnly;
}

bool IsSubstanceLinkOnly(int32_t loadingBehaviour)
{
    return loadingBehaviour == kSubstanceLoadLinkOnly || loadingBehaviour == kSubstanceLoadCacheLinkOnly;
}

// Copies of this struct share the pixel pointer, so only one of them may free it; the others keep
// their old pointer.
void GeneratedTextureData::FreePixels()
{
    FreeWithLabel(pixels, kMemSubstance);
    pixels = nullptr;
    byteCount = 0;
}

// The pixel copy stays with its owner: the target frees its own image and ends with none. Without
// the self-check, assigning an image to itself would lose its pixels.
SubstanceInputImage& SubstanceInputImage::operator=(const SubstanceInputImage& other)
{
    if (this != &other)
    {
        FreeImage();
        texture = other.texture;
        description = other.description;
    }
    return *this;
}

void SubstanceInputImage::FreeImage()
{
    if (ownedImage == nullptr)
        return;
    ownedImage->~Image();
    FreeWithLabel(ownedImage, kMemSubstance);
    ownedImage = nullptr;
}

SubstancePackageData* SubstancePackageData::Create()
{
    void* memory = AllocateWithLabel(sizeof(SubstancePackageData), alignof(SubstancePackageData), kMemSubstance);
    return new (memory) SubstancePackageData();
}

void SubstancePackageData::Release()
{
    ThreadSharedObject::Release(kMemSubstance);
}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& [name, block] : m_LinkedData)
        FreeWithLabel(block.data, kMemSubstance);
}

bool SubstancePackageData::StoreLinkedData(const std::string& name, const uint8_t* data, size_t size)
{
    // The first block stored under a name stays, so pointers handed out by GetLinkedData hold
    // until the package is destroyed.
    if (HasLinkedData(name))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    uint8_t* copy = CopyLinkedData(data, size);
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    m_LinkedData[name] = LinkedBlock{copy, size};
    return true;
}

// The package keeps ownership of the result; size is left untouched when the name is missing.
const uint8_t* SubstancePackageData::GetLinkedData(const std::string& name, size_t* size) const
{
    const auto found = m_LinkedData.find(name);
    if (found == m_LinkedData.end())
        return nullptr;
    if (size != nullptr)
        *size = found->second.size;
    return found->second.data;
}

// A new handle starts with a count of 0, so it needs an AddRef, such as SetHandle makes, before
// any Release.
SubstanceHandle* SubstanceHandle::Create()
{
    void* memory =
        AllocateWithLabel(sizeof(SubstanceHandle), alignof(SubstanceHandle), kMemSubstance, kAllocateMayFail);
    return memory != nullptr ? new (memory) SubstanceHandle() : nullptr;
}

bool SubstanceHandle::StoreLinkedData(const uint8_t* data, size_t size)
{
    // The fields change only once the copy exists, so a failure leaves the handle as it was.
    uint8_t* copy = CopyLinkedData(data, size);
    if (copy == nullptr)
        return false;
    linkedData = copy;
    linkedSize = size;
    dataNotOwned = 0;
    return true;
}

void SubstanceHandle::Release()
{
    // fetch_sub returns the count before the decrement: from 2 it returns 2 and the handle lives
    // on, from 1 it returns 1 and teardown follows.
    if (refCount.fetch_sub(1) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        system->UnregisterHandle(*this);
        system->ReleaseKitHandle(kitHandle);
    }
    else
    {
        ProceduralKitReleaseHandle(kitHandle);
    }
    // Data marked as not owned is left for its owner to free.
    if (dataNotOwned == 0)
        FreeWithLabel(const_cast<uint8_t*>(linkedData), kMemSubstance);
    this->~SubstanceHandle();
    FreeWithLabel(this, kMemSubstance);
}

// The member defaults leave every pointer null, so the assignment finds no old references to
// release.
SubstanceData::SubstanceData(const SubstanceData& other)
{
    *this = other;
}

SubstanceData& SubstanceData::operator=(const SubstanceData& other)
{
    if (this == &other)
        return *this;
    // References of the copy are taken before those of the overwritten data
    // are dropped, so that assigning data that shares them keeps them alive.
    if (other.handle != nullptr)
        other.handle->AddRef();
    if (other.packageData != nullptr)
        other.packageData->Retain();
    for (const auto& [key, shared] : other.sharedImageData)
        shared->Retain();
    ReleaseReferences();
    materialID = other.materialID;
    handle = other.handle;
    packageData = other.packageData;
    name = other.name;
    flags = other.flags;
    inputs = other.inputs;
    // The copied entries carry texture and description but no owned image.
    inputImages = other.inputImages;
    outputs = other.outputs;
    sharedImageData = other.sharedImageData;
    hash = other.hash;
    loadingBehaviour = other.loadingBehaviour;
    return *this;
}

SubstanceData::~SubstanceData()
{
    ReleaseReferences();
}

void SubstanceData::ReleaseReferences()
{
    if (handle != nullptr)
        handle->Release();
    if (packageData != nullptr)
        packageData->Release();
    for (const auto& [key, shared] : sharedImageData)
        shared->Release(kMemSubstance);
    // Cleared so that a later assignment or the destructor can't release the same references
    // twice.
    handle = nullptr;
    packageData = nullptr;
    sharedImageData.clear();
}

// Taking the new reference first makes setting the same handle harmless: a count of 1 goes to 2
// and back to 1, where the reverse order would destroy it.
void SubstanceData::SetHandle(SubstanceHandle* newHandle)
{
    if (newHandle != nullptr)
        newHandle->AddRef();
    if (handle != nullptr)
        handle->Release();
    handle = newHandle;
}

void SubstanceData::SetPackageData(SubstancePackageData* newPackage)
{
    if (newPackage != nullptr)
        newPackage->Retain();
    if (packageData != nullptr)
        packageData->Release();
    packageData = newPackage;
}

void SubstanceData::FreeInputImages()
{
    for (SubstanceInputImage& image : inputImages)
        image.FreeImage();
}

// The copy holds its own references, so the handle and package outlast changes to the source. It
// must end in DeleteCopy, which matches this allocation.
SubstanceData* SubstanceData::NewCopy(const SubstanceData& source)
{
    void* memory = AllocateWithLabel(sizeof(SubstanceData), alignof(SubstanceData), kMemSubstance, kAllocateMayFail);
    return memory != nullptr ? new (memory) SubstanceData(source) : nullptr;
}

void SubstanceData::DeleteCopy(SubstanceData* copy)
{
    if (copy == nullptr)
        return;
    copy->~SubstanceData();
    FreeWithLabel(copy, kMemSubstance);
}
