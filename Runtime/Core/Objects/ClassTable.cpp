/*
 * Holds the engine's class list as one constant array and answers two lookups on it, by ID and by
 * name. Both scan the array from the front and return a pointer to the entry itself, which stays
 * valid for the whole run, or null when nothing matches. Nothing here changes at run time, so the
 * lookups take no lock.
 */
#include "Runtime/Core/Objects/ClassTable.h"

#include <cstring>

// Position is not the ID: there are gaps, such as 7 and 10. A base may stand after its derived
// class, as 18 does for class 1, so code that needs the base first must look it up. Following
// Transform gives 4, 2, 18, 0 and then -1, which ends the chain.
const ClassTableEntry kClassTable[] = {
    {0, "Object", -1, true},
    {1, "GameObject", 18, false},
    {2, "Component", 18, false},
    {3, "LevelGameManager", 9, true},
    {4, "Transform", 2, false},
    {5, "TimeManager", 6, false},
    {6, "GlobalGameManager", 9, true},
    {8, "Behaviour", 2, true},
    {9, "GameManager", 0, true},
    {11, "AudioManager", 6, false},
    {13, "InputManager", 6, false},
    {18, "EditorExtension", 0, false},
    {19, "Physics2DSettings", 6, false},
    {20, "Camera", 8, false},
    {21, "Material", 130, false},
    {25, "Renderer", 2, true},
    {27, "Texture", 130, true},
    {28, "Texture2D", 27, false},
    {30, "GraphicsSettings", 6, false},
    {43, "Mesh", 130, false},
    {47, "QualitySettings", 6, false},
    {48, "Shader", 49, false},
    {49, "TextAsset", 130, false},
    {53, "Collider2D", 8, true},
    {55, "PhysicsManager", 6, false},
    {56, "Collider", 2, true},
    {74, "AnimationClip", 207, false},
    {78, "TagManager", 6, false},
    {81, "AudioListener", 180, false},
    {82, "AudioSource", 180, false},
    {83, "AudioClip", 271, false},
    {84, "RenderTexture", 27, false},
    {89, "Cubemap", 28, false},
    {91, "AnimatorController", 93, false},
    {92, "GUILayer", 8, false},
    {93, "RuntimeAnimatorController", 130, true},
    {94, "ScriptMapper", 6, false},
    {95, "Animator", 320, false},
    {98, "DelayedCallManager", 6, false},
    {104, "RenderSettings", 3, false},
    {114, "MoxtarBehaviour", 8, false},
    {115, "MoxtarScript", 49, false},
    {116, "MoxtarManager", 6, false},
    {117, "Texture3D", 27, false},
    {124, "FlareLayer", 8, false},
    {128, "Font", 130, false},
    {129, "PlayerSettings", 6, false},
    {130, "NamedObject", 18, true},
    {141, "BuildSettings", 6, false},
    {142, "AssetBundle", 130, false},
    {147, "ResourceManager", 6, false},
    {149, "NetworkManager", 6, false},
    {150, "PreloadData", 130, false},
    {155, "MasterServerInterface", 6, false},
    {157, "LightmapSettings", 3, false},
    {180, "AudioBehaviour", 8, true},
    {198, "ParticleSystem", 2, false},
    {207, "Motion", 130, true},
    {212, "SpriteRenderer", 25, false},
    {213, "Sprite", 130, false},
    {222, "CanvasRenderer", 2, false},
    {223, "Canvas", 8, false},
    {224, "RectTransform", 4, false},
    {225, "CanvasGroup", 8, false},
    {258, "LightProbes", 130, false},
    {271, "SampleClip", 130, false},
    {300, "RuntimeInitializeOnLoadManager", 6, false},
    {320, "DirectorPlayer", 8, true},
};

// The header declares the array without a bound, so users of it rely on kClassTableSize; adding or
// removing an entry without updating that constant stops the build.
static_assert(sizeof(kClassTable) / sizeof(kClassTable[0]) == kClassTableSize);

// IDs are compared, not used as an index, because of the gaps: 7, -1 or 400 gives null.
const ClassTableEntry* FindClassTableEntry(int classID)
{
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (entry.classID == classID)
            return &entry;
    }
    return nullptr;
}

// The match is exact and case-sensitive, and strcmp needs a non-null name.
const ClassTableEntry* FindClassTableEntryByName(const char* name)
{
    for (const ClassTableEntry& entry : kClassTable)
    {
        if (strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}
