#pragma once

// The global level-of-detail settings that renderers with several detail
// levels read. Absent until the render set-up creates it; the quality
// settings set both values.
struct LODManager
{
    float lodBias = 1.0f;
    int maximumLODLevel = 0;
};

// Null while there is none.
LODManager* GetLODManagerPtr();
void CreateLODManager();
void DestroyLODManager();
