/*
 * Lets animation clips drive a renderer's material slots and shader properties. ParseAttribute
 * turns a clip's path into a 32-bit attribute, BindValue turns that into the number kept in the
 * bound curve, and the getters and setters decode this number at playback. Material slots are read
 * and written on the renderer itself, while property values are written to its own property block
 * and read from there first, then from its materials. Property names must be registered before
 * BindValue looks them up by hash, which ParseAttribute sees to. Both binding objects are created
 * and freed together here.
 */
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Both are null while not installed. The first one stands for the pair in the checks of install
// and remove.
RendererAnimationBinding* gRendererBinding = nullptr;
RendererMaterialAnimationBinding* gRendererMaterialBinding = nullptr;

constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";
// The bound name of a property no registered name hashes to.
constexpr uint32_t kUnknownPropertyName = 0x0FFFFFFFu;
// Dynamic lightmap indices below this one place a renderer in real-time GI.
constexpr uint16_t kFirstUnusedLightmapIndex = 0xFFFE;
// Components count from 0 in the order red, green, blue, alpha.
constexpr int kBlueComponent = 2;
constexpr int kAlphaComponent = 3;

// Requested at static initialisation, so that the registry resolves it at start-up.
FastPropertyName& EmissionColorName()
{
    static FastPropertyName name;
    return name;
}
// The initialiser is run for its side effect. The name sits in a function-local static, so it is
// constructed on first use whatever the order of static initialisation.
const bool gEmissionColorRequested = [] {
    EmissionColorName().Init("_EmissionColor");
    return true;
}();

// Slots come from stored files: an index is a slot only below the count.
bool IsMaterialSlot(const Renderer& renderer, uintptr_t slot)
{
    // The comparison is unsigned. With three materials, slots 0 to 2 pass and 3 fails.
    return slot < uintptr_t(renderer.GetMaterialCount());
}

// The bound curve's value holds the attribute with the name's number in
// place of its hash.
struct BoundProperty
{
    FastPropertyName name;
    int component;
    uint32_t kind;
};

// Reverses MakeAttribute. For example, 0x60000012 gives name number 18, component 2 and kind 1,
// which is the blue of a colour. The two kind bits can also hold 3, which is no PropertyKind, so
// users of the result have to reject it.
BoundProperty UnpackBoundProperty(const BoundCurve& bound)
{
    using Binding = RendererMaterialAnimationBinding;
    const uint32_t packed = uint32_t(reinterpret_cast<uintptr_t>(bound.value));
    BoundProperty property;
    property.name.index = int32_t(packed & Binding::kNameMask);
    property.component = int((packed >> Binding::kComponentShift) & 3u);
    property.kind = packed >> Binding::kKindShift;
    return property;
}

// The value in the renderer's property block, when it holds one.
bool ReadPropertyBlock(const ShaderPropertyBlock& block, const BoundProperty& property, float& value)
{
    using Binding = RendererMaterialAnimationBinding;
    switch (property.kind)
    {
    case Binding::kVectorComponent:
        if (const float* vector = block.FindVector(property.name))
        {
            value = vector[property.component];
            return true;
        }
        return false;
    case Binding::kColorComponent:
    {
        // Colours go through GetColor instead of the raw vector, matching SetColorComponent on the
        // writing side.
        ColorRGBAf color;
        if (!block.GetColor(property.name, color))
            return false;
        value = color[property.component];
        return true;
    }
    case Binding::kFloatProperty:
        if (const float* number = block.FindFloat(property.name))
        {
            value = *number;
            return true;
        }
        return false;
    default: return false;
    }
}

// The value of the first material of the renderer that has the property.
bool ReadMaterials(const Renderer& renderer, const BoundProperty& property, float& value)
{
    using Binding = RendererMaterialAnimationBinding;
    if (property.kind > Binding::kFloatProperty)
        return false;
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        // Empty slots and materials without the property are passed over, so slot order decides
        // which value is seen.
        Material* material = PPtr<Material>(renderer.GetMaterialID(slot));
        if (material == nullptr || !material->HasProperty(property.name))
            continue;
        value = property.kind == Binding::kFloatProperty ? material->GetFloat(property.name)
                                                         : material->GetColor(property.name)[property.component];
        return true;
    }
    return false;
}

// The GI runtime keeps a renderer's emission in its own images.
void UpdateEmission(Renderer& renderer, const ShaderPropertyBlock& block, const BoundProperty& property)
{
    // Red, green and blue arrive as separate curves, so waiting for blue hands the colour over
    // once instead of once per component. The whole colour is then read back from the block.
    // Lightmap index 0xFFFD is the last that counts as real-time GI.
    if (property.component != kBlueComponent || !(property.name == EmissionColorName()) ||
        renderer.GetDynamicLightmapIndex() >= kFirstUnusedLightmapIndex)
        return;
    ColorRGBAf emission;
    IEnlighten* gi = GetEnlightenRuntimeManager();
    if (gi != nullptr && block.GetColor(property.name, emission))
        gi->SetRendererEmissive(renderer, emission);
}
} // namespace

void RendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer& renderer = *static_cast<Renderer*>(bound.target);
    // The pointer field carries the slot number itself and must not be dereferenced. It is checked
    // at every access because the material count can change after binding.
    const uintptr_t slot = reinterpret_cast<uintptr_t>(bound.value);
    if (IsMaterialSlot(renderer, slot))
        renderer.SetMaterial(instanceID, int(slot));
}

int32_t RendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    const Renderer& renderer = *static_cast<const Renderer*>(bound.target);
    const uintptr_t slot = reinterpret_cast<uintptr_t>(bound.value);
    // Instance ID 0 stands for no material.
    return IsMaterialSlot(renderer, slot) ? renderer.GetMaterialID(int(slot)) : 0;
}

bool RendererAnimationBinding::ParseAttribute(const char* attribute, bool isObjectReferenceCurve,
                                              GenericBinding& binding) const
{
    if (!isObjectReferenceCurve || std::strchr(attribute, ']') == nullptr ||
        std::strncmp(attribute, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    // The prefix ends in the bracket, so the search cannot fail. "m_Materials.Array.data[2]" gives
    // slot 2. No upper limit is tested, as the renderer is not known here.
    const long slot = StringToInt(std::strchr(attribute, '[') + 1);
    // Every negative index fails as -1 does: no slot lies below 0.
    if (slot < 0)
        return false;
    binding.attribute = uint32_t(slot);
    binding.classID = Renderer::kClassID;
    binding.customType = kCustomBindingType;
    binding.isPPtrCurve = 1;
    return true;
}

int32_t RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    bound.value = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    // Tells the caller that the curve's values are materials.
    return Material::kClassID;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    const Renderer& renderer = *static_cast<const Renderer*>(bound.target);
    const BoundProperty property = UnpackBoundProperty(bound);
    float value = 0.0f;
    // The block overrides the materials, so an animated value is read back before the shared one.
    const ShaderPropertyBlock* block = renderer.GetCustomProperties();
    if (block != nullptr && ReadPropertyBlock(*block, property, value))
        return value;
    return ReadMaterials(renderer, property, value) ? value : 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    const BoundProperty property = UnpackBoundProperty(bound);
    // Tested before the block is fetched, so that an invalid kind does not give the renderer a
    // property block it never had.
    if (property.kind > kFloatProperty)
        return;
    Renderer& renderer = *static_cast<Renderer*>(bound.target);
    ShaderPropertyBlock& block = renderer.GetOrCreateCustomProperties();
    switch (property.kind)
    {
    case kVectorComponent: block.SetComponent(property.name, 4, property.component, value); break;
    // Alpha is no gamma quantity: only the colour channels are converted.
    case kColorComponent:
        if (property.component == kAlphaComponent)
            block.SetComponent(property.name, 4, property.component, value);
        else
            block.SetColorComponent(property.name, 4, property.component, value);
        break;
    default: block.SetFloat(property.name, value); break;
    }
    // The hash has to follow the write it covers, and the emission update reads the new colour
    // from the block.
    block.UpdateHash();
    UpdateEmission(renderer, block, property);
}

bool RendererMaterialAnimationBinding::ParseAttribute(const char* attribute, bool isObjectReferenceCurve,
                                                      GenericBinding& binding) const
{
    if (isObjectReferenceCurve ||
        std::strncmp(attribute, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    const char* rest = attribute + sizeof(kMaterialPropertyPrefix) - 1;
    // The first dot ends the name, so a property name cannot contain one: a second dot makes the
    // component longer than one character and the path fails.
    const char* dot = std::strchr(rest, '.');
    const std::string name = dot != nullptr ? std::string(rest, dot) : std::string(rest);
    // Registered before the component is looked at: a path that fails on its
    // component still leaves its property name known.
    FastPropertyName registered;
    registered.Init(name.c_str());
    PropertyKind kind = kFloatProperty;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        // The component must be exactly one character. The test for the end of the string is
        // needed because strchr also finds the terminator and would report component 4.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        static constexpr char kVectorComponents[] = "xyzw";
        static constexpr char kColorComponents[] = "rgba";
        if (const char* found = std::strchr(kVectorComponents, dot[1]))
        {
            kind = kVectorComponent;
            component = uint32_t(found - kVectorComponents);
        }
        else if (const char* found = std::strchr(kColorComponents, dot[1]))
        {
            kind = kColorComponent;
            component = uint32_t(found - kColorComponents);
        }
        else
            return false;
    }
    // "material._Color.g" yields kind 1 and component 1, so the top four bits are 0x5; a plain
    // float such as "material._Cutoff" has 0x8 there. The hash loses its top four bits to make
    // room.
    binding.attribute = MakeAttribute(kind, component, FastPropertyName::HashName(name.c_str()));
    binding.classID = Renderer::kClassID;
    binding.customType = kCustomBindingType;
    binding.isPPtrCurve = 0;
    return true;
}

int32_t RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    const int32_t found = FastPropertyName::FindByHash(binding.attribute & kNameMask);
    const uint32_t name = found >= 0 ? uint32_t(found) & kNameMask : kUnknownPropertyName;
    // Kind and component stay and the name part alone is replaced: 0x80001234 becomes 0x80000012
    // when the hash belongs to name 18, and 0x8FFFFFFF when no name matches.
    bound.value = reinterpret_cast<void*>(uintptr_t((binding.attribute & ~kNameMask) | name));
    return kBoundValueFloat;
}

void InstallRendererAnimationBindings()
{
    IAnimation* animation = GetMotrixAnimation();
    // Without an animation module nothing is allocated, and the later removal finds null and
    // returns.
    if (animation == nullptr || gRendererBinding != nullptr)
        return;
    gRendererBinding =
        new (AllocateWithLabel(sizeof(RendererAnimationBinding), 16, kMemAnimation)) RendererAnimationBinding();
    gRendererMaterialBinding = new (AllocateWithLabel(sizeof(RendererMaterialAnimationBinding), 16, kMemAnimation))
        RendererMaterialAnimationBinding();
    animation->RegisterAnimationBinding(Renderer::kClassID, RendererAnimationBinding::kCustomBindingType,
                                        gRendererBinding);
    animation->RegisterAnimationBinding(Renderer::kClassID, RendererMaterialAnimationBinding::kCustomBindingType,
                                        gRendererMaterialBinding);
}

void RemoveRendererAnimationBindings()
{
    if (gRendererBinding == nullptr)
        return;
    // The objects were built with placement new in labelled memory, so the destructor is called by
    // hand and the memory freed under the same label.
    gRendererBinding->~RendererAnimationBinding();
    FreeWithLabel(gRendererBinding, kMemAnimation);
    gRendererMaterialBinding->~RendererMaterialAnimationBinding();
    FreeWithLabel(gRendererMaterialBinding, kMemAnimation);
    // Null again, so that a later install creates new bindings.
    gRendererBinding = nullptr;
    gRendererMaterialBinding = nullptr;
}
