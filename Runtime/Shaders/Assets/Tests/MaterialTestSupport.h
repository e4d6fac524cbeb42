#pragma once

#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"

#include <vector>

// A shader whose properties cover every kind a material handles: a colour, a
// gamma float, a plain float and vector, a texture, a float the blend state
// reads, one only the base pass's program reads and one the shadow caster's
// program reads.
inline std::string MaterialTestShaderText()
{
    return Lumacode::ShaderText("Test/Material", R"(
        Properties {
            _Color ("Color", Color) = (1, 1, 1, 1)
            [Gamma] _Exposure ("Exposure", Float) = 1
            _Glossiness ("Smoothness", Float) = 0.5
            _Wind ("Wind", Vector) = (0.5, 0.5, 0.5, 0.5)
            _MainTex ("Base", 2D) = "white" {}
            _SrcBlend ("Source blend", Float) = 1
            _Tint ("Tint", Color) = (1, 1, 1, 1)
            _CasterColor ("Caster colour", Color) = (0, 0, 0, 0)
        }
        SubShader {
            Tags { "Queue"="Transparent" }
            Pass {
                Blend [_SrcBlend] Zero
                Program "vp" { SubProgram "gles " { Vector 0 [_Tint] "!!GLES vp" } }
                Program "fp" { SubProgram "gles " { "!!GLES fp" } }
            }
            Pass {
                Tags { "LightMode"="ShadowCaster" }
                Program "vp" { SubProgram "gles " { Vector 0 [_CasterColor] "!!GLES vp" } }
                Program "fp" { SubProgram "gles " { "!!GLES fp" } }
            }
        })");
}

// Materials made in a test, destroyed with the fixture.
class MaterialTest : public ShaderAssetTest
{
protected:
    ~MaterialTest() override
    {
        for (Material* material : m_Materials)
            DeleteObject(material);
    }

    Material& Keep(Material* material)
    {
        m_Materials.push_back(material);
        return *material;
    }
    Material& MakeMaterial(Shader& shader) { return Keep(Material::CreateMaterial(shader, 0)); }
    Shader& MaterialShader() { return MakeShader(MaterialTestShaderText()); }
    Lumacode::GlobalShaderState& State() { return *Lumacode::GetGlobalShaderState(); }

private:
    std::vector<Material*> m_Materials;
};
