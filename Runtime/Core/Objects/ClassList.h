/*
 * Describes the engine's classes once, as macro lists, and expands those lists into ID constants
 * and lookup tables that cannot drift apart. A class enters the program's type information by its
 * line in one of the lists; the constants come first, because the table rows name their base
 * classes through them. Classes then pull their own ID, base, name and abstract flag out of the
 * tables with DECLARE_CLASS_CONSTANTS, and registration walks the same rows at run time. The two
 * lookup functions run only in the compiler, so a wrong ID ends the build and not the program.
 */
#pragma once

#include <cstddef>

// Every engine class this build registers, one line each: CLASS(name, class
// ID, base class, abstract). Object, the root, comes first; the lines after it are in
// the order in which the class registration list registers the classes.
// Classes whose code is not part of the build yet are listed too, so that
// type tests already answer as they will once it is.
#define ENGINE_CLASS_LIST(CLASS)                                                                                       \
    CLASS(Object, 0, None, true)                                                                                       \
    CLASS(AssetBundle, 142, NamedObject, false)                                                                        \
    CLASS(NamedObject, 130, EditorExtension, true)                                                                     \
    CLASS(EditorExtension, 18, Object, false)                                                                          \
    CLASS(Mesh, 43, NamedObject, false)                                                                                \
    CLASS(Renderer, 25, Component, true)                                                                               \
    CLASS(Component, 2, EditorExtension, false)                                                                        \
    CLASS(GUILayer, 92, Behaviour, false)                                                                              \
    CLASS(Behaviour, 8, Component, true)                                                                               \
    CLASS(Texture, 27, NamedObject, true)                                                                              \
    CLASS(Texture2D, 28, Texture, false)                                                                               \
    CLASS(RenderTexture, 84, Texture, false)                                                                           \
    CLASS(RectTransform, 224, Transform, false)                                                                        \
    CLASS(Transform, 4, Component, false)                                                                              \
    CLASS(TextAsset, 49, NamedObject, false)                                                                           \
    CLASS(Shader, 48, TextAsset, false)                                                                                \
    CLASS(Material, 21, NamedObject, false)                                                                            \
    CLASS(Sprite, 213, NamedObject, false)                                                                             \
    CLASS(Camera, 20, Behaviour, false)                                                                                \
    CLASS(MoxtarBehaviour, 114, Behaviour, false)                                                                      \
    CLASS(GameObject, 1, EditorExtension, false)                                                                       \
    CLASS(ParticleSystem, 198, Component, false)                                                                       \
    CLASS(Collider2D, 53, Behaviour, true)                                                                             \
    CLASS(AudioClip, 83, SampleClip, false)                                                                            \
    CLASS(SampleClip, 271, NamedObject, false)                                                                         \
    CLASS(AudioSource, 82, AudioBehaviour, false)                                                                      \
    CLASS(AudioBehaviour, 180, Behaviour, true)                                                                        \
    CLASS(Animator, 95, DirectorPlayer, false)                                                                         \
    CLASS(DirectorPlayer, 320, Behaviour, true)                                                                        \
    CLASS(Font, 128, NamedObject, false)                                                                               \
    CLASS(Canvas, 223, Behaviour, false)                                                                               \
    CLASS(CanvasGroup, 225, Behaviour, false)                                                                          \
    CLASS(CanvasRenderer, 222, Component, false)                                                                       \
    CLASS(SpriteRenderer, 212, Renderer, false)                                                                        \
    CLASS(Collider, 56, Component, true)                                                                               \
    CLASS(RuntimeAnimatorController, 93, NamedObject, true)                                                            \
    CLASS(PreloadData, 150, NamedObject, false)                                                                        \
    CLASS(Cubemap, 89, Texture2D, false)                                                                               \
    CLASS(Texture3D, 117, Texture, false)                                                                              \
    CLASS(LevelGameManager, 3, GameManager, true)                                                                      \
    CLASS(GameManager, 9, Object, true)                                                                                \
    CLASS(AnimationClip, 74, Motion, false)                                                                            \
    CLASS(Motion, 207, NamedObject, true)                                                                              \
    CLASS(AudioListener, 81, AudioBehaviour, false)                                                                    \
    CLASS(AnimatorController, 91, RuntimeAnimatorController, false)                                                    \
    CLASS(RenderSettings, 104, LevelGameManager, false)                                                                \
    CLASS(MoxtarScript, 115, TextAsset, false)                                                                         \
    CLASS(FlareLayer, 124, Behaviour, false)                                                                           \
    CLASS(LightmapSettings, 157, LevelGameManager, false)                                                              \
    CLASS(LightProbes, 258, NamedObject, false)                                                                        \
    CLASS(TimeManager, 5, GlobalGameManager, false)                                                                    \
    CLASS(GlobalGameManager, 6, GameManager, true)                                                                     \
    CLASS(AudioManager, 11, GlobalGameManager, false)                                                                  \
    CLASS(InputManager, 13, GlobalGameManager, false)                                                                  \
    CLASS(Physics2DSettings, 19, GlobalGameManager, false)                                                             \
    CLASS(GraphicsSettings, 30, GlobalGameManager, false)                                                              \
    CLASS(QualitySettings, 47, GlobalGameManager, false)                                                               \
    CLASS(PhysicsManager, 55, GlobalGameManager, false)                                                                \
    CLASS(TagManager, 78, GlobalGameManager, false)                                                                    \
    CLASS(ScriptMapper, 94, GlobalGameManager, false)                                                                  \
    CLASS(DelayedCallManager, 98, GlobalGameManager, false)                                                            \
    CLASS(MoxtarManager, 116, GlobalGameManager, false)                                                                \
    CLASS(PlayerSettings, 129, GlobalGameManager, false)                                                               \
    CLASS(BuildSettings, 141, GlobalGameManager, false)                                                                \
    CLASS(ResourceManager, 147, GlobalGameManager, false)                                                              \
    CLASS(NetworkManager, 149, GlobalGameManager, false)                                                               \
    CLASS(MasterServerInterface, 155, GlobalGameManager, false)                                                        \
    CLASS(RuntimeInitializeOnLoadManager, 300, GlobalGameManager, false)                                               \
    CLASS(ShaderVariantCollection, 313, NamedObject, false)

// Classes whose code is in the build but which this configuration does not
// register: the class registry knows nothing of them, so type tests answer
// false and no file can create them. A program that needs them installs their
// registrars (SetClassRegistrar), and the registration then includes them.
#define ENGINE_UNREGISTERED_CLASS_LIST(CLASS)                                                                          \
    CLASS(ProceduralMaterial, 185, Material, false)                                                                    \
    CLASS(ProceduralTexture, 186, Texture, false)

// The class ID of every listed class: ClassID::Transform. None (-1) stands
// for no class, such as Object's base.
namespace ClassID
{
// No table row has this ID, so a search for it finds no record. That leaves Object's record with a
// null base, which is where walks up the base chain end.
inline constexpr int None = -1;
// CLASS(Mesh, 43, NamedObject, false) becomes an int constant Mesh with the value 43. The base and
// the abstract flag are not used here, but the parameters must be there because the lists pass
// four arguments on each line.
#define ENGINE_CLASS_ID(Name, ID, Base, Abstract) inline constexpr int Name = ID;
// Both lists expand into the same namespace, so a name listed twice is a redefinition and does not
// compile. The numbers have to be unique as well, because lookups by ID stop at the first match.
// Since every constant exists before the tables below are built, a line may name a base that is
// listed after it, as AssetBundle does with NamedObject.
ENGINE_CLASS_LIST(ENGINE_CLASS_ID)
ENGINE_UNREGISTERED_CLASS_LIST(ENGINE_CLASS_ID)
#undef ENGINE_CLASS_ID
} // namespace ClassID

// One row of the class tables, made from one CLASS line: the Mesh line gives 43, "Mesh", 130 and
// false, where 130 is the ID of NamedObject. A base that is in neither list does not compile,
// because its ClassID constant is missing.
struct ClassTableEntry
{
    // Used as an array index by the registration code, so it has to lie from 0 to kClassCount - 1;
    // RegistrationLists.cpp asserts this for both tables.
    int classID;
    // A string literal made from the class name. It lives as long as the program, so the class
    // registry can keep the pointer without copying the text.
    const char* name;
    // ClassID::None for Object alone; every other row names a listed class. Following it from row
    // to row leads to Object: Shader 48, TextAsset 49, NamedObject 130, EditorExtension 18, Object
    // 0.
    int baseClassID;
    // Lets a search for derived classes leave this class out. It does not decide whether an object
    // can be created: that depends on the factory with which the class was registered.
    bool isAbstract;
};

// The list as a table, in list order.
inline constexpr ClassTableEntry kClassTable[] = {
#define ENGINE_CLASS_TABLE_ENTRY(Name, ID, Base, Abstract) {ID, #Name, ClassID::Base, Abstract},
    ENGINE_CLASS_LIST(ENGINE_CLASS_TABLE_ENTRY)};
// Counts Object too, so it is one more than the length of kClassRegistrationList, which skips that
// first row. The unregistered classes are not included. The fallback registrars are generated from
// this count, one for each row.
inline constexpr size_t kClassTableSize = sizeof(kClassTable) / sizeof(kClassTable[0]);

// The unregistered classes as a table, in list order.
inline constexpr ClassTableEntry kUnregisteredClassTable[] = {ENGINE_UNREGISTERED_CLASS_LIST(ENGINE_CLASS_TABLE_ENTRY)
#undef ENGINE_CLASS_TABLE_ENTRY
};

// Finds a class's row by its ID during compilation, so the linear search costs nothing at run
// time. The result refers to the table element itself, which has static storage, so its fields can
// initialise constants: ListedClass(224) is the RectTransform row, and its baseClassID is 4,
// Transform.
consteval const ClassTableEntry& ListedClass(int classID)
{
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (entry.classID == classID)
            return entry;
    }
    // Unregistered classes have code too and declare the same constants, so they must be found as
    // well: 186 gives ProceduralTexture with base 27, Texture. Being found here says nothing about
    // whether the class registry knows the class.
    for (const ClassTableEntry& entry : kUnregisteredClassTable)
    {
        if (entry.classID == classID)
            return entry;
    }
    // Never thrown at run time. A consteval call that reaches a throw is not a constant
    // expression, so the compiler rejects it. ClassID::None ends up here as well, since no row has
    // that ID.
    throw "not a listed class";
}

// A listed class's ID, base class ID, name and abstract flag, declared inside
// the class: DECLARE_CLASS_CONSTANTS(Transform).
#define DECLARE_CLASS_CONSTANTS(Name)                                                                                  \
    static constexpr int kClassID = ClassID::Name;                                                                     \
    static constexpr int kBaseClassID = ListedClass(ClassID::Name).baseClassID;                                        \
    static constexpr const char* kClassName = #Name;                                                                   \
    static constexpr bool kIsAbstract = ListedClass(ClassID::Name).isAbstract;

// The ID of a class this build does not contain, which built-in rules and
// data files still name. It does not compile for a listed class: that one is
// written by its name.
consteval int AbsentClassID(int classID)
{
    // AbsentClassID(43) is refused because Mesh has a row. The check also works later on: once a
    // class gets its line in the list, each use that still writes its bare number stops compiling
    // and has to change to the name.
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (entry.classID == classID)
            throw "a listed class is written ClassID::<name>";
    }
    // An unregistered class is still a listed one, so 185 is refused in favour of
    // ClassID::ProceduralMaterial.
    for (const ClassTableEntry& entry : kUnregisteredClassTable)
    {
        if (entry.classID == classID)
            throw "a listed class is written ClassID::<name>";
    }
    // The number comes back unchanged, so the call can stand wherever a constant class ID is
    // wanted: AbsentClassID(7) is 7, as neither table has that ID. The range is not checked, so a
    // caller that uses the result as an index has to know that it fits.
    return classID;
}
