/*
 * Keeps a table from a type name and current field name to the set of older names for that field.
 * Start-up creates the table and clean-up frees it; registering, finding and clearing all go
 * through the one global pointer and do nothing useful while it is null.
 * RegisterEngineRenamedFields therefore has to run after the start-up callback, or its entries are
 * dropped silently.
 */
#include "Runtime/Serialize/RenamedFields.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <map>
#include <utility>

namespace
{
// Orders keys by their text, since equal names may lie at different addresses. The type decides
// first and the field breaks ties: ("AvatarConstant", "m_AvatarSkeleton") comes before
// ("AvatarConstant", "m_AvatarSkeletonPose").
struct NamePairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = strcmp(a.first, b.first);
        return first != 0 ? first < 0 : strcmp(a.second, b.second) < 0;
    }
};
typedef std::pair<const char*, const char*> NamePair;
typedef std::map<NamePair, RenamedFieldSet, NamePairLess,
                 LabelledStringAllocator<std::pair<const NamePair, RenamedFieldSet>, kMemSerialization>>
    RenamedFieldTable;

// Lives from the start-up callbacks to the clean-up callbacks.
RenamedFieldTable* gRenamedFields = nullptr;

void CreateRenamedFieldTable(void*)
{
    gRenamedFields = NewWithLabel<RenamedFieldTable>(kMemSerialization);
}

void DestroyRenamedFieldTable(void*)
{
    DeleteWithLabel(gRenamedFields, kMemSerialization);
    // Later calls test for null, so they find nothing instead of touching the freed table.
    gRenamedFields = nullptr;
}

StartupCleanupRegistration gRenamedFieldTableRegistration(&CreateRenamedFieldTable, &DestroyRenamedFieldTable);

struct Rename
{
    const char* typeName;
    const char* oldName;
    const char* newName;
};

constexpr Rename kEngineRenames[] = {
    {"Camera", "is ortho graphic", "orthographic"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"MoxtarBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"StateConstant", "m_ID", "m_PathID"},
};
} // namespace

// Keyed by the new name, because that is what a reader asks for: ("Camera", "orthographic") leads
// to a set holding "is ortho graphic". Several old names can gather under one key.
void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName)
{
    if (gRenamedFields != nullptr)
        (*gRenamedFields)[{typeName, newName}].insert(oldName);
}

// The result points into the table. Later registrations leave it valid, but ClearRenamedFields and
// the clean-up callback end its life.
const RenamedFieldSet* FindRenamedFields(const char* typeName, const char* fieldName)
{
    if (gRenamedFields == nullptr || gRenamedFields->empty())
        return nullptr;
    const auto found = gRenamedFields->find({typeName, fieldName});
    return found != gRenamedFields->end() ? &found->second : nullptr;
}

void RegisterEngineRenamedFields()
{
    for (const Rename& rename : kEngineRenames)
        RegisterRenamedField(rename.typeName, rename.oldName, rename.newName);
}

void ClearRenamedFields()
{
    if (gRenamedFields != nullptr)
        gRenamedFields->clear();
}
