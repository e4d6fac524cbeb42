#include "Runtime/Core/Modules/RegistrationLists.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ClassTable.h"
#include "Runtime/Core/Objects/GameManager.h"

#include <array>
#include <utility>

const char* const kClassRegistrationOrder[] = {
    "AssetBundle",
    "NamedObject",
    "EditorExtension",
    "Mesh",
    "Renderer",
    "Component",
    "GUILayer",
    "Behaviour",
    "Texture",
    "Texture2D",
    "RenderTexture",
    "RectTransform",
    "Transform",
    "TextAsset",
    "Shader",
    "Material",
    "Sprite",
    "Camera",
    "MoxtarBehaviour",
    "GameObject",
    "ParticleSystem",
    "Collider2D",
    "AudioClip",
    "SampleClip",
    "AudioSource",
    "AudioBehaviour",
    "Animator",
    "DirectorPlayer",
    "Font",
    "Canvas",
    "CanvasGroup",
    "CanvasRenderer",
    "SpriteRenderer",
    "Collider",
    "RuntimeAnimatorController",
    "PreloadData",
    "Cubemap",
    "Texture3D",
    "LevelGameManager",
    "GameManager",
    "AnimationClip",
    "Motion",
    "AudioListener",
    "AnimatorController",
    "RenderSettings",
    "MoxtarScript",
    "FlareLayer",
    "LightmapSettings",
    "LightProbes",
    "TimeManager",
    "GlobalGameManager",
    "AudioManager",
    "InputManager",
    "Physics2DSettings",
    "GraphicsSettings",
    "QualitySettings",
    "PhysicsManager",
    "TagManager",
    "ScriptMapper",
    "DelayedCallManager",
    "MoxtarManager",
    "PlayerSettings",
    "BuildSettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "RuntimeInitializeOnLoadManager",
};
const int kClassRegistrationCount = int(sizeof(kClassRegistrationOrder) / sizeof(kClassRegistrationOrder[0]));
static_assert(sizeof(kClassRegistrationOrder) / sizeof(kClassRegistrationOrder[0]) == 67);

namespace
{
std::array<ModuleRegistrar, kOptionalModuleCount> gModuleRegistrars;
std::array<ClassRegistrar, kClassCount> gClassRegistrars;

template<class T>
void RegisterCoreClassCallbacks()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>);
}

// Classes of the core whose code exists; every other class of the table is
// registered from its table entry until its subsystem installs its registrar.
ClassRegistrar CoreClassRegistrar(int classID)
{
    switch (classID)
    {
    case EditorExtension::kClassID: return &RegisterCoreClassCallbacks<EditorExtension>;
    case GameManager::kClassID: return &RegisterCoreClassCallbacks<GameManager>;
    case GlobalGameManager::kClassID: return &RegisterCoreClassCallbacks<GlobalGameManager>;
    case LevelGameManager::kClassID: return &RegisterCoreClassCallbacks<LevelGameManager>;
    default: return nullptr;
    }
}

template<size_t Index>
void RegisterClassFromTable()
{
    const ClassTableEntry& entry = kClassTable[Index];
    RegisterBaseClassIfNeeded(entry.baseClassID);
    RegisterClass(entry.classID, entry.baseClassID, entry.name, 0, nullptr, entry.isAbstract);
}

template<size_t Index>
void RegisterTableClassCallbacks()
{
    RegisterClassCallbacks(kClassTable[Index].classID, &RegisterClassFromTable<Index>);
}

template<size_t... Indices>
constexpr std::array<ClassRegistrar, sizeof...(Indices)> MakeTableRegistrars(std::index_sequence<Indices...>)
{
    return {&RegisterTableClassCallbacks<Indices>...};
}

const std::array<ClassRegistrar, kClassTableSize> kTableRegistrars =
    MakeTableRegistrars(std::make_index_sequence<kClassTableSize>());

ClassRegistrar RegistrarForClass(const ClassTableEntry& entry)
{
    if (ClassRegistrar installed = gClassRegistrars[size_t(entry.classID)])
        return installed;
    if (ClassRegistrar core = CoreClassRegistrar(entry.classID))
        return core;
    return kTableRegistrars[size_t(&entry - kClassTable)];
}
} // namespace

void SetModuleRegistrar(OptionalModule module, ModuleRegistrar registrar)
{
    gModuleRegistrars[module] = registrar;
}

void SetClassRegistrar(int classID, ClassRegistrar registrar)
{
    gClassRegistrars[size_t(classID)] = registrar;
}

void RegisterAllModules(ModuleCallbacks& callbacks)
{
    for (ModuleRegistrar registrar : gModuleRegistrars)
    {
        if (registrar)
            registrar(callbacks);
    }
}

void RegisterAllClasses()
{
    for (const char* name : kClassRegistrationOrder)
        RegistrarForClass (*FindClassTableEntryByName(name))();
}
