/*
 * Gives a test the shaders and cube textures that the cube passes need. CubePassScene puts its own
 * shader name map into the manager context, fills it from source files and owns everything it
 * makes until it is destroyed. A graphics device has to be set before cubes are made and must stay
 * set until the scene is gone.
 */
#pragma once

// The cube shaders read from the built-in shader folder into a shader name
// map of the test's own, and cube render textures made for one test.
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Lights/CubemapConvolution.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class CubePassScene
{
public:
    CubePassScene() { SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object); }
    ~CubePassScene()
    {
        // Materials go first, while the shaders they were made from still exist. The map leaves
        // the context last, before the members are destroyed and the context could point to a dead
        // object.
        ReleaseCubemapMaterials();
        for (auto& texture : m_Textures)
            texture->object->Release();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
    }
    CubePassScene(const CubePassScene&) = delete;
    CubePassScene& operator=(const CubePassScene&) = delete;

    // (file in the built-in shader folder, name to find it by)
    void AddShaders(std::initializer_list<std::pair<const char*, const char*>> shaders)
    {
        for (const auto& [file, name] : shaders)
        {
            std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
            std::stringstream text;
            text << stream.rdbuf();
            // Each object sits in its own allocation, so the reference and the pointer given to
            // the map survive growth of the vector.
            Shader& shader = *m_Shaders.emplace_back(std::make_unique<ScopedObject<Shader>>())->object;
            shader.SetScript(text.str());
            m_Mapper->AddShader(PPtr<Shader>(&shader), name);
        }
    }
    void AddAllShaders()
    {
        AddShaders({{"Internal-CubeCopy.shader", "Hidden/CubeCopy"},
                    {"Internal-CubeBlur.shader", "Hidden/CubeBlur"},
                    {"Internal-CubeBlend.shader", "Hidden/CubeBlend"}});
    }

    // A created cube render texture with mip levels.
    RenderTexture& MakeCube(int size)
    {
        // The scene keeps ownership, and the reference is good until the scene is destroyed,
        // however many cubes follow.
        RenderTexture& texture = *m_Textures.emplace_back(std::make_unique<ScopedObject<RenderTexture>>())->object;
        texture.SetWidth(size);
        texture.SetHeight(size);
        texture.SetDimension(kTexDimensionCube);
        texture.SetMipMap(true);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(texture.Create());
        return texture;
    }

private:
    // Declared first and so destroyed last, after the shaders it names.
    ScopedObject<ScriptMapper> m_Mapper;
    std::vector<std::unique_ptr<ScopedObject<Shader>>> m_Shaders;
    std::vector<std::unique_ptr<ScopedObject<RenderTexture>>> m_Textures;
};
