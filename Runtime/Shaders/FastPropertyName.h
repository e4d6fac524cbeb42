#pragma once

#include <cstdint>

// A shader property name turned once into a number that is then compared and
// stored instead of the text. The top two bits tell registered names (00)
// from the graphics device's built-in vectors (01), matrices (10) and
// textures (11), whose low bits index the device's built-in value stores.
struct FastPropertyName
{
    static constexpr int32_t kNotInitialized = -1;
    static constexpr uint32_t kBuiltinVectorFlag = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrixFlag = 0x80000000u;
    static constexpr uint32_t kBuiltinTextureFlag = 0xC0000000u;
    static constexpr uint32_t kBuiltinFlagMask = 0xC0000000u;
    static constexpr uint32_t kHashMask = 0x0FFFFFFFu;

    int32_t index = kNotInitialized;

    // Gives this holder the number of the text. Before start-up the request
    // waits in a queue (the holder keeps -1) and the text must stay valid
    // until start-up resolves it.
    void Init(const char* name);
    // "<noninit>" for -1 and for numbers nobody handed out; an alias of a
    // built-in reads back as the built-in's canonical text.
    const char* GetName() const;

    // The low 28 bits of the text's CRC-32.
    static uint32_t HashName(const char* name);
    // The number of a known name with that hash (the last in text order when
    // several share it), or -1.
    static int32_t FindByHash(uint32_t hash);

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
};

// The slot in the device's store of a built-in name of the group (one of the
// kBuiltin*Flag values), or -1 for a name of any other group or none.
inline int BuiltinSlotOf(FastPropertyName name, uint32_t groupFlag)
{
    if ((uint32_t(name.index) & FastPropertyName::kBuiltinFlagMask) != groupFlag)
        return -1;
    return int(uint32_t(name.index) & ~FastPropertyName::kBuiltinFlagMask);
}

// The registry's start-up and clean-up steps, run from the start-up registry.
// Start-up resolves the requests queued before it, in request order.
void InitializePropertyNameRegistry();
// Numbers already handed out are left as they are.
void CleanupPropertyNameRegistry();
