#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/CStringLess.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>
#include <map>

namespace
{
constexpr const char* kNotInitializedName = "<noninit>";
constexpr int kMaxEarlyRequests = 500;

// The name map and the name table; the record lives under the Shader label.
struct PropertyNameRegistry
{
    // Owns every text copy; the table points at the same copies.
    std::map<const char*, int32_t, CStringLess> numbers;
    dynamic_array<const char*> names{kMemDynamicArray};
};

PropertyNameRegistry* gRegistry;

// Requests made before start-up, typically from static initialisers. Plain
// data, so it is usable whatever the static-initialisation order.
struct EarlyRequest
{
    FastPropertyName* holder;
    const char* name;
};
EarlyRequest gEarlyRequests[kMaxEarlyRequests];
int gEarlyRequestCount;

struct BuiltinGroupFlag
{
    bool (*lookup)(const char* name, int* outIndex);
    const char* (*name)(int index);
    uint32_t flag;
};

// The per-draw matrices are not among them: their names register as ordinary ones.
constexpr BuiltinGroupFlag kConsultedGroups[] = {
    {IsBuiltinVector, GetBuiltinVectorName, FastPropertyName::kBuiltinVectorFlag},
    {IsBuiltinMatrix, GetBuiltinMatrixName, FastPropertyName::kBuiltinMatrixFlag},
    {IsBuiltinTexture, GetBuiltinTextureName, FastPropertyName::kBuiltinTextureFlag},
};

void QueueEarlyRequest(FastPropertyName* holder, const char* name)
{
    if (gEarlyRequestCount == kMaxEarlyRequests)
    {
        ErrorString(Format("Too many shader property names requested before start-up (at most %d); '%s' stays "
                           "uninitialised",
                           kMaxEarlyRequests, name)
                        .c_str());
        return;
    }
    gEarlyRequests[gEarlyRequestCount++] = {holder, name};
}

char* CopyText(const char* name)
{
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(size, 16, kMemShader));
    std::memcpy(copy, name, size);
    return copy;
}

int32_t BuiltinNumber(const char* name)
{
    for (const BuiltinGroupFlag& consulted : kConsultedGroups)
    {
        int index = 0;
        if (consulted.lookup(name, &index))
            return int32_t(consulted.flag | uint32_t(index));
    }
    return FastPropertyName::kNotInitialized;
}

int32_t Register(const char* name)
{
    auto found = gRegistry->numbers.find(name);
    if (found != gRegistry->numbers.end())
        return found->second;
    const char* copy = CopyText(name);
    int32_t number = BuiltinNumber(copy);
    if (number == FastPropertyName::kNotInitialized)
    {
        number = int32_t(gRegistry->names.size());
        gRegistry->names.push_back(copy);
        // Parameter records know the per-draw matrices by their numbers.
        int perDraw = -1;
        if (IsBuiltinPerDrawMatrix(copy, &perDraw))
            SetBuiltinPerDrawMatrixNameID(perDraw, number);
    }
    gRegistry->numbers.emplace(copy, number);
    return number;
}

const char* BuiltinName(uint32_t number)
{
    const int index = int(number & ~FastPropertyName::kBuiltinFlagMask);
    for (const BuiltinGroupFlag& consulted : kConsultedGroups)
    {
        if ((number & FastPropertyName::kBuiltinFlagMask) == consulted.flag)
            return consulted.name(index);
    }
    return nullptr;
}

const StartupCleanupRegistration gPropertyNameRegistration([](void*) { InitializePropertyNameRegistry(); },
                                                           [](void*) { CleanupPropertyNameRegistry(); });
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (gRegistry == nullptr)
    {
        QueueEarlyRequest(this, name);
        return;
    }
    index = Register(name);
}

const char* FastPropertyName::GetName() const
{
    if (index == kNotInitialized)
        return kNotInitializedName;
    const uint32_t number = uint32_t(index);
    if ((number & kBuiltinFlagMask) != 0)
    {
        const char* builtin = BuiltinName(number);
        return builtin != nullptr ? builtin : kNotInitializedName;
    }
    if (gRegistry == nullptr || number >= gRegistry->names.size())
        return kNotInitializedName;
    return gRegistry->names[number];
}

uint32_t FastPropertyName::HashName(const char* name)
{
    const uint32_t crc = CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name)));
    return crc & kHashMask;
}

int32_t FastPropertyName::FindByHash(uint32_t hash)
{
    if (gRegistry == nullptr)
        return kNotInitialized;
    int32_t result = kNotInitialized;
    for (const auto& [text, number] : gRegistry->numbers)
    {
        if (HashName(text) == hash)
            result = number;
    }
    return result;
}

void InitializePropertyNameRegistry()
{
    if (gRegistry != nullptr)
        return;
    BuiltinParamRegistry::Create();
    gRegistry = NewWithLabel<PropertyNameRegistry>(kMemShader);
    // Resolving may queue nothing new: the registry exists from here on. The
    // resolved queue is emptied: a request made after a later clean-up may come
    // from a holder that is gone by the next start-up, and replaying the old
    // requests then would write through holders that no longer exist.
    for (int i = 0; i < gEarlyRequestCount; ++i)
        gEarlyRequests[i].holder->Init(gEarlyRequests[i].name);
    gEarlyRequestCount = 0;
}

void CleanupPropertyNameRegistry()
{
    if (gRegistry == nullptr)
        return;
    for (const auto& entry : gRegistry->numbers)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
    DeleteWithLabel(gRegistry, kMemShader);
    gRegistry = nullptr;
    for (int i = 0; i < kBuiltinPerDrawMatrixCount; ++i)
        SetBuiltinPerDrawMatrixNameID(i, FastPropertyName::kNotInitialized);
    BuiltinParamRegistry::Destroy();
}
