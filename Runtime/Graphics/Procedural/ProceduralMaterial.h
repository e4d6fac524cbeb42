#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Procedural/SubstanceTypes.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <cstdint>
#include <vector>

class ProceduralTexture;

// A material whose textures the procedural-texture kit renders from the
// material's input values. The worker only ever sees copies of its data.
class ProceduralMaterial : public Material
{
public:
    DECLARE_CLASS_CONSTANTS(ProceduralMaterial)

    explicit ProceduralMaterial(MemoryLabel label);
    ~ProceduralMaterial() override;

    int GetClassID() const override { return kClassID; }

    void SetInputValue(const char* name, const float value[4], InstanceID texture);
    void ApplyInputValue(SubstanceInput& input, const float value[4], InstanceID texture);
    void RebuildTextures();
    void Initialize();
    void CollectInputsAndOutputs();
    void ReleaseHandle();
    void AssignData(const SubstanceData& copy);
    void RefreshOutputs();
    void UpdateAnimation(float time);
    static void ReloadAll(bool unload, bool load);
    ProceduralKitHandle* GetKitHandle() const;

    SubstanceData& GetData() { return m_Data; }
    const SubstanceData& GetData() const { return m_Data; }
    // Stand-in: the package asset class is not built, so the material holds
    // its package's shared data itself; null means the package is gone.
    void SetPackageData(SubstancePackageData* package);
    SubstancePackageData* GetPackageData() const { return m_PackageData; }
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    int GetPendingGenerations() const { return m_PendingGenerations; }
    void AddPendingGenerations(int delta) { m_PendingGenerations += delta; }
    // Above 0 the "$time" input advances by itself: the system's update
    // visits the material.
    void SetAnimationUpdateRate(int milliseconds);
    float GetLastAnimationUpdate() const { return m_LastAnimationUpdate; }
    bool IsReadable() const { return m_Data.HasFlag(kSubstanceReadable); }

private:
    int32_t m_PendingGenerations = 0;
    SubstancePackageData* m_PackageData = nullptr;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    SubstanceData m_Data;
    int32_t m_AnimationUpdateRate = 0;
    float m_LastAnimationUpdate = 0.0f;
};

// The live procedural material with this ID, or null.
ProceduralMaterial* FindProceduralMaterial(InstanceID materialID);
