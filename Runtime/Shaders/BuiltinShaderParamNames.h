#pragma once

// The graphics device's built-in shader parameter names: each group's
// canonical entries, whose positions index the device's built-in value
// stores, and alias texts that resolve to an entry of the same group.
enum BuiltinShaderParamGroup
{
    kBuiltinPerDrawMatrices,
    kBuiltinMatrices,
    kBuiltinVectors,
    kBuiltinTextures,
    kBuiltinGroupCount
};

// Builds the lookup tables; LookupBuiltinShaderParam answers nothing until then.
void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// The entry index of a canonical or alias text of the group, or -1.
int LookupBuiltinShaderParam(BuiltinShaderParamGroup group, const char* name);
// The canonical text of an entry, or null for an index outside the group.
const char* GetBuiltinShaderParamName(BuiltinShaderParamGroup group, int index);
