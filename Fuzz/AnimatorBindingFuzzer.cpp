// Binds a fuzzed clip to a small hierarchy as a fuzzed Animator would, and
// writes values through the bindings. The input holds the Animator's stored
// settings, a byte of choices and an animation clip; the clip's stored
// generic bindings (paths, attributes, class IDs, custom types, scripts) go
// through the animation set, the controller bindings with and without a
// transform hierarchy and the binding cache (with the renderers' material
// bindings installed), and the defaults and a perturbed copy of them are
// written to the transforms, fields, renderers and game objects they name,
// before and after a bound child is destroyed.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
ResourceImageSlots gImageSlots = {};
MotrixAnimation gAnimationModule;

// Choice bits of the byte after the Animator's settings.
enum Choices
{
    kPerturbValues = 1 << 0,
    kDestroyChild = 1 << 1,
    kWithoutSettings = 1 << 2,
};

// Root with children "Hips" (and below it "Spine") and "Body", each with a
// game object; Body renders with two material slots.
struct Hierarchy
{
    Hierarchy()
    {
        root = CreateGameObject("Root", "Transform", nullptr);
        GameObject* hips = CreateGameObject("Hips", "Transform", nullptr);
        GameObject* spine = CreateGameObject("Spine", "Transform", nullptr);
        body = CreateGameObject("Body", "Transform", "SpriteRenderer", nullptr);
        static_cast<Renderer*>(body->FindComponentOfClass(ClassID::Renderer))->SetMaterialCount(2);
        hips->GetTransform()->SetParent(root->GetTransform(), 0);
        spine->GetTransform()->SetParent(hips->GetTransform(), 0);
        body->GetTransform()->SetParent(root->GetTransform(), 0);
    }
    ~Hierarchy() { DestroyGameObjectHierarchy(*root); }

    GameObject* root;
    GameObject* body;
};

void Perturb(motrix::ValueArray& values, uint8_t seed)
{
    const float offset = float(seed) * 0.25f - 16.0f;
    for (uint32_t i = 0; i < values.m_FloatValues.size(); ++i)
        values.m_FloatValues[i] += offset;
    for (uint32_t i = 0; i < values.m_IntValues.size(); ++i)
        values.m_IntValues[i] += int32_t(seed);
    for (auto* array : {&values.m_PositionValues, &values.m_QuaternionValues, &values.m_ScaleValues})
        for (uint32_t i = 0; i < array->size(); ++i)
            (*array)[i].x += offset;
}

void Write(const ControllerBindings& bindings, const motrix::ValueArray& values, Transform& root, bool rootMotion)
{
    WriteTransformValues(bindings, values, &root);
    if (HasRootTransformValues(bindings, rootMotion))
        WriteRootTransformValues(bindings, values, root, rootMotion);
    WriteBoundFloatValues(bindings.m_Floats.data(), uint32_t(bindings.m_Floats.size()), values.m_FloatValues.data());
    WriteBoundObjectReferences(bindings.m_ObjectReferences.data(), uint32_t(bindings.m_ObjectReferences.size()),
                               values.m_IntValues.data());
    FlushTransformChanges(root);
}

void BindAndWrite(AnimationClip& clip, const Animator& settings, uint8_t choices, uint8_t seed)
{
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    AnimationClip* clips[] = {&clip};
    AnimationSetBindings* set = CreateAnimationSetBindingsForClips(clips, allocator);
    motrix::AvatarConstant* avatar = motrix::CreateDefaultAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                         -1, motrix::XformIdentity(), allocator);
    if (set != nullptr && avatar != nullptr && set->m_Constant->m_ValueConstant != nullptr)
    {
        Hierarchy hierarchy;
        Transform& root = *hierarchy.root->GetTransform();
        const bool hasHierarchy = settings.GetHasTransformHierarchy();
        const bool optimize = settings.GetAllowConstantClipSamplingOptimization();
        AvatarBindings* avatarBindings = hasHierarchy ? BindSkeletonTransforms(root, *avatar, allocator)
                                                      : BindExposedTransforms(root, *avatar, allocator);
        ControllerBindings* bindings =
            avatarBindings == nullptr ? nullptr
            : hasHierarchy            ? BuildControllerBindings(*set, root, *avatar, nullptr, optimize, allocator)
                           : BuildControllerBindingsWithoutHierarchy(*set, root, *avatar, nullptr, *avatarBindings,
                                                                     optimize, allocator);
        if (bindings != nullptr)
        {
            motrix::ValueArray* values = motrix::CreateValueArray(*bindings->m_Values.m_ValueConstant, allocator);
            if (values != nullptr)
            {
                motrix::ValueArrayCopy(*bindings->m_Values.m_DefaultValues, *values);
                if (choices & kPerturbValues)
                    Perturb(*values, seed);
                Write(*bindings, *values, root, settings.GetApplyRootMotion());
                if (choices & kDestroyChild)
                {
                    DestroyGameObjectHierarchy(*hierarchy.body);
                    Write(*bindings, *values, root, settings.GetApplyRootMotion());
                }
                motrix::DestroyValueArray(values, allocator);
            }
        }
        FreeControllerBindings(bindings, allocator);
        FreeAvatarBindings(avatarBindings, allocator);
    }
    motrix::DestroyDefaultAvatarConstant(avatar, allocator);
    DestroyAnimationSetBindings(set, allocator);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    RegisterCore();
    RegisterAnimation();
    RegisterCamera();
    RegisterAllClasses();
    InitializeClassRegistry();
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    BuildMessageRegistry();
    GameObject::InitializeClass();
    FinalizeMessageHandlers();
    InitializeAnimationBindingCache();
    SetMotrixAnimation(&gAnimationModule);
    InstallRendererAnimationBindings();
    return 0;
}

// Byte 0: the length n of the Animator's stored settings that follow; then
// the choices and the perturbation seed; the rest is the clip's block reader
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t settingsSize = std::min<size_t>(data[0], size - 3);
    Animator settings(kMemBaseObject);
    settings.Reset();
    const uint8_t choices = data[1 + settingsSize];
    if (settingsSize != 0 && !(choices & kWithoutSettings))
    {
        std::vector<uint8_t> bytes(data + 1, data + 1 + settingsSize);
        std::vector<uint8_t*> blocks = FuzzSupport::SplitIntoBlocks(bytes, 64);
        MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), 64);
        BinaryObjectReader reader(0, kMemBaseObject, cacher, 0, bytes.size());
        settings.VirtualSerialize(reader);
        reader.End();
    }
    const uint8_t seed = data[2 + settingsSize];
    FuzzSupport::ReadBlocks(data + 3 + settingsSize, size - 3 - settingsSize,
                            [&](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
                                AnimationClip clip(kMemBaseObject);
                                BinaryObjectReader reader(0, kMemBaseObject, cacher, input.start, input.rangeSize);
                                reader.GetStream().SetResourceImages(gImageSlots);
                                clip.VirtualSerialize(reader);
                                reader.End();
                                BindAndWrite(clip, settings, choices, seed);
                            });
    return 0;
}
